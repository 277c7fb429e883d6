#!/usr/bin/env bash
# Install throughput: Setup.exe (x86-64 build) under Wine installing a large
# package silently in each compression mode, against setup-inspect extract of
# the same package (native, and under Wine when a Windows build exists) and
# a plain copy of the same bytes. Prints seconds and MB/s per line.
#   install_bench.sh WIN64_BIN NATIVE_BIN [WORK_DIR]
# ANZ_BENCH_MB sets the product size (default 200), ANZ_BENCH_MODES the
# compression modes (default "0 1 2").
set -euo pipefail
WIN=$(cd "$1" && pwd) NATIVE=$(cd "$2" && pwd)
WORK=${3:-$WIN/../bench-install}
SCRIPTS=$(cd "$(dirname "$0")/../scripts" && pwd)
MB=${ANZ_BENCH_MB:-200}
MODES=${ANZ_BENCH_MODES:-0 1 2}
rm -rf "$WORK" && mkdir -p "$WORK/src"
trap '"$SCRIPTS/wine-stop" "$WORK"' EXIT

# Four files: half text-like (compressible), half random.
per=$((MB / 4))
for i in 1 2; do
  (yes "Anzhuang install benchmark line $i, some words repeated to compress" || true) | head -c "${per}M" >"$WORK/src/text$i.txt"
  head -c "${per}M" /dev/urandom >"$WORK/src/random$i.bin"
done
bytes=$(du -cb "$WORK/src"/* | tail -1 | cut -f1)

seconds() { local start=$1 end=$2; echo "scale=2; ($end - $start) / 1000000000" | bc; }
report() {  # label start end
  local s; s=$(seconds "$2" "$3")
  printf '%-42s %8s s %9s MB/s\n' "$1" "$s" "$(echo "scale=1; $bytes / 1048576 / $s" | bc)"
}

printf 'product: %d files, %d bytes\n' 4 "$bytes"
start=$(date +%s%N); cp -r "$WORK/src" "$WORK/copy"; sync; end=$(date +%s%N)
report "plain copy (cp)" "$start" "$end"

prefix=$WORK/wine
rm -rf "$prefix"; cp -a "$WIN/../wine/win7" "$prefix"; rm -f "$prefix/wineserver"
export ANZ_WINEPREFIX=$prefix WINEDEBUG=-all
"$SCRIPTS/wine-run" "$WIN/anz_exit_now.exe" </dev/null >/dev/null 2>&1 || true  # starts the server

for mode in $MODES; do
  cat >"$WORK/setup$mode.toml" <<TOML
[product]
name = "Bench"
[page.install_folder]
default = 'C:\bench$mode'
[build]
compression = $mode
[[folders]]
source = "src"
dest = '操作系统\默认安装文件夹'
TOML
  "$NATIVE/setup-build" "$WORK/setup$mode.toml" -o "$WORK/Setup$mode.exe" --stub "$WIN/Setup.exe" \
    --helpers "$WIN" >/dev/null
  start=$(date +%s%N)
  "$SCRIPTS/wine-run" "$WORK/Setup$mode.exe" x </dev/null >/dev/null 2>&1 || true
  # The loader may return before the GUI program ends: wait for it.
  while pgrep -r D,R,S,T -f "Setup$mode.exe" >/dev/null; do sleep 0.05; done
  sync; end=$(date +%s%N)
  cmp -s "$WORK/src/random2.bin" "$prefix/drive_c/bench$mode/random2.bin" || echo "mode $mode: install incomplete!"
  report "Setup.exe under Wine, mode $mode" "$start" "$end"
  start=$(date +%s%N); "$NATIVE/setup-inspect" extract "$WORK/Setup$mode.exe" -o "$WORK/x$mode" >/dev/null
  sync; end=$(date +%s%N)
  report "setup-inspect extract (native), mode $mode" "$start" "$end"
  if [ -f "$WIN/setup-inspect.exe" ]; then
    start=$(date +%s%N)
    # Relative names: the Windows program does not take Unix paths.
    if (cd "$WORK" && "$SCRIPTS/wine-run" "$WIN/setup-inspect.exe" extract "Setup$mode.exe" -o "wx$mode" \
          </dev/null >/dev/null 2>&1); then
      sync; end=$(date +%s%N)
      report "setup-inspect extract (Wine), mode $mode" "$start" "$end"
    else
      echo "setup-inspect extract (Wine), mode $mode: failed"
    fi
  fi
  rm -rf "$WORK/x$mode" "$WORK/wx$mode" "$prefix/drive_c/bench$mode"
done
