#!/usr/bin/env bash
# Our setups beside NSIS (Debian's nsis package, run only as a peer) on the
# same product: 61 generated files of 64 MiB (make_payload.py), installed
# silently under one 64-bit Wine prefix by the build given (NSIS built for its
# machine type: x86-unicode beside the shipped 32-bit one), beside two
# floors: a CopyFileW loop and a loop that only creates, writes and closes
# the same files (copy_files.exe /write). Prints, for
# every setup, its size, the minimum and median install time over the runs,
# MiB/s and the largest resident set; then the ratios ours/NSIS per mode, the
# build speed against makensis with the peak memory of both, and
# the size of every shipped 32-bit file against NSIS's x86-unicode stub.
#   peer_bench.sh WIN64_BIN NATIVE_BIN [WIN32_BIN] [WORK_DIR]
# ANZ_BENCH_RUNS (default 5) runs per setup, ANZ_BENCH_MIB (default 64),
# ANZ_BENCH_BUILD_RUNS (default 3) builds per setup (the build rows give
# medians), ANZ_BENCH_REUSE=1 installs the setups of the last run again
# (and builds nothing).
# The runs of the setups alternate (one of each, then again), and so do the
# builds, so that a change in the machine's load falls on all of them alike.
set -euo pipefail
WIN=$(cd "$1" && pwd) NATIVE=$(cd "$2" && pwd)
WIN32=$(cd "${3:-$WIN/../../win32/bin}" && pwd)
WORK=${4:-$WIN/../peer-bench}
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPTS=$HERE/../scripts
# NSIS as a program of the same machine type as our Setup.exe.
NSIS_TARGET=$(bash "$HERE/nsis_target.sh" "$WIN/Setup.exe")
RUNS=${ANZ_BENCH_RUNS:-5}
MIB=${ANZ_BENCH_MIB:-64}
STUBS=/usr/share/nsis/Stubs
command -v makensis >/dev/null || { echo "makensis is missing (Debian package nsis)"; exit 1; }
mkdir -p "$WORK" && WORK=$(cd "$WORK" && pwd)
rm -rf "$WORK/times" && mkdir -p "$WORK/setups" "$WORK/times"
[ -n "${ANZ_BENCH_REUSE:-}" ] || rm -rf "$WORK/setups"/*

# The product, generated once per size.
if [ "$(cat "$WORK/payload.mib" 2>/dev/null)" != "$MIB" ]; then
  rm -rf "$WORK/payload"
  python3 "$HERE/make_payload.py" "$WORK/payload" "$MIB"
  echo "$MIB" >"$WORK/payload.mib"
fi
bytes=$(find "$WORK/payload" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
files=$(find "$WORK/payload" -type f | wc -l)

# Our setups, modes 0-2, and NSIS with zlib and LZMA (its defaults otherwise).
# Each build appends "milliseconds peak-KB CPU-milliseconds" to NAME.build.
BUILD_RUNS=${ANZ_BENCH_BUILD_RUNS:-3}
write_sources() {
  for mode in 0 1 2; do
    cat >"$WORK/setups/ours$mode.toml" <<TOML
[product]
name = "Bench"
[page.install_folder]
default = 'C:\\bench\\ours$mode'
[build]
compression = $mode
[[folders]]
source = "../payload"
dest = '操作系统\\默认安装文件夹'
TOML
  done
  for compressor in zlib lzma; do
    cat >"$WORK/setups/nsis-$compressor.nsi" <<NSI
Unicode true
Target $NSIS_TARGET
SetCompressor /FINAL $compressor
Name "Bench"
OutFile "nsis-$compressor.exe"
InstallDir "C:\\bench\\nsis-$compressor"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File "../payload/*.dat"
SectionEnd
NSI
  done
}
build_one() {  # name
  local name=$1 start command
  case $name in
    ours*) command=("$NATIVE/setup-build" "$name.toml" -o "$name.exe" --stub "$WIN/Setup.exe" --helpers "$WIN") ;;
    nsis*) command=(makensis -V1 "$name.nsi") ;;
  esac
  start=$(date +%s%N)
  (cd "$WORK/setups" && /usr/bin/time -f '%M %U %S' -o "$name.time" "${command[@]}" >/dev/null)
  local ms=$(( ($(date +%s%N) - start) / 1000000 ))
  read -r kb user sys <"$WORK/setups/$name.time"
  echo "$ms $kb $(bc <<<"($user + $sys) * 1000 / 1")" >>"$WORK/setups/$name.build"
}
build_names=(ours1 nsis-zlib ours2 nsis-lzma ours0)
if [ -z "${ANZ_BENCH_REUSE:-}" ] || [ ! -f "$WORK/setups/ours2.exe" ]; then
  write_sources
  rm -f "$WORK/setups"/*.build
  for run in $(seq "$BUILD_RUNS"); do
    for name in "${build_names[@]}"; do build_one "$name"; done
  done
fi

# One prefix for every run, a copy of the build's; its server started once.
"$SCRIPTS/wine-prefix" "$WIN/../wine/win7" win7 >/dev/null
prefix=$WORK/wine
rm -rf "$prefix"; cp -a "$WIN/../wine/win7" "$prefix"; rm -f "$prefix/wineserver"
export ANZ_WINEPREFIX=$prefix WINEDEBUG=-all
"$SCRIPTS/wine-run" "$WIN/anz_exit_now.exe" </dev/null >/dev/null 2>&1 || true
target=$prefix/drive_c/bench
payload_win="Z:$(sed 's|/|\\|g' <<<"$WORK/payload")"

# Runs one install, records "seconds maxrss_kb" and checks the files.
run_one() {  # name
  local name=$1 exe args=() dest
  exe=$WORK/setups/$name.exe
  dest=$target/$name
  case $name in
    ours*) args=(x) ;;
    nsis*) args=(/S) ;;
    copy) exe=$WIN/copy_files.exe; args=("$payload_win" "C:\\bench\\copy") ;;
    write) exe=$WIN/copy_files.exe; args=(/write "$payload_win" "C:\\bench\\write") ;;
  esac
  rm -rf "$dest"
  sync
  local start end rss
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$WORK/rss" "$SCRIPTS/wine-run" "$exe" "${args[@]}" </dev/null >/dev/null 2>&1 || true
  # The loader may return before the program ends: wait for it.
  while pgrep -r D,R,S,T -f "$(basename "$exe")" >/dev/null; do sleep 0.02; done
  end=$(date +%s%N)
  rss=$(tail -1 "$WORK/rss")
  local n
  n=$(find "$dest" -type f 2>/dev/null | wc -l)
  # The write loop makes the files' names and sizes, not their bytes.
  if [ "$name" = write ]; then
    same() { (cd "$1" && find . -type f -printf '%P %s\n' | sort); }
    [ "$(same "$WORK/payload")" = "$(same "$dest")" ] || n=-1
  elif ! diff -rq "$WORK/payload" "$dest" >/dev/null; then
    n=-1
  fi
  if [ "$n" -ne "$files" ]; then
    echo "$name: install incomplete or wrong ($n of $files files)" >&2
    return
  fi
  echo "$(( (end - start) / 1000000 )) $rss" >>"$WORK/times/$name"
}

mkdir -p "$target"
names=(write copy ours0 ours1 nsis-zlib ours2 nsis-lzma)
for run in $(seq "$RUNS"); do
  for name in "${names[@]}"; do run_one "$name"; done
done
rm -rf "$target"

# min / median of the first column (ms), median of the second (KB).
column_stats() {  # file column -> "min median"
  sort -n -k"$2" "$1" | awk -v c="$2" '{v[NR] = $c} END {
    if (NR == 0) { print "- -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
declare -A median
printf '\nproduct: %d files, %d bytes (%.2f MiB); %d runs each; %s\n\n' "$files" "$bytes" \
  "$(bc -l <<<"$bytes / 1048576")" "$RUNS" "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| %-14s | %9s | %9s | %10s | %8s | %10s | %8s |\n' setup "size MiB" "build s" "min s" "median s" "MiB/s" "RSS MB"
printf '|%s|\n' "----------------|-----------|-----------|------------|----------|------------|---------"
for name in "${names[@]}"; do
  [ -s "$WORK/times/$name" ] || { printf '| %-14s | failed\n' "$name"; continue; }
  read -r tmin tmed < <(column_stats "$WORK/times/$name" 1)
  read -r _ rss < <(column_stats "$WORK/times/$name" 2)
  median[$name]=$tmed
  if [ "$name" = copy ] || [ "$name" = write ]; then size=-; build=-; else
    size=$(bc -l <<<"scale=2; $(stat -c %s "$WORK/setups/$name.exe") / 1048576")
    read -r build _ < <(column_stats "$WORK/setups/$name.build" 1)
    build=$(bc -l <<<"scale=2; $build / 1000")
  fi
  printf '| %-14s | %9s | %9s | %10.2f | %8.2f | %10.1f | %8.0f |\n' "$name" "$size" "$build" \
    "$(bc -l <<<"$tmin / 1000")" "$(bc -l <<<"$tmed / 1000")" \
    "$(bc -l <<<"$bytes / 1048576 / ($tmed / 1000)")" "$(bc -l <<<"$rss / 1024")"
done

ratio() { bc -l <<<"scale=3; ${median[$2]:-0} / ${median[$1]:-1}"; }  # speed of $1 against $2
size_ratio() { bc -l <<<"scale=3; $(stat -c %s "$WORK/setups/$1.exe") / $(stat -c %s "$WORK/setups/$2.exe")"; }
echo
echo "install speed, ours / peer (above 1: ours is faster):"
printf '  mode 0 / CopyFileW loop: %s\n' "$(ratio ours0 copy)"
printf '  mode 1 / NSIS zlib:      %s   (size %s)\n' "$(ratio ours1 nsis-zlib)" "$(size_ratio ours1 nsis-zlib)"
printf '  mode 2 / NSIS LZMA:      %s   (size %s)\n' "$(ratio ours2 nsis-lzma)" "$(size_ratio ours2 nsis-lzma)"

# Medians over the builds: milliseconds, peak KB, CPU milliseconds.
build_median() { read -r _ m < <(column_stats "$WORK/setups/$1.build" "$2"); echo "$m"; }
build_ratio() { bc -l <<<"scale=3; $(build_median "$2" 1) / $(build_median "$1" 1)"; }
peak_mb() { bc -l <<<"scale=0; $(build_median "$1" 2) / 1024"; }
cores() { bc -l <<<"scale=2; $(build_median "$1" 3) / $(build_median "$1" 1)"; }  # CPU time / wall time
echo
echo "build speed, makensis / setup-build (above 1: ours is faster; medians of $BUILD_RUNS builds each," \
  "peak memory in MB, cores busy = CPU time / wall time):"
printf '  mode 1 / makensis zlib:  %s   (%s s against %s s; peak %s MB against %s MB; cores %s against %s)\n' \
  "$(build_ratio ours1 nsis-zlib)" "$(bc -l <<<"scale=2; $(build_median ours1 1) / 1000")" \
  "$(bc -l <<<"scale=2; $(build_median nsis-zlib 1) / 1000")" "$(peak_mb ours1)" "$(peak_mb nsis-zlib)" \
  "$(cores ours1)" "$(cores nsis-zlib)"
printf '  mode 2 / makensis LZMA:  %s   (%s s against %s s; peak %s MB against %s MB; cores %s against %s;' \
  "$(build_ratio ours2 nsis-lzma)" "$(bc -l <<<"scale=2; $(build_median ours2 1) / 1000")" \
  "$(bc -l <<<"scale=2; $(build_median nsis-lzma 1) / 1000")" "$(peak_mb ours2)" "$(peak_mb nsis-lzma)" \
  "$(cores ours2)" "$(cores nsis-lzma)"
printf ' size %s)\n' "$(size_ratio ours2 nsis-lzma)"
echo
echo "shipped runtime (32-bit), bytes:"
total=0
for f in Setup.exe unpack.dll codec.dll music.dll Uninstall.exe; do
  [ -f "$WIN32/$f" ] || continue
  s=$(stat -c %s "$WIN32/$f"); total=$((total + s))
  printf '  %-16s %8d\n' "$f" "$s"
done
printf '  %-16s %8d\n' "in every setup" "$total"
for stub in zlib-x86-unicode lzma-x86-unicode; do
  printf '  %-16s %8d  (NSIS stub)\n' "$stub" "$(stat -c %s "$STUBS/$stub")"
done
