#!/usr/bin/env bash
# One manifest built for the architecture of the build's runtime (x64 from
# the x86-64 build, x86 from the shipped 32-bit one), installed silently and
# uninstalled in a 64-bit prefix (64-bit Windows):
#  - the setup is of that machine type (PE32+ x86-64, or PE32 i386), and so
#    are the uninstall program it carries and the copy it installs;
#  - an x64 setup writes into C:\Program Files, HKLM\Software and System32
#    (the native view, nothing in the 32-bit one), an x86 setup into
#    Program Files (x86), Software\Wow6432Node and SysWOW64 (nothing in the
#    native one), and its Uninstall key in the same view;
#  - its uninstaller removes all of it from there;
#  - the builder refuses this runtime for the other architecture, naming
#    the file, also when each program is given on the command line.
#   arch.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/home" "$WORK/product"
trap '[ ! -d "$WORK/prefix" ] || WINEPREFIX=$WORK/prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true' EXIT
export HOME=$WORK/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"

case $(pe_machine "$BIN/Setup.exe") in
  8664) arch=x64 other=x86 magic=020b machine=8664
        program_files='Program Files' software='Software' system=system32
        not_program_files='Program Files (x86)' not_software='Software\Wow6432Node' not_system=syswow64 ;;
  014c) arch=x86 other=x64 magic=010b machine=014c
        program_files='Program Files (x86)' software='Software\Wow6432Node' system=syswow64
        not_program_files='Program Files' not_software='Software' not_system=system32 ;;
  *) fail "$BIN/Setup.exe is neither i386 nor x86-64"; finish ;;
esac
echo "the $arch setup"

pe_magic() {  # file -> its optional header's magic in hex (010b PE32, 020b PE32+)
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((offset + 24)) -N2 "$1" | tr -d ' '
}

echo "architecture" >"$WORK/product/arch.txt"
echo "system" >"$WORK/product/anzarch.dat"
cat >"$WORK/product/setup.toml" <<'TOML'
[product]
name = "E2E Arch"
version = "1.0"
author = "Anzhuang"

[page.install_folder]
default = '%PROGRAMFILES%\%产品名称%'

[uninstaller]
enabled = true
name = 'Uninstall %产品名称%'
folder = '操作系统\默认安装文件夹'

[[files]]
source = "arch.txt"
dest = '操作系统\默认安装文件夹'

[[files]]
source = "anzarch.dat"
dest = '操作系统\Windows\system32'

[[registry]]
key = 'HKEY_LOCAL_MACHINE\Software\E2E Arch'
name = "Folder"
data = "[安装文件夹]"
TOML

# ---- the builder ----
setup=$WORK/arch-setup.exe
"$NATIVE/setup-build" "$WORK/product/setup.toml" -o "$setup" --arch "$arch" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build --arch $arch"; finish; }
expect_eq "the setup's machine type" "$machine" "$(pe_machine "$setup")"
expect_eq "the setup's optional header (PE32 or PE32+)" "$magic" "$(pe_magic "$setup")"
listing=$("$NATIVE/setup-inspect" list "$setup")
grep -q "^architecture: $arch (.*the uninstall program)$" <<<"$listing" ||
  fail "setup-inspect list does not name $arch for every program: $(grep '^architecture' <<<"$listing")"

# This runtime for the other architecture: refused, the file named, and no
# setup written, for each program given on its own. The other runtime is
# this one with the other machine type written into each header, which the
# builder takes (the control).
mkdir -p "$WORK/other"
case $other in x86) other_bytes='\x4c\x01' ;; x64) other_bytes='\x64\x86' ;; esac
for f in Setup.exe unpack.dll codec.dll music.dll Uninstall.exe; do
  cp "$BIN/$f" "$WORK/other/$f"
  offset=$(od -An -tu4 -j60 -N4 "$BIN/$f" | tr -d ' ')
  printf "$other_bytes" | dd of="$WORK/other/$f" bs=1 seek=$((offset + 4)) conv=notrunc status=none
done
refused() {  # what file args...: the build must fail naming the file
  local what=$1 file=$2 rc=0
  shift 2
  rm -f "$WORK/refused.exe"
  "$NATIVE/setup-build" "$WORK/product/setup.toml" -o "$WORK/refused.exe" --arch "$other" "$@" \
    >"$WORK/refused.log" 2>&1 || rc=$?
  expect_eq "$what: exit status" 1 "$rc"
  grep -qF "$file" "$WORK/refused.log" || fail "$what: the file is not named: $(cat "$WORK/refused.log")"
  [ ! -e "$WORK/refused.exe" ] || fail "$what: a setup was written"
}
refused "--stub of $arch" "$BIN/Setup.exe" --stub "$BIN/Setup.exe" --helpers "$WORK/other" \
  --uninstaller "$WORK/other/Uninstall.exe"
refused "--helpers of $arch" "$BIN/unpack.dll" --stub "$WORK/other/Setup.exe" --helpers "$BIN" \
  --uninstaller "$WORK/other/Uninstall.exe"
refused "--uninstaller of $arch" "$BIN/Uninstall.exe" --stub "$WORK/other/Setup.exe" --helpers "$WORK/other" \
  --uninstaller "$BIN/Uninstall.exe"
