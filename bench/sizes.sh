#!/usr/bin/env bash
# Sizes of the programs every setup carries, as shipped (32-bit build), and
# Setup.exe and the uninstaller against their aims of 280 KB and 100 KB; then,
# for Setup.exe and Uninstall.exe, where their bytes come from: a table by
# library and by object file, and the largest functions, from a link map of
# the program relinked as built (bench/sizes_table.py reads the map).
# Prints figures; not a test.
#   bench/sizes.sh [WIN32_BIN_DIR [TOP]]   (default build/win32/bin; TOP rows, 40)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/win32/bin}" && pwd)
top=${2:-40}
printf '%-16s %10s %9s\n' program bytes KB
for name in Setup.exe Uninstall.exe unpack.dll codec.dll music.dll; do
  if [ -f "$bin/$name" ]; then
    bytes=$(stat -c %s "$bin/$name")
    printf '%-16s %10d %9.1f\n' "$name" "$bytes" "$(awk "BEGIN {print $bytes / 1024}")"
  else
    printf '%-16s %10s\n' "$name" "(not built)"
  fi
done
for aim in Setup.exe:280 Uninstall.exe:100; do
  name=${aim%:*} kb=${aim#*:}
  [ -f "$bin/$name" ] || continue
  bytes=$(stat -c %s "$bin/$name")
  printf '%s: %.1f%% of the %d KB aim\n' "$name" "$(awk "BEGIN {print $bytes * 100 / ($kb * 1024)}")" "$kb"
done

# The link command of each program, from the build's Ninja files, run again
# with a map into a scratch folder (the built program is left alone).
build=$(dirname "$bin")
command -v ninja >/dev/null && [ -f "$build/build.ninja" ] || { echo "(no Ninja build at $build: no table)"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in Setup Uninstall; do
  [ -f "$bin/$name.exe" ] || continue
  link=$(ninja -C "$build" -t commands "bin/$name.exe" | tail -n 1)
  link=${link#: && }
  link=${link%% && cd *}
  case $link in
    *"-o bin/$name.exe"*) ;;
    *) echo "($name.exe: no link command found)"; continue ;;
  esac
  link=${link/-o bin\/$name.exe/-o $scratch/$name.exe -Wl,-Map,$scratch/$name.map}
  link=$(sed -E 's/ -Wl,--out-implib,[^ ]+//' <<<"$link")
  (cd "$build" && eval "$link") >"$scratch/$name.log" 2>&1 || { echo "($name.exe: relink failed)"; cat "$scratch/$name.log"; continue; }
  echo
  echo "== $name.exe: $(stat -c %s "$scratch/$name.exe") bytes relinked ($(stat -c %s "$bin/$name.exe") built)"
  (cd "$build" && python3 "$here/sizes_table.py" "$scratch/$name.map" "$top")
done
