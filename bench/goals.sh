#!/usr/bin/env bash
# The speed goals beside NSIS (Debian's nsis package, run only as a peer),
# one row each, with the floor this machine sets for it. Runs the start,
# many-files and 64 MiB benchmarks (each alternates ours and NSIS run by run
# and takes medians) and the size table on the x86-64 build beside NSIS's
# amd64-unicode stub, and, where this machine runs 32-bit programs, again on
# the shipped 32-bit build beside NSIS's x86-unicode stub (the rows marked
# "shipped": both under the 32-bit loader in a 64-bit prefix); then prints:
#   row | ours s | NSIS s | NSIS / ours | RSS MB ours / NSIS | goal | floor
# with the machine's processors, which the mode-2 goal and the decode floor
# depend on.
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
  ANZ_BENCH_RUNS=$RUNS ANZ_BENCH_COUNTS="200 5000" bash "$HERE/many_files_bench.sh" "$1" "$NATIVE" "$2/many" >"$2/many.txt"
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
# test of the package); on N processors it can at best take 1/N of that.
decode_s() {
  /usr/bin/time -f %U -o "$WORK/decode.time" "$NATIVE/setup-inspect" test "$1" >/dev/null
  cat "$WORK/decode.time"
}
cores=$(nproc)
per_core() { printf "%.3f" "$(bc -l <<<"$1 / $cores")"; }
growth() {  # FILE NAME: how the time per file grows from 200 files to 5,000
  sed -n "s/^time per file, 5000 files against 200, $2: \([0-9.]*\) x$/\1/p" "$1"
}
mode2_goal=">= 2.5"
[ "$cores" -lt 8 ] || mode2_goal=">= 4"

setup=$(stat -c %s "$WIN32/Setup.exe")

printf '\n%s processors, load %s; medians of %s runs (the start: %s), ours and NSIS alternating\n\n' \
  "$cores" "$(cut -d' ' -f1-3 /proc/loadavg)" "$RUNS" "$((RUNS * 3))"
printf '| %-44s | %7s | %7s | %11s | %13s | %-22s | %s\n' row "ours s" "NSIS s" "NSIS / ours" "RSS MB ours/N" goal floor
printf '|%s|\n' "----------------------------------------------|---------|---------|-------------|---------------|------------------------|------"
row() { printf '| %-44s | %7s | %7s | %11s | %13s | %-22s | %s\n' "$@"; }
rows() {  # DIR [MARK]: the speed rows of the benchmarks in DIR
  local dir=$1 mark=${2:-} n
  local start_ours start_minus1 start_nsis start_empty start_rss start_nsis_rss
  start_ours=$(cell "$dir/start.txt" 'ours-plain' 4)
  start_minus1=$(cell "$dir/start.txt" 'ours-minus1' 4)
  start_nsis=$(cell "$dir/start.txt" '[|] nsis ' 4)
  start_empty=$(cell "$dir/start.txt" '[|] empty ' 4)
  start_rss=$(cell "$dir/start.txt" 'ours-plain' 6)
  start_nsis_rss=$(cell "$dir/start.txt" '[|] nsis ' 6)
  row "start, one 1 KB file, no argument$mark" "$start_ours" "$start_nsis" "$(ratio "$start_nsis" "$start_ours")" \
    "$start_rss / $start_nsis_rss" ">= 1.3" \
    "a program that ends at once: $start_empty s; the child alone (\"-1\"): $start_minus1 s"
  for n in 200 5000; do
    local p="^[|] +$n [|]" many_ours many_nsis many_copy many_write many_rss many_nsis_rss
    many_ours=$(cell "$dir/many.txt" "$p ours " 6)
    many_nsis=$(cell "$dir/many.txt" "$p nsis-zlib " 6)
    many_copy=$(cell "$dir/many.txt" "$p copy " 6)
    many_write=$(cell "$dir/many.txt" "$p write " 6)
    many_rss=$(cell "$dir/many.txt" "$p ours " 8)
    many_nsis_rss=$(cell "$dir/many.txt" "$p nsis-zlib " 8)
    row "$n files of 1-8 KB, mode 1/zlib$mark" "$many_ours" "$many_nsis" "$(ratio "$many_nsis" "$many_ours")" \
      "$many_rss / $many_nsis_rss" "$([ "$n" = 5000 ] && echo ">= 1.5" || echo -)" \
      "create-write-close loop: $many_write s; CopyFileW loop: $many_copy s"
  done
  row "time per file, 5,000 files against 200$mark" "$(growth "$dir/many.txt" ours) x" \
    "$(growth "$dir/many.txt" nsis-zlib) x" - - "no more than NSIS's" \
    "create-write-close loop: $(growth "$dir/many.txt" write) x"
  local m1 z m2 l copy64 write64 size2 d1 d2 r1 rz r2 rl
  m1=$(cell "$dir/peer.txt" '[|] ours1 ' 6)
  z=$(cell "$dir/peer.txt" '[|] nsis-zlib ' 6)
  m2=$(cell "$dir/peer.txt" '[|] ours2 ' 6)
  l=$(cell "$dir/peer.txt" '[|] nsis-lzma ' 6)
  r1=$(cell "$dir/peer.txt" '[|] ours1 ' 8)
  rz=$(cell "$dir/peer.txt" '[|] nsis-zlib ' 8)
  r2=$(cell "$dir/peer.txt" '[|] ours2 ' 8)
  rl=$(cell "$dir/peer.txt" '[|] nsis-lzma ' 8)
  copy64=$(cell "$dir/peer.txt" '[|] copy ' 6)
  write64=$(cell "$dir/peer.txt" '[|] write ' 6)
  size2=$(grep -o 'NSIS LZMA: *[0-9.]* *(size [0-9.]*)' "$dir/peer.txt" | sed 's/.*size \([0-9.]*\)).*/\1/')
  d1=$(decode_s "$dir/peer/setups/ours1.exe")
  d2=$(decode_s "$dir/peer/setups/ours2.exe")
  row "64 MiB, mode 1 / zlib$mark" "$m1" "$z" "$(ratio "$z" "$m1")" "$r1 / $rz" ">= 3, RSS <= NSIS's" \
    "create-write-close loop: $write64 s; CopyFileW loop: $copy64 s; decode: $d1 s on one core, $(per_core "$d1") s on $cores"
  row "64 MiB, mode 2 / LZMA$mark" "$m2" "$l" "$(ratio "$l" "$m2")" "$r2 / $rl" "$mode2_goal, size <= 1.01, RSS <= NSIS's" \
    "create-write-close loop: $write64 s; decode: $d2 s on one core, $(per_core "$d2") s on $cores; size $size2"
}
rows "$WORK"
[ $shipped -eq 0 ] || rows "$WORK/shipped" ", shipped"
row "Setup.exe (32-bit), KB" "$(( setup / 1024 ))" - - - "<= 280" -
[ $shipped -eq 1 ] || echo "(no rows of the shipped 32-bit build: its test programs are not built or this machine runs no 32-bit programs)"
