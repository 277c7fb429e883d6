#!/usr/bin/env bash
# A silent installation by Setup.exe under Wine, in a Windows 7 and a
# Windows XP prefix: every file with its bytes and time, the overwrite rule,
# the Windows version filter, a folder item, a read-only file and the
# application started at the end.
#   install.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$1 SCRIPTS=$2 WORK=$3
NATIVE=${4:-$BIN/../../native/bin}
source "$(dirname "$0")/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/src"

# The product: an application (a program that ends at once), data files.
src=$WORK/src
cp "$BIN/anz_exit_now.exe" "$src/app.exe"
head -c 300000 /dev/urandom >"$src/data.bin"
echo "installed copy" >"$src/keep.txt"
echo "for XP" >"$src/xp.txt"
echo "for 7" >"$src/win7.txt"
echo "read only" >"$src/ro.txt"
touch -d '2021-06-01 10:20:31' "$src/data.bin"
# A component beside the manifest: stored as a bare name, with no folder.
cp "$BIN/anz_exit_now_gui.exe" "$WORK/comp.exe"

cat >"$WORK/setup.toml" <<TOML
[product]
name = "E2E 安装"
version = "1.0"

[page.install_folder]
default = 'C:\anz-e2e\%产品名称%'

[page.tasks]
desktop_shortcut = true

[build]
compression = 1

[[files]]
source = "src/app.exe"
dest = '操作系统\默认安装文件夹\bin'

[[files]]
source = "src/data.bin"
dest = '操作系统\默认安装文件夹'

[[files]]
source = "src/keep.txt"
dest = '操作系统\默认安装文件夹'
flags = []

[[files]]
source = "src/xp.txt"
dest = '操作系统\默认安装文件夹'
os = ["5.1"]

[[files]]
source = "src/win7.txt"
dest = '操作系统\默认安装文件夹'
os = ["6.0", "6.1"]

[[files]]
source = "src/ro.txt"
dest = '操作系统\默认安装文件夹'
flags = ["overwrite", "read_only"]

[[files]]
folder = '操作系统\默认安装文件夹\日志'

[[shortcuts]]
location = "桌面"
name = "E2E 桌面"
target = "src/app.exe"

[[shortcuts]]
location = '开始菜单\E2E'
name = "E2E 菜单"
target = "src/app.exe"

[[components]]
name = "E2E 组件"
source = "comp.exe"
when = "before"

[[settings]]
section = "安装结束"
key = "启动应用程序"
value = '运行,src\app.exe'
TOML
"$NATIVE/setup-build" "$WORK/setup.toml" -o "$WORK/Setup.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }

