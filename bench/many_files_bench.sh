#!/usr/bin/env bash
# Many small files: our setup in mode 1 beside NSIS with zlib (Debian's nsis
# package, run only as a peer) installing the same product of N files of
# 1-8 KB, for N = 200, 5,000 and 50,000, silently under one 64-bit Wine
# prefix by the build given (NSIS built for its machine type), beside two
# floors: the same files copied by a CopyFileW loop (copy_files.exe), and the
# same files made by a loop that only creates, writes and closes them
# (copy_files.exe /write). Prints per N the median time of each, the time per
# file, the median of the largest resident set and the ratio NSIS/ours
# (above 1: ours is faster), then how the time per file grows from the
# smallest N to the largest.
#   many_files_bench.sh WIN64_BIN NATIVE_BIN [WORK_DIR]
# ANZ_BENCH_COUNTS (default "200 5000 50000"), ANZ_BENCH_RUNS (default 3)
# runs per setup and N; ANZ_BENCH_OTHER_STUB=Setup.exe adds a row for our
# package on another build of the setup program (an earlier one, say).
# The runs alternate (ours, NSIS, ours, ...), so that a change in the
# machine's load falls on both alike.
set -euo pipefail
WIN=$(cd "$1" && pwd) NATIVE=$(cd "$2" && pwd)
WORK=${3:-$WIN/../many-files-bench}
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPTS=$HERE/../scripts
# NSIS as a program of the same machine type as our Setup.exe.
NSIS_TARGET=$(bash "$HERE/nsis_target.sh" "$WIN/Setup.exe")
RUNS=${ANZ_BENCH_RUNS:-3}
COUNTS=${ANZ_BENCH_COUNTS:-200 5000 50000}
OTHER=${ANZ_BENCH_OTHER_STUB:-}
command -v makensis >/dev/null || { echo "makensis is missing (Debian package nsis)"; exit 1; }
mkdir -p "$WORK" && WORK=$(cd "$WORK" && pwd)

