#!/usr/bin/env bash
# The speed goals beside NSIS (Debian's nsis package, run only as a peer),
# one row each, with the floor this machine sets for it. Runs the start,
# many-files and 64 MiB benchmarks (each alternates ours and NSIS run by run
# and takes medians) and the size table on the x86-64 build beside NSIS's
# amd64-unicode stub, and, where this machine runs 32-bit programs, again on
# the shipped 32-bit build beside NSIS's x86-unicode stub (the rows marked
# "shipped": both under the 32-bit loader in a 64-bit prefix); then prints:
#   row | ours s | NSIS s | NSIS / ours | goal | floor
#   goals.sh [WIN64_BIN [NATIVE_BIN [WIN32_BIN [WORK_DIR]]]]
# ANZ_BENCH_RUNS (default 5): runs per setup in each benchmark (at least 3).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$HERE/..
WIN=$(cd "${1:-$ROOT/build/win64/bin}" && pwd)
NATIVE=$(cd "${2:-$ROOT/build/native/bin}" && pwd)
WIN32=$(cd "${3:-$ROOT/build/win32/bin}" && pwd)
WORK=${4:-$WIN/../goals-bench}
RUNS=${ANZ_BENCH_RUNS:-5}
[ "$RUNS" -ge 3 ] || { echo "ANZ_BENCH_RUNS: at least 3" >&2; exit 2; }
mkdir -p "$WORK" && WORK=$(cd "$WORK" && pwd)

benchmarks() {  # BIN DIR: the three benchmarks on one build, into DIR
  mkdir -p "$2"
  ANZ_BENCH_RUNS=$((RUNS * 3)) bash "$HERE/start_bench.sh" "$1" "$NATIVE" "$2/start" >"$2/start.txt"
  ANZ_BENCH_RUNS=$RUNS ANZ_BENCH_COUNTS=5000 bash "$HERE/many_files_bench.sh" "$1" "$NATIVE" "$2/many" >"$2/many.txt"
  ANZ_BENCH_RUNS=$RUNS ANZ_BENCH_BUILD_RUNS=1 bash "$HERE/peer_bench.sh" "$1" "$NATIVE" "$WIN32" "$2/peer" >"$2/peer.txt"
}
benchmarks "$WIN" "$WORK"
# The shipped build: with the programs its build makes where its tests run
# (one that ends at once, the CopyFileW loop), and the 32-bit loader.
shipped=0
if [ -f "$WIN32/anz_exit_now.exe" ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  benchmarks "$WIN32" "$WORK/shipped"
  shipped=1
fi

# A column of a table row whose first cells match: cell FILE PATTERN COLUMN.
cell() { awk -F'|' -v p="$2" -v c="$3" '$0 ~ p { gsub(/ /, "", $c); print $c; exit }' "$1"; }
ratio() { [ -n "$1" ] && [ -n "$2" ] && bc -l <<<"scale=2; $1 / $2" || echo -; }  # a row that failed: -
# The decode alone, natively on one processor (the user time of a full
# test of the package); on two it can at best take half of that.
decode_s() {
  /usr/bin/time -f %U -o "$WORK/decode.time" "$NATIVE/setup-inspect" test "$1" >/dev/null
  cat "$WORK/decode.time"
}

setup=$(stat -c %s "$WIN32/Setup.exe")

printf '\n%s processors, load %s; medians of %s runs (the start: %s), ours and NSIS alternating\n\n' \
  "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$RUNS" "$((RUNS * 3))"
printf '| %-44s | %7s | %7s | %11s | %-20s | %s\n' row "ours s" "NSIS s" "NSIS / ours" goal floor
printf '|%s|\n' "----------------------------------------------|---------|---------|-------------|----------------------|------"
row() { printf '| %-44s | %7s | %7s | %11s | %-20s | %s\n' "$@"; }
rows() {  # DIR [MARK]: the speed rows of the benchmarks in DIR
  local dir=$1 mark=${2:-}
  local start_ours start_minus1 start_nsis start_empty many_ours many_nsis many_copy m1 z m2 l copy64 size2 d1 d2
  start_ours=$(cell "$dir/start.txt" 'ours-plain' 4)
  start_minus1=$(cell "$dir/start.txt" 'ours-minus1' 4)
  start_nsis=$(cell "$dir/start.txt" '[|] nsis ' 4)
  start_empty=$(cell "$dir/start.txt" '[|] empty ' 4)
  many_ours=$(cell "$dir/many.txt" '[|] ours ' 6)
  many_nsis=$(cell "$dir/many.txt" 'nsis-zlib' 6)
  many_copy=$(cell "$dir/many.txt" '[|] copy ' 6)
  m1=$(cell "$dir/peer.txt" '[|] ours1 ' 6)
  z=$(cell "$dir/peer.txt" '[|] nsis-zlib ' 6)
  m2=$(cell "$dir/peer.txt" '[|] ours2 ' 6)
  l=$(cell "$dir/peer.txt" '[|] nsis-lzma ' 6)
  copy64=$(cell "$dir/peer.txt" '[|] copy ' 6)
  size2=$(grep -o 'NSIS LZMA: *[0-9.]* *(size [0-9.]*)' "$dir/peer.txt" | sed 's/.*size \([0-9.]*\)).*/\1/')
  d1=$(decode_s "$dir/peer/setups/ours1.exe")
  d2=$(decode_s "$dir/peer/setups/ours2.exe")
  row "start, one 1 KB file, no argument$mark" "$start_ours" "$start_nsis" "$(ratio "$start_nsis" "$start_ours")" ">= 1.2" \
    "a program that ends at once: $start_empty s; the child alone (\"-1\"): $start_minus1 s"
  row "5,000 files of 1-8 KB, mode 1/zlib$mark" "$many_ours" "$many_nsis" "$(ratio "$many_nsis" "$many_ours")" ">= 1.5" \
    "CopyFileW loop: $many_copy s"
  row "64 MiB, mode 1 / zlib$mark" "$m1" "$z" "$(ratio "$z" "$m1")" ">= 2.0" \
    "CopyFileW loop: $copy64 s; decode: $d1 s on one core"
  row "64 MiB, mode 2 / LZMA$mark" "$m2" "$l" "$(ratio "$l" "$m2")" ">= 2.5, size <= 1.01" \
    "decode: $d2 s on one core; size $size2"
}
rows "$WORK"
[ $shipped -eq 0 ] || rows "$WORK/shipped" ", shipped"
row "Setup.exe (32-bit), KB" "$(( setup / 1024 ))" - - "<= 300 (aim 280)" -
[ $shipped -eq 1 ] || echo "(no rows of the shipped 32-bit build: its test programs are not built or this machine runs no 32-bit programs)"
