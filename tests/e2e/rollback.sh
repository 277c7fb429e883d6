#!/usr/bin/env bash
# A failed or killed upgrade leaves the machine as it was. Version 1 of a
# product is installed silently under Wine; then version 2, which fails:
#  a. into a small drive (a tmpfs mapped as D:) that fills during the files:
#     exit 2, the replaced core.dll back byte for byte, no new file;
#  b. late, after the files, the registry values and one shortcut landed (a
#     file stands where the second shortcut's folder must be): exit 2, and
#     the values, the first shortcut and every file undone;
#  c. killed while it writes a large file, then started again with /S: the
#     killed run is undone first (log line), then version 2 installs (exit 0).
# After a and b (and after c's first start is undone) the files, the
# registry and the temporary folder are as version 1 left them: the user's
# own file untouched, no backup, journal or temporary file anywhere, the
# Uninstall key version 1's.
#   rollback.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/v1" "$WORK/v2" "$WORK/home"
export HOME=$WORK/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"
MOUNT=$WORK/small-drive
trap 'mountpoint -q "$MOUNT" && umount "$MOUNT"
      for p in "$WORK"/p-*; do
        if [ -d "$p" ]; then WINEPREFIX=$p /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; fi
      done' EXIT

GUID=5E7A11B0-0000-4000-8000-00000000A028
head -c 100000 /dev/urandom >"$WORK/v1/core.dll"
head -c 120000 /dev/urandom >"$WORK/v2/core.dll"
echo "version 1 readme" >"$WORK/v1/readme.txt"
echo "version 2 readme" >"$WORK/v2/readme.txt"
for n in 1 2 3; do head -c 3000000 /dev/urandom >"$WORK/v2/big$n.bin"; done
head -c 40000000 /dev/urandom >"$WORK/v2/large.bin"

write_manifest() {  # out version folder extra-toml files...
  local out=$1 version=$2 folder=$3 extra=$4
  shift 4
  {
    printf '[product]\nname = "E2E 回滚"\nversion = "%s"\nguid = "%s"\n\n' "$version" "$GUID"
    printf "[page.install_folder]\ndefault = '%s'\n\n[page.tasks]\ndesktop_shortcut = true\n\n" "$folder"
    printf '[build]\ncompression = 0\n\n[uninstaller]\nenabled = true\nname = "卸载 E2E"\n'
    printf "folder = '操作系统\\默认安装文件夹'\n\n"
    local f
    for f in "$@"; do
      printf '[[files]]\nsource = "%s"\ndest = '"'"'操作系统\\默认安装文件夹'"'"'\n\n' "$f"
    done
    printf '%s\n' "$extra"
  } >"$out"
}

REGISTRY_V1=$(cat <<'TOML'
[[registry]]
key = 'HKEY_CURRENT_USER\Software\AnzRollback'
name = "Version"
data = "1.0"

[[shortcuts]]
location = "桌面"
name = "E2E 回滚"
target = "v1/readme.txt"
TOML
)
REGISTRY_V2=$(cat <<'TOML'
[[registry]]
key = 'HKEY_CURRENT_USER\Software\AnzRollback'
name = "Version"
data = "2.0"

[[registry]]
key = 'HKEY_CURRENT_USER\Software\AnzRollback\Added'
name = "New"
type = "dword"
data = "2A"

[[shortcuts]]
location = "桌面"
name = "E2E 回滚"
target = "v2/readme.txt"

[[shortcuts]]
location = '开始菜单\E2E 回滚\帮助'
name = "E2E 回滚 帮助"
target = "v2/readme.txt"
TOML
)

build() {  # name manifest
  "$NATIVE/setup-build" "$2" -o "$WORK/$1.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
    >"$WORK/$1.build.log" 2>&1 || { cat "$WORK/$1.build.log"; fail "setup-build $1"; finish; }
}
cd "$WORK"
write_manifest v1.toml 1.0 'D:\E2E 回滚' "$REGISTRY_V1" v1/core.dll v1/readme.txt
write_manifest v2-full.toml 2.0 'D:\E2E 回滚' "" v2/core.dll v2/big1.bin v2/big2.bin v2/big3.bin
write_manifest v2-late.toml 2.0 'D:\E2E 回滚' "$REGISTRY_V2" v2/core.dll v2/readme.txt v2/big1.bin
write_manifest v2-large.toml 2.0 'D:\E2E 回滚' "$REGISTRY_V2" v2/core.dll v2/readme.txt v2/large.bin
for name in v1 v2-full v2-late v2-large; do build "$name" "$WORK/$name.toml"; done