for windows in win7 winxp; do
  prefix=$WORK/$windows
  fresh_prefix "$BIN/../wine/$windows" "$prefix"
  target="$prefix/drive_c/anz-e2e/E2E 安装"
  mkdir -p "$target"
  echo "the user's own" >"$target/keep.txt"
  # A parameter keeps Setup.exe from relaunching itself elevated.
  run_traced "$prefix" "$WORK/$windows.trace" "$WORK/Setup.exe" x
  # The loader may return before the GUI program ends: wait for it.
  for _ in $(seq 600); do
    pgrep -f "$WORK/Setup.exe" >/dev/null || pgrep -f 'Setup\.exe x' >/dev/null || break
    sleep 0.1
  done
  for f in bin/app.exe data.bin ro.txt; do
    cmp -s "$src/$(basename "$f")" "$target/$f" || fail "$windows: $f differs or is missing"
  done
  expect_eq "$windows: keep.txt without the overwrite flag" "the user's own" "$(cat "$target/keep.txt")"
  if [ $windows = winxp ]; then expected="xp.txt"; else expected="win7.txt"; fi
  expect_eq "$windows: files of the version filter" "$expected" \
    "$(cd "$target" && ls xp.txt win7.txt 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
  [ -d "$target/日志" ] || fail "$windows: the folder item was not created"
  # Wine shows read-only as a file without write permission bits.
  [[ "$(stat -c %A "$target/ro.txt")" != *w* ]] || fail "$windows: ro.txt is not read-only"
  source_time=$(stat -c %Y "$src/data.bin")
  expect_eq "$windows: last-write time (even seconds)" $((source_time - source_time % 2)) \
    "$(stat -c %Y "$target/data.bin")"
  [ -z "$(find "$target" -name '~*.tmp')" ] || fail "$windows: a temporary file was left behind"
  grep -q 'CreateProcessInternalW app .*anz-e2e.*bin.*app\.exe' "$WORK/$windows.trace" ||
    fail "$windows: the application was not started at the end"
  grep -q 'CreateProcessInternalW app .*support[\\]*comp\.exe' "$WORK/$windows.trace" ||
    fail "$windows: the component stored as a bare name did not run from the run's support folder"
  # Shortcuts stay inside the prefix: the desktop is a folder of the profile,
  # not the user's home, and no menu entry is written for the Linux desktop
  # (the names are this test's own: other programs may use the home meanwhile).
  [ -n "$(find "$prefix/drive_c/users" -name 'E2E 桌面.lnk')" ] ||
    fail "$windows: the desktop shortcut is not inside the prefix"
  [ -n "$(find "$prefix/drive_c" -name 'E2E 菜单.lnk')" ] || fail "$windows: the menu shortcut is missing"
  leaked=$(for home in "$HOME" "$prefix.home"; do
      for place in .wine .local/share/applications .config/menus Desktop Documents; do
        [ ! -e "$home/$place" ] || find "$home/$place" -name '*E2E*' -print 2>/dev/null
      done
      find "$home" -maxdepth 6 \( -iname '*E2E*.lnk' -o -iname '*E2E*.url' -o -iname '*E2E*.desktop' \) \
        -print 2>/dev/null
    done | sort -u | head -3)
  expect_eq "$windows: shortcuts or menu entries outside the prefix" "" "$leaked"
done

# A user name outside GBK: the temporary folder (TEMP and TMP through
# HKCU\Environment), the Desktop (through the User Shell Folders) and the
# folder the setup starts from hold "ö", which a plain conversion to GBK turns
# into "?". The setup still installs, through the short forms of those paths.
prefix=$WORK/jorg
fresh_prefix "$BIN/../wine/win7" "$prefix"
mkdir -p "$prefix/drive_c/tmp/Jörg" "$prefix/drive_c/users/Jörg/Desktop" "$WORK/Jörg"
for variable in TEMP TMP; do
  LC_ALL=C.UTF-8 ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" reg add 'HKCU\Environment' /v $variable \
    /d 'C:\tmp\Jörg' /f >/dev/null 2>&1
done
LC_ALL=C.UTF-8 ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" reg add \
  'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' /v Desktop /t REG_EXPAND_SZ \
  /d 'C:\users\Jörg\Desktop' /f >/dev/null 2>&1
cp "$WORK/Setup.exe" "$WORK/Jörg/Setup.exe"
target="$prefix/drive_c/anz-e2e/E2E 安装"
# Wine starts its desktop process from the first program that needs it, in
# that program's current folder, and it stays there: when that is the console
# component the setup starts from its run's folder, the folder cannot be
# removed until the session ends. On Windows the desktop is always there;
# here a program started from the test's folder brings it up first.
(cd "$WORK" && ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" notepad.exe >/dev/null 2>&1 &)
for _ in $(seq 300); do prefix_runs "$prefix" 'explorer\.exe' && break; sleep 0.1; done
run_traced "$prefix" "$WORK/jorg.trace" "$WORK/Jörg/Setup.exe" x
for _ in $(seq 600); do prefix_runs "$prefix" 'Setup\.exe' || break; sleep 0.1; done
for pid in $(pgrep -f -- 'notepad\.exe' || true); do
  { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && kill "$pid"
done
for f in bin/app.exe data.bin ro.txt; do
  cmp -s "$src/$(basename "$f")" "$target/$f" || fail "user name outside GBK: $f differs or is missing"
done
[ -f "$prefix/drive_c/users/Jörg/Desktop/E2E 桌面.lnk" ] ||
  fail "user name outside GBK: no desktop shortcut in C:\\users\\Jörg\\Desktop"
expect_eq "user name outside GBK: the run's folder left behind" "" \
  "$(cd "$prefix/drive_c/tmp/Jörg" && ls -d anz-* 2>/dev/null || true)"
finish
