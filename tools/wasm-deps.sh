#!/usr/bin/env bash
# Builds the WebAssembly zlib (with its contrib/minizip) and libpng once, from Debian's source packages, into
# build/deps/wasm (headers in include/, static libraries in lib/). Quiet when cached.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build/deps
prefix=$deps/wasm
[ -f "$prefix/lib/libz.a" ] && [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libminizip.a" ] && exit 0

export NODE_PATH=/usr/share/nodejs
mkdir -p "$deps/src"
cd "$deps/src"
if ! ls -d zlib-*/ libpng1.6-*/ >/dev/null 2>&1; then
  echo "Fetching zlib and libpng sources from Debian..."
  if ! apt-get source -qq zlib libpng1.6 >/dev/null 2>"$deps/src/fetch.log"; then
    # The source index is missing: derive deb-src entries from the configured sources.
    sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    sudo_if_needed "$root/tools/deb-src.sh"
    sudo_if_needed apt-get update -qq
    apt-get source -qq zlib libpng1.6 >/dev/null 2>"$deps/src/fetch.log" || {
      cat "$deps/src/fetch.log" >&2; exit 1; }
  fi
fi
zsrc=$(ls -d "$deps"/src/zlib-*/ | head -n 1)
psrc=$(ls -d "$deps"/src/libpng1.6-*/ | head -n 1)

echo "Building zlib, minizip and libpng for WebAssembly..."
# A fresh build tree: an old one may come from a copied checkout or lack a library added since.
rm -rf "$deps/wasm-build"
emcmake cmake -S "$root/tools/wasm-deps" -B "$deps/wasm-build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="-O3 -msimd128" -DZLIB_SRC="${zsrc%/}" -DPNG_SRC="${psrc%/}" \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$deps/wasm-build.log" 2>&1 \
  && cmake --build "$deps/wasm-build" -j2 >>"$deps/wasm-build.log" 2>&1 \
  && cmake --install "$deps/wasm-build" >>"$deps/wasm-build.log" 2>&1 \
  || { tail -n 40 "$deps/wasm-build.log" >&2; exit 1; }
