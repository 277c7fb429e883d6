#!/usr/bin/env bash
# Sizes of the programs every setup carries, as shipped (32-bit build), and
# Setup.exe and the uninstaller against their aims of 300 KB and 100 KB.
# Prints figures; not a test.
#   bench/sizes.sh [WIN32_BIN_DIR]     (default build/win32/bin)
set -euo pipefail
bin=${1:-$(dirname "$0")/../build/win32/bin}
printf '%-16s %10s %9s\n' program bytes KB
for name in Setup.exe Uninstall.exe unpack.dll codec.dll music.dll; do
  if [ -f "$bin/$name" ]; then
    bytes=$(stat -c %s "$bin/$name")
    printf '%-16s %10d %9.1f\n' "$name" "$bytes" "$(awk "BEGIN {print $bytes / 1024}")"
  else
    printf '%-16s %10s\n' "$name" "(not built)"
  fi
done
for aim in Setup.exe:300 Uninstall.exe:100; do
  name=${aim%:*} kb=${aim#*:}
  [ -f "$bin/$name" ] || continue
  bytes=$(stat -c %s "$bin/$name")
  printf '%s: %.1f%% of the %d KB aim\n' "$name" "$(awk "BEGIN {print $bytes * 100 / ($kb * 1024)}")" "$kb"
done
