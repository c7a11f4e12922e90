#!/usr/bin/env bash
# Writes a deb-src entry derived from this machine's own configured Debian sources, so
# `apt-get source` can fetch the upstream sources we cross-compile to WebAssembly.
# Security suites are left out: their source indexes are not served.
set -euo pipefail
out=/etc/apt/sources.list.d/kindra-src.sources

entries=$(
  {
    # deb822 files: keep the URIs/Suites/Components of each "Types: deb" stanza.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN{RS=""; FS="\n"}
        {
          types=""; uris=""; suites=""; comps=""; keys=""; enabled="yes"
          for (i = 1; i <= NF; i++) {
            line = $i
            if (line ~ /^[ \t]*#/) continue
            split(line, kv, ":"); key = kv[1]; sub(/^[^:]*:[ \t]*/, "", line)
            if (key == "Types") types = line
            else if (key == "URIs") uris = line
            else if (key == "Suites") suites = line
            else if (key == "Components") comps = line
            else if (key == "Enabled") enabled = line
            else if (key == "Signed-By") keys = line
          }
          if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no" && uris != "")
            printf "%s|%s|%s|%s\n", uris, suites, comps, keys
        }' "$f"
    done
    # One-line format: "deb [options] URI suite components..."
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -e 's/#.*//' "$f" | awk '$1 == "deb" {
        keys = ""
        if ($2 ~ /^\[/) {   # options in brackets: keep signed-by, drop the rest
          opts = ""; i = 2
          while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) break; i++ }
          if (match(opts, /signed-by=[^] ]*/)) keys = substr(opts, RSTART + 10, RLENGTH - 10)
          $0 = "deb " substr($0, index($0, "]") + 1); $0 = $0
        }
        if (NF < 4) next
        comps = $4; for (i = 5; i <= NF; i++) comps = comps " " $i
        printf "%s|%s|%s|%s\n", $2, $3, comps, keys }'
    done
  } | awk -F'|' '$1 ~ /debian/ && $1 !~ /security/ && $2 !~ /security/' | sort -u
)

if [ -z "$entries" ]; then
  echo "No Debian package sources are configured on this machine; cannot fetch source packages." >&2
  exit 1
fi

tmp=$(mktemp)
printf '%s\n' "$entries" | while IFS='|' read -r uris suites comps keys; do
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uris" "$suites" "${comps:-main}"
  [ -z "$keys" ] || printf 'Signed-By: %s\n' "$keys"
  printf '\n'
done > "$tmp"
install -m 0644 "$tmp" "$out"
rm -f "$tmp"
