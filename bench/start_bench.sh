#!/usr/bin/env bash
# The start of a setup: a product of one 1 KB file installed under one
# 64-bit Wine prefix, our setup started without arguments (what a double
# click and a deployment tool do: the elevation relaunch and its child),
# with "-1" (the child alone), with "/S" (silent: relaunch plus the
# unattended run), and NSIS (Debian's nsis, silent) on the same file; and
# Wine's own start-up: a program that ends at once (anz_exit_now.exe), the
# floor of any row, whose process the relaunch pays a second time.
# Prints the minimum and median wall time of each, the median of its largest
# resident set and the ratio NSIS / ours (above 1: ours is faster).
#   start_bench.sh WIN_BIN NATIVE_BIN [WORK_DIR] [OTHER_SETUP_EXE]
# WIN_BIN: either Windows build's bin/ (NSIS is built for its machine type).
# OTHER_SETUP_EXE: a second Setup.exe (an older build, say) measured beside
# the first as "base", with the same package. ANZ_BENCH_RUNS (default 15).
set -euo pipefail
WIN=$(cd "$1" && pwd) NATIVE=$(cd "$2" && pwd)
WORK=${3:-$WIN/../start-bench}
OTHER=${4:-}
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPTS=$HERE/../scripts
# NSIS as a program of the same machine type as our Setup.exe.
NSIS_TARGET=$(bash "$HERE/nsis_target.sh" "$WIN/Setup.exe")
RUNS=${ANZ_BENCH_RUNS:-15}
command -v makensis >/dev/null || { echo "makensis is missing (Debian package nsis)"; exit 1; }
mkdir -p "$WORK" && WORK=$(cd "$WORK" && pwd)
rm -rf "$WORK/times" "$WORK/setups" && mkdir -p "$WORK/times" "$WORK/setups/payload"
head -c 1024 /dev/urandom >"$WORK/setups/payload/one.dat"

build_ours() {  # stub name
  cat >"$WORK/setups/$2.toml" <<TOML
[product]
name = "Start"
[page.install_folder]
default = 'C:\\start\\$2'
[build]
compression = 1
[[files]]
source = "payload/one.dat"
dest = '操作系统\\默认安装文件夹'
TOML
  "$NATIVE/setup-build" "$WORK/setups/$2.toml" -o "$WORK/setups/$2.exe" --stub "$1" --helpers "$WIN" >/dev/null
}
build_ours "$WIN/Setup.exe" ours
[ -n "$OTHER" ] && build_ours "$OTHER" base
cat >"$WORK/setups/nsis.nsi" <<NSI
Unicode true
Target $NSIS_TARGET
SetCompressor /FINAL zlib
Name "Start"
OutFile "nsis.exe"
InstallDir "C:\\start\\nsis"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File "payload/one.dat"
SectionEnd
NSI
(cd "$WORK/setups" && makensis -V1 nsis.nsi >/dev/null)

"$SCRIPTS/wine-prefix" "$WIN/../wine/win7" win7 >/dev/null
prefix=$WORK/wine
rm -rf "$prefix"; cp -a "$WIN/../wine/win7" "$prefix"; rm -f "$prefix/wineserver"
export ANZ_WINEPREFIX=$prefix WINEDEBUG=-all
"$SCRIPTS/wine-run" "$WIN/anz_exit_now.exe" </dev/null >/dev/null 2>&1 || true
target=$prefix/drive_c/start

run_one() {  # row: name of the row; the setup and its arguments follow from it
  local row=$1 exe args=() dest
  case $row in
    ours-plain) exe=ours; args=() ;;
    ours-minus1) exe=ours; args=(-1) ;;
    ours-silent) exe=ours; args=(/S) ;;
    base-plain) exe=base; args=() ;;
    base-minus1) exe=base; args=(-1) ;;
    nsis) exe=nsis; args=() ;;
    empty) exe=empty; args=() ;;
  esac
  dest=$target/$exe
  rm -rf "$dest"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$WORK/rss" "$SCRIPTS/wine-run" "$WORK/setups/$exe.exe" "${args[@]}" </dev/null >/dev/null 2>&1 || true
  # A process that has ended but was not yet reaped (a zombie, which the
  # relaunched child becomes when its parent ends first and the container's
  # first process reaps it late) has done all its work: it is not waited for.
  while pgrep -r D,R,S,T -f "$exe.exe" >/dev/null; do sleep 0.005; done
  end=$(date +%s%N)
  if [ "$row" != empty ] && ! cmp -s "$WORK/setups/payload/one.dat" "$dest/one.dat"; then
    echo "$row: not installed" >&2
    return
  fi
  echo "$(( (end - start) / 1000000 ))" >>"$WORK/times/$row"
  tail -1 "$WORK/rss" >>"$WORK/times/$row.rss"
}

cp "$WIN/anz_exit_now.exe" "$WORK/setups/empty.exe"
rows=(ours-plain ours-minus1 ours-silent nsis empty)
[ -n "$OTHER" ] && rows=(base-plain base-minus1 "${rows[@]}")
mkdir -p "$target"
for name in "${rows[@]}"; do run_one "$name"; rm -f "$WORK/times/$name" "$WORK/times/$name.rss"; done  # warm-up
for _ in $(seq "$RUNS"); do
  for name in "${rows[@]}"; do run_one "$name"; done
done

stats() {  # file -> "min median" in ms
  sort -n "$1" | awk '{v[NR] = $1} END { if (NR == 0) { print "- -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
declare -A median
printf '\none file of 1 KB; %d runs each, alternating; %s\n\n' "$RUNS" \
  "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| %-12s | %8s | %9s | %13s | %7s |\n' row "min s" "median s" "NSIS / this" "RSS MB"
printf '|%s|\n' "--------------|----------|-----------|---------------|---------"
for name in "${rows[@]}"; do
  [ -s "$WORK/times/$name" ] || { printf '| %-12s | failed\n' "$name"; continue; }
  read -r tmin tmed < <(stats "$WORK/times/$name")
  median[$name]=$tmed
done
for name in "${rows[@]}"; do
  [ -n "${median[$name]:-}" ] || continue
  read -r tmin tmed < <(stats "$WORK/times/$name")
  read -r _ rss < <(stats "$WORK/times/$name.rss")
  printf '| %-12s | %8.3f | %9.3f | %13.2f | %7.0f |\n' "$name" "$(bc -l <<<"$tmin / 1000")" \
    "$(bc -l <<<"$tmed / 1000")" "$(bc -l <<<"${median[nsis]:-0} / $tmed")" "$(bc -l <<<"$rss / 1024")"
done
WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
