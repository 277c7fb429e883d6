#!/usr/bin/env bash
# A setup for the current user only ([build] scope = "user"), under Wine
# (Windows 7), started the way a user without administrator rights starts
# it: without arguments.
#  1. No second setup process (no elevation relaunch); nothing new under
#     HKEY_LOCAL_MACHINE or in C:\Program Files; the product in
#     %LOCALAPPDATA%\Programs (what %PROGRAMFILES% means for the user); its
#     Uninstall key, its Run value and its registry item under
#     HKEY_CURRENT_USER; its shortcuts in the user's profile.
#  2. Its uninstaller, started without arguments: not elevated (no "-1"
#     child), and everything above is gone again.
#  3. setup-build refuses a user-scope package with an HKEY_LOCAL_MACHINE
#     item, saying why; Setup.exe refuses a scope the package does not offer
#     (/CURRENTUSER on a machine-only setup) with exit code 2 before anything
#     is installed, on the same path that refuses a per-user package from
#     elsewhere holding what needs the machine.
#  4. "either": /CURRENTUSER installs for the user (the log says "scope:
#     user"), no switch for the
#     machine (under HKEY_LOCAL_MACHINE, through the elevation relaunch).
#   user_scope.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/home" "$WORK/src"
trap 'for p in "$WORK"/p*; do
        if [ -d "$p" ]; then WINEPREFIX=$p /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; fi
      done' EXIT
export HOME=$WORK/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"

GUID=6E1D4C3B-2A1F-4E3D-9C2B-2A1928374655
PRODUCT=我的应用
cp "$BIN/anz_exit_now.exe" "$WORK/src/app.exe"
echo "data" >"$WORK/src/data.txt"
manifest() {  # scope extra-registry-root -> setup.toml
  cat <<TOML
[product]
name = "$PRODUCT"
version = "2.0"
guid = "$GUID"

[page.install_folder]
default = '%PROGRAMFILES%\\%产品名称%'

[page.tasks]
desktop_shortcut = true

[build]
scope = "$1"

[uninstaller]
enabled = true
name = '卸载 %产品名称%'
folder = '操作系统\\默认安装文件夹'
shortcut = '开始菜单\\%产品名称%'

[[files]]
source = "src/app.exe"
dest = '操作系统\\默认安装文件夹'
flags = ["overwrite", "run_key"]

[[files]]
source = "src/data.txt"
dest = '操作系统\\默认安装文件夹\\数据'

[[registry]]
key = '$2\\Software\\AnzUserScope'
name = "Folder"
data = "%安装路径%"

[[shortcuts]]
location = "桌面"
name = "$PRODUCT"
target = "src/app.exe"
TOML
}
build() {  # name scope root
  manifest "$2" "$3" >"$WORK/$1.toml"
  # "setup" in the name: the process trace picks setups by it.
  "$NATIVE/setup-build" "$WORK/$1.toml" -o "$WORK/$1-setup.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
    >"$WORK/$1.log" 2>&1
}
build user user HKEY_CURRENT_USER || { cat "$WORK/user.log"; fail "setup-build"; finish; }