# Runs a setup silently in a prefix and waits for it; $rc := its exit status.
run_setup() {  # prefix setup log
  rc=0
  ANZ_WINEPREFIX=$1 timeout 300 "$SCRIPTS/wine-run" "$2" /S "/LOG=Z:$(tr / '\\' <<<"$3")" \
    >/dev/null 2>>"$WORK/wine.log" || rc=$?
  for _ in $(seq 600); do prefix_runs "$1" 'Setup\.exe|v2-.*\.exe|v1\.exe' || break; sleep 0.1; done
}
settle() {  # prefix: the server stopped, so that the registry files are written
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
# What the comparison covers: every file of the drive and the profile
# (sizes and checksums), the temporary folder's names, the registry.
state() {  # prefix out
  local prefix=$1
  settle "$prefix"
  {
    echo "== D:"
    (cd "$prefix/dosdevices/d:/" && find . -type f -print0 | sort -z | xargs -0 -r sha1sum)
    (cd "$prefix/dosdevices/d:/" && find . -type d | sort)
    echo "== profile"
    (cd "$prefix/drive_c/users" && find . -path '*/Temp' -prune -o -print | sort)
    echo "== temp"
    (cd "$(prefix_temp "$prefix")" && find . | sort)
    echo "== the administrators' folder"
    (cd "$(prefix_admin_folder "$prefix")" 2>/dev/null && find . | sort)
    echo "== registry"
    python3 "$HERE/regsnap.py" snapshot "$prefix" | grep -v -i -e 'wine' -e 'MRU' -e '\\\\Explorer\\\\' -e 'DriverDate' || true
  } >"$2"
}

# A prefix with version 1 installed on D: (a tmpfs of 8 MB for a, a plain
# folder for b and c) and a file of the user's own in the product folder.
prepare() {  # prefix small
  local prefix=$1
  fresh_prefix "$BIN/../wine/win7" "$prefix"
  local link
  for link in "$prefix"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
  local drive=$WORK/drive-${prefix##*/}
  if [ "$2" = small ]; then
    drive=$MOUNT
    mkdir -p "$drive"
    mount -t tmpfs -o size=8m tmpfs "$drive" || { fail "cannot mount a small drive (needs root)"; return 1; }
  fi
  mkdir -p "$drive"
  ln -sfn "$drive" "$prefix/dosdevices/d:"
  run_setup "$prefix" "$WORK/v1.exe" "$WORK/${prefix##*/}-v1.log"
  expect_eq "${prefix##*/}: version 1 installs" 0 "$rc"
  echo "the user's own notes" >"$drive/E2E 回滚/notes.txt"
  state "$prefix" "$WORK/${prefix##*/}.before"
}

# The checks after a failed run: its exit status, every step undone and
# logged, the state as before.
check_undone() {  # prefix log expected-status
  local prefix=$1 name=${1##*/}
  expect_eq "$name: exit status" "$3" "$rc"
  grep -q 'undoing the run' "$2" || fail "$name: the log does not say the run is undone"
  grep -q 'undone: put back the file .*core\.dll' "$2" || fail "$name: the log does not list core.dll put back"
  if grep -q 'could not be undone' "$2"; then fail "$name: a step could not be undone: $(grep 'could not be undone' "$2" | head -3)"; fi
  cmp -s "$WORK/v1/core.dll" "$prefix/dosdevices/d:/E2E 回滚/core.dll" || fail "$name: core.dll is not version 1's"
  expect_eq "$name: the user's own file" "the user's own notes" "$(cat "$prefix/dosdevices/d:/E2E 回滚/notes.txt")"
  state "$prefix" "$WORK/$name.after"
  diff "$WORK/$name.before" "$WORK/$name.after" >"$WORK/$name.diff" ||
    fail "$name: the machine is not as before the run: $(head -c 1500 "$WORK/$name.diff")"
}

# a. The drive fills during the third large file.
prepare "$WORK/p-full" small && {
  run_setup "$WORK/p-full" "$WORK/v2-full.exe" "$WORK/full.log"
  grep -q -e 'error 112' -e 'disk is full' "$WORK/full.log" || fail "p-full: the log does not name the full disk"
  check_undone "$WORK/p-full" "$WORK/full.log" 2
  umount "$MOUNT"
}

# b. A file named like the second shortcut's folder stops the run after the
# files, the registry values and the desktop shortcut.
prefix=$WORK/p-late
prepare "$prefix" plain
programs=$(find "$prefix/drive_c/users" -type d -name Programs -path '*Start Menu*' | head -1)
[ -n "$programs" ] || fail "p-late: no Programs folder in the profile"
mkdir -p "$programs/E2E 回滚" && echo "in the way" >"$programs/E2E 回滚/帮助"
state "$prefix" "$WORK/p-late.before"
run_setup "$prefix" "$WORK/v2-late.exe" "$WORK/late.log"
grep -q 'registry value: .*AnzRollback.*\[Version\]' "$WORK/late.log" || fail "p-late: the values were not written first"
grep -q 'shortcut: .*E2E 回滚.lnk' "$WORK/late.log" || fail "p-late: the first shortcut was not made first"
grep -q 'undone: restore the value HKEY_CURRENT_USER\\Software\\AnzRollback \[Version\]' "$WORK/late.log" ||
  fail "p-late: the old value is not restored"
check_undone "$prefix" "$WORK/late.log" 2

# Starts version 2 with the large file and kills it (as the task manager
# does) once it has written some megabytes of that file.
start_and_kill() {  # prefix
  local prefix=$1 killed="" pid written
  ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$WORK/v2-large.exe" /S >/dev/null 2>>"$WORK/wine.log" &
  for _ in $(seq 600); do
    written=$(find "$prefix/dosdevices/d:/E2E 回滚" -name 'large.bin' -size +4M 2>/dev/null | sed -n 1p)
    if [ -n "$written" ]; then
      for pid in $(pgrep -f 'v2-large\.exe' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
          kill -9 "$pid" && killed=$pid
        fi
      done
      break
    fi
    sleep 0.05
  done
  wait 2>/dev/null || true
  [ -n "$killed" ] || fail "${prefix##*/}: the setup was not caught writing the large file"
  settle "$prefix"
  [ -n "$(find "$(prefix_admin_folder "$prefix")" -name 'anz-run-*.jnl')" ] ||
    fail "${prefix##*/}: the killed run left no journal in the administrators' folder"
  [ -z "$(find "$(prefix_temp "$prefix")" -name 'anz-run-*.jnl')" ] ||
    fail "${prefix##*/}: an elevated run kept its journal in the user's temporary folder"
}

# c. Killed while it writes the large file; the next start undoes it, then installs.
prefix=$WORK/p-killed
prepare "$prefix" plain
start_and_kill "$prefix"
run_setup "$prefix" "$WORK/v2-large.exe" "$WORK/again.log"
expect_eq "p-killed: the second start" 0 "$rc"
grep -q 'a run of this product did not end: undoing it' "$WORK/again.log" ||
  fail "p-killed: the second start does not say it undoes the killed run"
if grep -q 'could not be undone' "$WORK/again.log"; then fail "p-killed: $(grep 'could not be undone' "$WORK/again.log" | head -3)"; fi
cmp -s "$WORK/v2/large.bin" "$prefix/dosdevices/d:/E2E 回滚/large.bin" || fail "p-killed: large.bin is not whole"
cmp -s "$WORK/v2/core.dll" "$prefix/dosdevices/d:/E2E 回滚/core.dll" || fail "p-killed: core.dll is not version 2's"
state "$prefix" "$WORK/p-killed.after"
expect_eq "p-killed: backups left" "" "$(find "$prefix/dosdevices/d:/" -name '~*' | sed -n 1,5p)"
temp_section() { sed -n '/^== temp$/,/^== registry$/p' "$1"; }
expect_eq "p-killed: the temporary and administrators' folders (journal, the killed run's folder)" "$(temp_section "$WORK/p-killed.before")" \
  "$(temp_section "$WORK/p-killed.after")"

# d. Killed the same way; then version 1's uninstaller, which undoes the
# killed run first and then removes version 1: the user's file stays, nothing
# of either version does.
prefix=$WORK/p-uninstall
prepare "$prefix" plain
start_and_kill "$prefix"
uninstaller=$(find "$prefix/dosdevices/d:/E2E 回滚" -maxdepth 1 -iname '*.exe' | sed -n 1p)
[ -n "$uninstaller" ] || fail "p-uninstall: version 1 has no uninstaller"
rc=0
ANZ_WINEPREFIX=$prefix timeout 300 "$SCRIPTS/wine-run" "$uninstaller" /S "/LOG=Z:$(tr / '\\' <<<"$WORK/uninstall.log")" \
  >/dev/null 2>>"$WORK/wine.log" || rc=$?
for _ in $(seq 600); do prefix_runs "$prefix" 'anzun|E2E\.exe' || break; sleep 0.1; done
expect_eq "p-uninstall: exit status" 0 "$rc"
grep -q 'an installation of this product did not end: undoing it' "$WORK/uninstall.log" ||
  fail "p-uninstall: the uninstaller does not say it undoes the killed run"
expect_eq "p-uninstall: what stays in the product folder" "notes.txt" \
  "$(ls "$prefix/dosdevices/d:/E2E 回滚" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
settle "$prefix"
[ -z "$(find "$(prefix_admin_folder "$prefix")" -name 'anz-run-*.jnl')" ] || fail "p-uninstall: the journal is left"
finish
