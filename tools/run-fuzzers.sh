#!/usr/bin/env bash
# Runs every libFuzzer target in build/fuzz briefly over its committed seed corpus
# (engine/fuzz/corpus/<name>, for a target <name>_fuzz). New inputs go to a scratch folder
# under build/fuzz, so the committed corpus only changes by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${FUZZ_RUNS:-200000}
found=0
for exe in "$root"/build/fuzz/*_fuzz; do
  [ -x "$exe" ] || continue
  found=1
  name=$(basename "$exe" _fuzz)
  seeds=$root/engine/fuzz/corpus/$name
  scratch=$root/build/fuzz/corpus-$name
  mkdir -p "$scratch"
  echo "fuzzing $name ($runs runs)"
  "$exe" -runs="$runs" -max_len=65536 -print_final_stats=0 "$scratch" "$seeds" >"$root/build/fuzz/$name.log" 2>&1 \
    || { tail -n 60 "$root/build/fuzz/$name.log" >&2; exit 1; }
done
[ "$found" = 1 ] || { echo "no fuzz targets in build/fuzz" >&2; exit 1; }
