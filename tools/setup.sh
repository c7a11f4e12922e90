#!/usr/bin/env bash
# Installs whatever the build and the tests need and this machine lacks: Debian packages, Node.js
# 20 or newer (tools/node.sh), the npm packages pinned by package-lock.json, and the WebAssembly
# zlib/libpng. Idempotent, and silent when everything is already in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  build-essential cmake pkg-config          # native engine and shell
  googletest libgtest-dev libbenchmark-dev  # engine tests and benchmarks
  clang libclang-rt-14-dev                  # libFuzzer targets (-fsanitize=fuzzer,address)
  libpng-dev zlib1g-dev nlohmann-json3-dev libcpp-httplib-dev libminizip-dev
  emscripten dpkg-dev                       # WebAssembly build; dpkg-dev unpacks source packages
  chromium xvfb xdotool                     # the studio's window, browser tests, window smoke test
)
# Debian's Node.js (18 on Debian 12) runs npm, which fetches a newer Node.js when that is needed.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

"$root/tools/node.sh"
export PATH=${KINDRA_NODE_HOME:-$root/build/node}/bin:$PATH
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "Node.js 20 or newer is needed for the page's build and browser tests; $(command -v node) is $(node --version)." >&2
  exit 1
fi

# npm packages: reinstall exactly from the lock file whenever it changed.
stamp=node_modules/.kindra-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  echo "Installing npm packages from package-lock.json"
  npm ci --no-audit --no-fund --loglevel=error >/dev/null
  echo "$want" > "$stamp"
fi

"$root/tools/wasm-deps.sh"
