#!/bin/bash
# Runs the real shell executable twice:
#  1. on a virtual X display: its window must appear, stderr must stay free of
#     errors, and SIGTERM must end the shell and every browser process;
#  2. without any display: it must print the page address and serve it.
# Exits 77 (skipped) when Xvfb, xdotool or the browser is missing.
# Usage: window_smoke.sh <path to the kindra executable>
set -u

kindra=${1:?usage: window_smoke.sh <kindra executable>}
browser=${KINDRA_CHROMIUM:-/usr/bin/chromium}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$browser" ] || { echo "SKIP: $browser is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kindra-smoke.XXXXXX")
xvfb_pid=""
shell_pid=""

cleanup() {
  if [ -n "$shell_pid" ] && kill -0 "$shell_pid" 2>/dev/null; then
    kill -TERM "$shell_pid" 2>/dev/null
    wait "$shell_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -n "${display:-}" ] && echo "display: $display"
  for log in "$work"/*.err; do
    [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
}

# Lines the shell may print on a healthy start: a note that it moved to
# another port because the preferred one was in use.
unexpected_output() {
  grep -v -E '^ports? [0-9-]+ (was|were) taken; serving on [0-9]+$' "$1"
}

# Live processes whose command line names the profile under $1.
browser_processes() {
  local cmdline pids=""
  for cmdline in /proc/[0-9]*/cmdline; do
    if { tr '\0' ' ' <"$cmdline"; } 2>/dev/null | grep -q -F -- "--user-data-dir=$1"; then
      pids="$pids ${cmdline//[^0-9]/}"
    fi
  done
  echo "$pids" | sed 's/^ //'
}

# --- 1. With a display -------------------------------------------------------
# Xvfb picks a free display number itself and writes it to fd 3.
# -noreset: by default the server resets, refusing connections for a moment,
# whenever its last client leaves, as between the runs below.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb reported no display"
display=":$(head -n1 "$work/display")"
# The display must take clients before the shell looks for it.
ready=""
for _ in $(seq 300); do
  if DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1; then
    ready=yes
    break
  fi
  sleep 0.1
done
[ -n "$ready" ] || fail "display $display does not accept clients"

# Starts the shell on the test display with its stderr in $1 and waits for its
# window; sets shell_pid and window.
start_windowed_shell() {
  DISPLAY=$display WAYLAND_DISPLAY= HOME="$work/home" LOCALAPPDATA="$work/data" TARNEL_DEBUG= \
    "$kindra" 2>"$1" &
  shell_pid=$!
  window=""
  for _ in $(seq 120); do
    kill -0 "$shell_pid" 2>/dev/null || fail "the shell exited before its window appeared"
    window=$(DISPLAY=$display xdotool search --onlyvisible --name Kindra 2>/dev/null | head -n1)
    [ -n "$window" ] && return
    sleep 0.5
  done
  fail "no visible window named Kindra appeared"
}

mkdir -p "$work/home"
start_windowed_shell "$work/window.err"
[ -d "$work/data/Kindra/WebView2" ] || fail "the browser data folder was not created"
if [ -n "$(unexpected_output "$work/window.err")" ]; then
  fail "the shell printed errors"
fi

kill -TERM "$shell_pid"
wait "$shell_pid"
status=$?
shell_pid=""
[ "$status" -eq 0 ] || fail "the shell exited with $status after SIGTERM"
leftover=$(browser_processes "$work/data")
[ -z "$leftover" ] || fail "browser processes outlived the shell: $leftover"
grep -q '"http://127.0.0.1:[0-9]*,\*":{[^}]*"setting":1' "$work/data/Kindra/WebView2/Default/Preferences" ||
  fail "the clipboard grant did not survive in the browser profile"
echo "window: appeared, closed on SIGTERM, no browser left behind"

# Closing the window ends the shell cleanly; the profile from the first run is
# reused.
start_windowed_shell "$work/close.err"
DISPLAY=$display xdotool key --window "$window" ctrl+w
for _ in $(seq 120); do
  kill -0 "$shell_pid" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$shell_pid" 2>/dev/null && fail "the shell kept running after its window was closed"
wait "$shell_pid"
status=$?
shell_pid=""
[ "$status" -eq 0 ] || fail "the shell exited with $status after its window was closed"
if [ -n "$(unexpected_output "$work/close.err")" ]; then
  fail "the shell printed errors on the second start"
fi
echo "window: closing it ended the shell with status 0"

# --- 2. Without a display ----------------------------------------------------
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" LOCALAPPDATA="$work/data" \
  "$kindra" 2>"$work/nodisplay.err" &
shell_pid=$!
address=""
for _ in $(seq 300); do
  address=$(grep -o -E 'http://127\.0\.0\.1:[0-9]+/' "$work/nodisplay.err" | head -n1)
  [ -n "$address" ] && break
  kill -0 "$shell_pid" 2>/dev/null || fail "the shell exited without a display"
  sleep 0.1
done
[ -n "$address" ] || fail "no page address was printed"
grep -q "Open $address in a browser" "$work/nodisplay.err" || fail "the address was not offered to open"

port=${address#http://127.0.0.1:}
port=${port%/}
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "cannot connect to $address"
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
answer=$(cat <&3)
exec 3<&-
case "$answer" in
  "HTTP/1.1 200 OK"*"<title>Kindra"*) ;;
  *) fail "the page was not served at $address: ${answer:0:200}" ;;
esac

# A second start for the same data folder joins the running shell: same
# address (same origin, same store), no second server.
second=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" LOCALAPPDATA="$work/data" \
  timeout 30 "$kindra" 2>&1) || fail "the second start failed: $second"
[ "$second" = "Kindra is already running. Open $address in a browser." ] \
  || fail "the second start did not point at the running shell: $second"

kill -TERM "$shell_pid"
wait "$shell_pid"
status=$?
shell_pid=""
[ "$status" -eq 0 ] || fail "the shell exited with $status after SIGTERM"
echo "no display: served $address, a second start joined it, stopped on SIGTERM"
echo "PASS"