P=$WORK/p1
fresh_prefix "$BIN/../wine/win7" "$P"
settle() {
  WINEPREFIX=$P /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$P /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
# Wine itself rewrites a display driver's date at each start: left out.
machine_keys() {
  settle
  snapshot | grep '^system\.reg ' | grep -v 'CurrentControlSet\\\\Control\\\\Class\\\\' | sort
}
# The whole registry, kept in a file: "grep -q" on the pipe would end the
# reader early and fail the pipeline.
snapshot() { python3 "$HERE/regsnap.py" snapshot "$P" >"$WORK/snapshot"; cat "$WORK/snapshot"; }
program_files() { (cd "$P/drive_c" && find "Program Files" "Program Files (x86)" 2>/dev/null | sort); }
USERDIR=$P/drive_c/users/$(id -un)
LOCALAPP=$(cd "$USERDIR" && find . -maxdepth 3 -type d -iname 'Local' -path '*Application Data*' -o -maxdepth 3 -type d -iname 'Local' -path '*AppData*' | head -1)
FOLDER="$USERDIR/${LOCALAPP#./}/Programs/$PRODUCT"

# ---- 1. install, started without arguments ------------------------------------------
echo "$(date +%T) install for the user"
machine_keys >"$WORK/hklm-before"
program_files >"$WORK/pf-before"
run_traced "$P" "$WORK/trace-plain" "$WORK/user-setup.exe"
expect_eq "no second setup process for a per-user setup" "" "$(started_processes "$WORK/trace-plain")"
[ -f "$FOLDER/app.exe" ] || fail "not installed in the user's programs folder [$FOLDER]: $(find "$USERDIR" -name app.exe)"
[ -f "$FOLDER/数据/data.txt" ] || fail "the data file is missing"
machine_keys >"$WORK/hklm-after"
expect_eq "nothing new under HKEY_LOCAL_MACHINE" "" "$(comm -13 "$WORK/hklm-before" "$WORK/hklm-after")"
expect_eq "nothing new in Program Files" "" "$(comm -13 "$WORK/pf-before" <(program_files))"
python3 "$HERE/regsnap.py" uninstall-keys "$P" user.reg | grep -xF "$GUID" >/dev/null || fail "no Uninstall key under HKEY_CURRENT_USER"
expect_eq "UninstallString" "\"C:\\users\\$(id -un)\\$(tr / '\\' <<<"${LOCALAPP#./}")\\Programs\\$PRODUCT\\卸载 $PRODUCT.exe\"" \
  "$(python3 "$HERE/regsnap.py" uninstall "$P" UninstallString user.reg | tr / '\\')"
snapshot | grep -i '^user\.reg \[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\]' |
  grep -i '"app.exe"=' >/dev/null ||
  fail "no Run value under HKEY_CURRENT_USER"
snapshot | grep -i '^user\.reg \[Software\\\\AnzUserScope\] ' | grep '"Folder"=' >/dev/null ||
  fail "the registry item is missing"
[ -n "$(find "$USERDIR" -name "$PRODUCT.lnk" -path '*Desktop*')" ] || fail "no desktop shortcut in the user's profile"
[ -n "$(find "$USERDIR" -name "卸载 $PRODUCT.lnk")" ] || fail "no uninstaller shortcut in the user's start menu"

# ---- 2. the uninstaller, without arguments ---------------------------------------------
echo "$(date +%T) uninstall"
ANZ_WINEPREFIX=$P WINEDEBUG=+process timeout 120 "$SCRIPTS/wine-run" "$FOLDER/卸载 $PRODUCT.exe" \
  2>"$WORK/trace-uninstall" >/dev/null &
uninstaller=$!
driver() { ANZ_WINEPREFIX=$P "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" "$@" 2>/dev/null; }
answer_when() {  # text-in-the-message button
  local _
  for _ in $(seq 120); do
    if driver dump "$PRODUCT" | grep "$1" >/dev/null; then driver answer "$PRODUCT" "$2" >/dev/null && return 0; fi
    sleep 0.5
  done
  return 1
}
# The question, then the closing message: both named after the product.
answer_when '确定要完全移除' yes || fail "the uninstaller's question did not come"
answer_when '已经从您的计算机中移除' ok || fail "the uninstaller's closing message did not come"
wait "$uninstaller" || true
for _ in $(seq 300); do prefix_runs "$P" '~anzun' || break; sleep 0.1; done
grep -o 'CreateProcessInternalW app .* cmdline L".*"' "$WORK/trace-uninstall" | grep ' -1\\"\?"$\| -1"$' >/dev/null &&
  fail "the uninstaller relaunched itself elevated"
[ -e "$FOLDER" ] && fail "the product folder is still there: $(find "$FOLDER")"
settle
python3 "$HERE/regsnap.py" uninstall-keys "$P" user.reg | grep -xF "$GUID" >/dev/null && fail "the Uninstall key is still there"
snapshot | grep -i 'AnzUserScope\]' >/dev/null && fail "the registry item's key is still there"
snapshot | grep -i 'CurrentVersion\\\\Run\]' | grep -i '"app.exe"=' >/dev/null &&
  fail "the Run value is still there"
[ -n "$(find "$USERDIR" -name "*$PRODUCT*.lnk")" ] && fail "a shortcut is still there"
# (Only the uninstaller's own copy waits for the restart, as every
# uninstall leaves it: in the temporary folder, or, elevated as every run
# under Wine, in the administrators' folder.)
expect_eq "still nothing new under HKEY_LOCAL_MACHINE" "" \
  "$(comm -13 "$WORK/hklm-before" <(machine_keys) | grep -v -i 'PendingFileRenameOperations.*temp\\\\\(Anzhuang\\\\\)\?~anzun' || true)"

# ---- 3. a per-user package holding an HKEY_LOCAL_MACHINE item --------------------------
echo "$(date +%T) refused package"
build bad machine HKEY_LOCAL_MACHINE || { cat "$WORK/bad.log"; fail "setup-build of the machine package"; }
if build badcheck user HKEY_LOCAL_MACHINE; then fail "setup-build accepted HKEY_LOCAL_MACHINE in user scope"; fi
grep -q 'administrator rights' "$WORK/badcheck.log" || fail "setup-build: no clear message: $(cat "$WORK/badcheck.log")"
grep -q 'HKEY_LOCAL_MACHINE\\Software\\AnzUserScope' "$WORK/badcheck.log" || fail "setup-build: the item is not named"
rc=0
ANZ_WINEPREFIX=$P timeout 120 "$SCRIPTS/wine-run" "$WORK/bad-setup.exe" /S /CURRENTUSER '/LOG=C:\bad.txt' >/dev/null 2>&1 || rc=$?
expect_eq "/CURRENTUSER on a machine-only setup: exit code 2" 2 "$rc"
grep -q '/CURRENTUSER: this setup installs for all users only' "$P/drive_c/bad.txt" || fail "the refusal is not logged"
[ -e "$P/drive_c/$E2E_PROGRAM_FILES/$PRODUCT" ] && fail "the refused run installed something"

# ---- 4. either: /CURRENTUSER for the user, nothing for the machine ---------------------
echo "$(date +%T) either"
build either either HKEY_CURRENT_USER || { cat "$WORK/either.log"; fail "setup-build either"; finish; }
run_traced "$P" "$WORK/trace-either" "$WORK/either-setup.exe" /S /CURRENTUSER '/LOG=C:\either.txt'
grep -q ' scope: user' "$P/drive_c/either.txt" || fail "the log does not say scope: user"
expect_eq "either /CURRENTUSER: no second setup process" "" "$(started_processes "$WORK/trace-either")"
[ -f "$FOLDER/app.exe" ] || fail "either /CURRENTUSER: not in the user's programs folder"
run_traced "$P" "$WORK/trace-either-m" "$WORK/either-setup.exe" /S
[ -n "$(started_processes "$WORK/trace-either-m")" ] || fail "either without a switch: no elevation relaunch"
[ -f "$P/drive_c/$E2E_PROGRAM_FILES/$PRODUCT/app.exe" ] || fail "either without a switch: not in Program Files"
settle
python3 "$HERE/regsnap.py" uninstall-keys "$P" | grep -xF "$GUID" >/dev/null || fail "either without a switch: not under HKEY_LOCAL_MACHINE"

finish