# N files of 1-8 KB of text-like bytes, 500 to a folder; the same bytes on every run.
make_files() {  # folder count
  python3 - "$1" "$2" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(23)
words = ("install package setup folder registry shortcut component the a of file version "
         "window message progress uninstall library codec block stream header product").split()
for i in range(count):
    sub = os.path.join(folder, "d%03d" % (i // 500))
    os.makedirs(sub, exist_ok=True)
    size = rng.randint(1024, 8192)
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + " %d\n" % rng.randrange(10**6)
        out.append(line); n += len(line)
    with open(os.path.join(sub, "f%05d.txt" % i), "wb") as f:
        f.write("".join(out).encode()[:size])
PY
}

prefix=$WORK/wine
"$SCRIPTS/wine-prefix" "$WIN/../wine/win7" win7 >/dev/null
rm -rf "$prefix"; cp -a "$WIN/../wine/win7" "$prefix"; rm -f "$prefix/wineserver"
export ANZ_WINEPREFIX=$prefix WINEDEBUG=-all
trap '"$SCRIPTS/wine-stop" "$WORK"' EXIT
"$SCRIPTS/wine-run" "$WIN/anz_exit_now.exe" </dev/null >/dev/null 2>&1 || true
target=$prefix/drive_c/many

run_one() {  # name exe count -> appends "ms rss_kb" to the times file
  local name=$1 exe=$2 count=$3 args=(x)
  [ "${name#nsis}" != "$name" ] && args=(/S)
  [ "$name" = copy ] && args=("Z:$(sed 's|/|\\|g' <<<"$WORK/files$count")" "C:\\many\\copy")
  [ "$name" = write ] && args=(/write "Z:$(sed 's|/|\\|g' <<<"$WORK/files$count")" "C:\\many\\write")
  rm -rf "$target/$name"; sync
  local start end n
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$WORK/rss" "$SCRIPTS/wine-run" "$exe" "${args[@]}" </dev/null >/dev/null 2>&1 || true
  while pgrep -r D,R,S,T -f "$(basename "$exe")" >/dev/null; do sleep 0.02; done
  end=$(date +%s%N)
  n=$( (find "$target/$name" -type f 2>/dev/null || true) | wc -l)
  if [ "$n" -ne "$count" ]; then echo "$name: install incomplete ($n of $count files)" >&2; return; fi
  echo "$(( (end - start) / 1000000 )) $(tail -1 "$WORK/rss")" >>"$WORK/times.$name.$count"
}
median() {  # file [column]: the median of the column (default the first, ms)
  sort -n -k"${2:-1}" "$1" | awk -v c="${2:-1}" '{v[NR] = $c} END { if (NR == 0) { print 0; exit }
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A per_file
printf '%s processors, load %s; %s runs each\n\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$RUNS"
printf '| %6s | %-10s | %8s | %9s | %11s | %13s | %7s |\n' files setup "size KB" "build s" "median s" "ms per file" "RSS MB"
printf '|%s|\n' "--------|------------|----------|-----------|-------------|---------------|---------"
for count in $COUNTS; do
  data=$WORK/files$count
  [ -d "$data" ] || make_files "$data" "$count"
  names=(write copy ours nsis-zlib)
  cat >"$WORK/ours$count.toml" <<TOML
[product]
name = "Many"
[page.install_folder]
default = 'C:\\many\\ours'
[build]
compression = 1
[[folders]]
source = "files$count"
dest = '操作系统\\默认安装文件夹'
TOML
  start=$(date +%s%N)
  "$NATIVE/setup-build" "$WORK/ours$count.toml" -o "$WORK/ours$count.exe" --stub "$WIN/Setup.exe" --helpers "$WIN" >/dev/null
  build_ours=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -n "$OTHER" ]; then
    sed 's|many\\ours|many\\other|' "$WORK/ours$count.toml" >"$WORK/other$count.toml"
    "$NATIVE/setup-build" "$WORK/other$count.toml" -o "$WORK/other$count.exe" --stub "$OTHER" --helpers "$WIN" >/dev/null
    names+=(other)
  fi
  cat >"$WORK/nsis$count.nsi" <<NSI
Unicode true
Target $NSIS_TARGET
SetCompressor /FINAL zlib
Name "Many"
OutFile "nsis-zlib$count.exe"
InstallDir "C:\\many\\nsis-zlib"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "files$count/*"
SectionEnd
NSI
  start=$(date +%s%N)
  (cd "$WORK" && makensis -V1 "nsis$count.nsi" >/dev/null)
  build_nsis=$(( ($(date +%s%N) - start) / 1000000 ))
  rm -f "$WORK"/times.*."$count"
  mkdir -p "$target"  # the CopyFileW loop makes only its own folder
  for _ in $(seq "$RUNS"); do
    for name in "${names[@]}"; do
      case $name in
        copy) run_one copy "$WIN/copy_files.exe" "$count" ;;
        write) run_one write "$WIN/copy_files.exe" "$count" ;;
        ours) run_one ours "$WORK/ours$count.exe" "$count" ;;
        other) run_one other "$WORK/other$count.exe" "$count" ;;
        nsis-zlib) run_one nsis-zlib "$WORK/nsis-zlib$count.exe" "$count" ;;
      esac
    done
  done
  rm -rf "$target"
  for name in "${names[@]}"; do
    case $name in
      copy | write) exe= build=- ;;
      ours) exe=$WORK/ours$count.exe build=$build_ours ;;
      other) exe=$WORK/other$count.exe build=- ;;
      nsis-zlib) exe=$WORK/nsis-zlib$count.exe build=$build_nsis ;;
    esac
    [ -s "$WORK/times.$name.$count" ] || { printf '| %6d | %-10s | failed\n' "$count" "$name"; continue; }
    m=$(median "$WORK/times.$name.$count")
    per_file[$name.$count]=$(bc -l <<<"$m / $count")
    [ "$build" = - ] || build=$(bc -l <<<"scale=2; $build / 1000")
    printf '| %6d | %-10s | %8s | %9s | %11.2f | %13.3f | %7.0f |\n' "$count" "$name" "$([ -n "$exe" ] && echo $(( $(stat -c %s "$exe") / 1024 )) || echo -)" \
      "$build" "$(bc -l <<<"$m / 1000")" "${per_file[$name.$count]}" "$(bc -l <<<"$(median "$WORK/times.$name.$count" 2) / 1024")"
  done
  printf '| %6d | NSIS / ours: %s, CopyFileW loop / ours: %s, write loop / ours: %s' "$count" \
    "$(bc -l <<<"scale=2; $(median "$WORK/times.nsis-zlib.$count") / $(median "$WORK/times.ours.$count")")" \
    "$(bc -l <<<"scale=2; $(median "$WORK/times.copy.$count") / $(median "$WORK/times.ours.$count")")" \
    "$(bc -l <<<"scale=2; $(median "$WORK/times.write.$count") / $(median "$WORK/times.ours.$count")")"
  [ -n "$OTHER" ] && printf ', other / ours: %s' "$(bc -l <<<"scale=2; $(median "$WORK/times.other.$count") / $(median "$WORK/times.ours.$count")")"
  printf '\n'
done
set -- $COUNTS
first=$1; last=${!#}
echo
for name in write ours nsis-zlib ${OTHER:+other}; do
  [ "$first" != "$last" ] && [ -n "${per_file[$name.$first]:-}" ] && [ -n "${per_file[$name.$last]:-}" ] || continue
  printf 'time per file, %s files against %s, %s: %s x\n' "$last" "$first" "$name" \
    "$(bc -l <<<"scale=2; ${per_file[$name.$last]} / ${per_file[$name.$first]}")"
done