"$NATIVE/setup-build" "$WORK/product/setup.toml" -o "$WORK/other.exe" --arch "$other" --stub "$WORK/other/Setup.exe" \
  --helpers "$WORK/other" >"$WORK/other.log" 2>&1 || fail "the $other runtime refused: $(cat "$WORK/other.log")"

# ---- installed and uninstalled ----
prefix=$WORK/prefix
fresh_prefix "$BIN/../wine/win7" "$prefix"
run_in() {  # program args... -> the exit code in $rc
  rc=0
  ANZ_WINEPREFIX=$prefix timeout 120 "$SCRIPTS/wine-run" "$@" >/dev/null 2>>"$WORK/wine.log" || rc=$?
}
settle() {  # pattern: waits for the programs to end, then writes the registry files
  for _ in $(seq 600); do prefix_runs "$prefix" "$1" || break; sleep 0.1; done
  prefix_runs "$prefix" "$1" && fail "$1 still runs after a minute"
  WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
# A key of HKLM and the keys below it as system.reg holds them, lower case,
# one a line.
hklm_keys() {  # subkey (backslashes)
  python3 - "$prefix/system.reg" "$1" <<'PY'
import re, sys
want = "[" + sys.argv[2].lower().replace("\\", "\\\\")
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    key = re.sub(r"\]\s+\d+$", "]", line.strip()).lower()
    if key == want + "]" or key.startswith(want + "\\\\"):
        print(key)
PY
}

# A parameter keeps Setup.exe from relaunching itself elevated.
run_in "$setup" x
settle 'arch-setup'
expect_eq "exit code of the install" 0 "$rc"
folder="$prefix/drive_c/$program_files/E2E Arch"
[ -f "$folder/arch.txt" ] || fail "arch.txt is not in C:\\$program_files\\E2E Arch"
[ ! -e "$prefix/drive_c/$not_program_files/E2E Arch" ] || fail "the $arch setup wrote into C:\\$not_program_files"
[ -f "$prefix/drive_c/windows/$system/anzarch.dat" ] || fail "anzarch.dat is not in the Windows folder's $system"
[ ! -e "$prefix/drive_c/windows/$not_system/anzarch.dat" ] || fail "the $arch setup wrote into $not_system"
uninstaller="$folder/Uninstall E2E Arch.exe"
[ -f "$uninstaller" ] || fail "no uninstall program in the install folder"
expect_eq "the installed uninstall program's machine type" "$machine" "$(pe_machine "$uninstaller")"
cmp -s "$uninstaller" "$BIN/Uninstall.exe" || fail "the installed uninstall program is not the $arch Uninstall.exe"

[ -n "$(hklm_keys "$software\\E2E Arch")" ] || fail "no key HKLM\\$software\\E2E Arch"
expect_eq "the product's key in HKLM\\$not_software" "" "$(hklm_keys "$not_software\\E2E Arch")"
guid=$("$NATIVE/setup-inspect" list "$setup" | sed -n 's/.*guid \([0-9A-F-]*\)$/\1/p')
[ -n "$guid" ] || fail "no product GUID in the listing"
uninstall_keys=$(ANZ_HKLM_SOFTWARE=$software python3 "$HERE/regsnap.py" uninstall-keys "$prefix")
grep -qixF "$guid" <<<"$uninstall_keys" || fail "no Uninstall key $guid below HKLM\\$software: [$uninstall_keys]"
wrong_uninstall=$(ANZ_HKLM_SOFTWARE=$not_software python3 "$HERE/regsnap.py" uninstall-keys "$prefix" |
  grep -ixF "$guid" || true)
expect_eq "an Uninstall key of the $arch setup below HKLM\\$not_software" "" "$wrong_uninstall"
install_dir=$(ANZ_HKLM_SOFTWARE=$software python3 "$HERE/regsnap.py" uninstall "$prefix" "Install Dir" || true)
expect_eq "the registered install folder" "C:\\$program_files\\E2E Arch" "$install_dir"

quiet=$(ANZ_HKLM_SOFTWARE=$software python3 "$HERE/regsnap.py" uninstall "$prefix" QuietUninstallString || true)
expect_eq "the registered silent command" "\"C:\\$program_files\\E2E Arch\\Uninstall E2E Arch.exe\" /S" "$quiet"
run_in "$uninstaller" /S
settle 'Uninstall E2E Arch|~anzun'
expect_eq "exit code of the silent uninstall" 0 "$rc"
[ ! -e "$folder" ] || fail "the install folder is left: $(ls -A "$folder" | tr '\n' ' ')"
[ ! -e "$prefix/drive_c/windows/$system/anzarch.dat" ] || fail "anzarch.dat is left in $system"
expect_eq "the product's key after the uninstall" "" "$(hklm_keys "$software\\E2E Arch")"
uninstall_keys=$(ANZ_HKLM_SOFTWARE=$software python3 "$HERE/regsnap.py" uninstall-keys "$prefix")
grep -qixF "$guid" <<<"$uninstall_keys" && fail "the Uninstall key $guid is left below HKLM\\$software"
finish
