#!/usr/bin/env bash
# One run of a product at a time, under Wine (Windows 7): while another run
# holds the product's lock (a helper program takes it, as a running setup or
# uninstaller does),
#  1. the setup started with "/S /LOG=" and without "-1" (so through the
#     elevation relaunch, whose child finds the lock) ends with 1618 (82 as
#     the shell sees it), shows no window, logs why, installs nothing;
#  2. started without arguments, it shows one message naming the product
#     and ends with 1618 once it is answered;
#  3. the uninstaller of the installed product ends with 1618 and removes
#     nothing;
#  4. a per-user product ([build] scope = "user") locks in the user's own
#     session (Local\): its setup and its uninstaller end with 1618 while
#     that name is held, and a squatter on the name every session shares
#     (Global\, which any user can create) stops neither.
# A machine-scope run locks in a private namespace only administrators can
# open; Wine 8 has none, so there it falls back to Global\ and logs so.
# Without the lock the same commands install and uninstall (exit 0): the
# relaunching parents do not lock their own children out.
# The logs on the way: each begins with the header (setup version and path,
# command line, Windows and elevation; then product, scope, install folder),
# a line is in the file while the run still waits, and "/LOG" without a name
# writes "%TEMP%\<product> Setup Log <date> #NNN.txt", a new number per run.
#   one_run.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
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

GUID=5D0C3B2A-1F0E-4D3C-8B2A-190817263544
PRODUCT=一次一个
echo "one file" >"$WORK/src/one.txt"
cat >"$WORK/setup.toml" <<TOML
pages = ["welcome", "install_folder", "progress", "finish"]

[product]
name = "$PRODUCT"
version = "1.0"
guid = "$GUID"

[page.install_folder]
default = 'C:\\anz-one\\%产品名称%'

[uninstaller]
enabled = true
name = '卸载 %产品名称%'
folder = '操作系统\\默认安装文件夹'

[[files]]
source = "src/one.txt"
dest = '操作系统\\默认安装文件夹'
TOML
SETUP=$WORK/one-setup.exe
"$NATIVE/setup-build" "$WORK/setup.toml" -o "$SETUP" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }

P=$WORK/p1
fresh_prefix "$BIN/../wine/win7" "$P"
FOLDER="$P/drive_c/anz-one/$PRODUCT"
settle() {
  WINEPREFIX=$P /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$P /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
uninstall_keys() { settle; python3 "$HERE/regsnap.py" uninstall-keys "$P"; }
holder=
hold_lock() {  # [lock name; the machine-scope product's under Wine by default]
  rm -f "$P/drive_c/held.txt" "$P/drive_c/release.txt"
  ANZ_WINEPREFIX=$P timeout 200 "$SCRIPTS/wine-run" "$BIN/anz_hold_lock.exe" "${1:-Global\\Anzhuang.Run.$GUID}" \
    'C:\held.txt' 'C:\release.txt' >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 300); do [ -f "$P/drive_c/held.txt" ] && break; sleep 0.1; done
  [ -f "$P/drive_c/held.txt" ] || fail "the helper did not take the lock"
}
release_lock() {
  touch "$P/drive_c/release.txt"
  wait "$holder" 2>/dev/null || true
}
run() {  # program args... -> $rc
  rc=0
  ANZ_WINEPREFIX=$P timeout 200 "$SCRIPTS/wine-run" "$@" >/dev/null 2>>"$WORK/wine.log" || rc=$?
}

# ---- 1. /S while the lock is held ----------------------------------------------
echo "$(date +%T) silent second run"
hold_lock
run "$SETUP" /S '/LOG=C:\second.txt'
expect_eq "/S second run: exit code 1618 (low 8 bits)" $((1618 % 256)) "$rc"
[ -e "$FOLDER" ] && fail "/S second run: the install folder was made"
LOG=$P/drive_c/second.txt
grep -q "another run of this product holds Global\\\\Anzhuang.Run.$GUID" "$LOG" ||
  fail "/S second run: the reason is not logged"
grep -q "the administrators' namespace for the run lock cannot be had" "$LOG" ||
  fail "/S second run: the fallback to the name every session shares is not logged"
expect_eq "/S second run: the log's last line (the child's full code)" "exit code 1618" \
  "$(sed -e 's/\r$//' "$LOG" | tail -1 | sed 's/^[0-9-]* [0-9:.]* //')"
body() { sed -e 's/\r$//' -e 's/^[0-9-]* [0-9:.]* //' "$1"; }
# The header, in order, before anything else.
body "$LOG" | head -3 >"$WORK/header"
grep -qxP 'Setup \d+\.\d+\.\d+: [A-Z]:\\.*\\one-setup\.exe' <(sed -n 1p "$WORK/header") ||
  fail "log header: the setup's version and path: $(sed -n 1p "$WORK/header")"
grep -qxP 'command line: .*one-setup\.exe"? +-1 /S "?/LOG=C:\\second\.txt"?' <(sed -n 2p "$WORK/header") ||
  fail "log header: the command line: $(sed -n 2p "$WORK/header")"
grep -qxP 'Windows 6\.1\.\d+( .*)?, (not )?elevated' <(sed -n 3p "$WORK/header") ||
  fail "log header: Windows and elevation: $(sed -n 3p "$WORK/header")"

# ---- 2. a plain start while the lock is held: one message, then 1618 -------------
echo "$(date +%T) interactive second run"
rc=0
ANZ_WINEPREFIX=$P timeout 200 "$SCRIPTS/wine-run" "$SETUP" '/LOG=C:\waiting.txt' >/dev/null 2>>"$WORK/wine.log" &
setup_pid=$!
if ANZ_WINEPREFIX=$P "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" wait "$PRODUCT" 60 >/dev/null 2>&1; then
  ANZ_WINEPREFIX=$P "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" dump "$PRODUCT" >"$WORK/message.txt" 2>&1 || true
  grep -q "“${PRODUCT}”的另一个安装或卸载正在进行" "$WORK/message.txt" ||
    fail "interactive second run: the message does not name the product: $(cat "$WORK/message.txt")"
  # The run still waits for the answer: what it logged is in the file already.
  grep -q "another run of this product holds" "$P/drive_c/waiting.txt" ||
    fail "a waiting run's log does not hold its lines yet"
  ANZ_WINEPREFIX=$P "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" answer "$PRODUCT" ok >/dev/null 2>&1 ||
    fail "interactive second run: the message could not be answered"
else
  fail "interactive second run: no message titled $PRODUCT"
fi
wait "$setup_pid" || rc=$?
expect_eq "interactive second run: exit code 1618 (low 8 bits)" $((1618 % 256)) "$rc"
[ -e "$FOLDER" ] && fail "interactive second run: the install folder was made"
release_lock

# ---- the lock free: the same start installs -------------------------------------
echo "$(date +%T) install"
TEMPDIR=$(prefix_temp "$P")
today=$(date +%F)
first_log="$TEMPDIR/$PRODUCT Setup Log $today #001.txt"
echo "an earlier log" >"$first_log"
run "$SETUP" /S /LOG
expect_eq "/S with the lock free: exit code" 0 "$rc"
expect_eq "/LOG alone: an earlier log is kept" "an earlier log" "$(cat "$first_log")"
AUTO="$TEMPDIR/$PRODUCT Setup Log $today #002.txt"
if [ -f "$AUTO" ]; then
  expect_eq "/LOG alone: the header's first line" "Setup" "$(body "$AUTO" | head -1 | cut -d' ' -f1)"
  body "$AUTO" | grep -qxF "product: $PRODUCT 1.0, GUID $GUID" || fail "/LOG alone: no product line"
  body "$AUTO" | grep -qxF "scope: machine" || fail "/LOG alone: no scope line"
  body "$AUTO" | grep -qxF "install folder: C:\\anz-one\\$PRODUCT" || fail "/LOG alone: no install folder line"
  expect_eq "/LOG alone: the last line" "exit code 0" "$(body "$AUTO" | tail -1)"
else
  fail "/LOG alone: no log [$AUTO]: $(ls "$TEMPDIR")"
fi
[ -f "$FOLDER/one.txt" ] || fail "/S with the lock free: nothing installed"
uninstall_keys | grep -qxF "$GUID" || fail "/S with the lock free: not registered"
UNINSTALL="$FOLDER/卸载 $PRODUCT.exe"

# ---- 3. the uninstaller while the lock is held ----------------------------------
echo "$(date +%T) uninstall while held"
hold_lock
run "$UNINSTALL" /S '/LOG=C:\unsecond.txt'
expect_eq "uninstaller second run: exit code 1618 (low 8 bits)" $((1618 % 256)) "$rc"
for _ in $(seq 100); do prefix_runs "$P" '~anzun' || break; sleep 0.1; done
[ -f "$FOLDER/one.txt" ] || fail "uninstaller second run: the product file was removed"
uninstall_keys | grep -qxF "$GUID" || fail "uninstaller second run: the Uninstall key was removed"
grep -q "another run of this product holds" "$P/drive_c/unsecond.txt" || fail "uninstaller second run: not logged"
release_lock

echo "$(date +%T) uninstall"
run "$UNINSTALL" /S /LOG
expect_eq "uninstaller with the lock free: exit code" 0 "$rc"
for _ in $(seq 300); do prefix_runs "$P" '~anzun' || break; sleep 0.1; done
ULOG="$TEMPDIR/$PRODUCT Uninstall Log $today #001.txt"
[ -f "$ULOG" ] && expect_eq "uninstaller /LOG alone: the last line" "exit code 0" "$(body "$ULOG" | tail -1)" ||
  fail "uninstaller /LOG alone: no log [$ULOG]"
[ -e "$FOLDER/one.txt" ] && fail "uninstaller with the lock free: the product file is still there"
uninstall_keys | grep -qxF "$GUID" && fail "uninstaller with the lock free: the Uninstall key is still there"

# ---- 4. a per-user product: its lock is in the user's session --------------------
UGUID=7F2E5D4C-3B2A-4F1E-8D3C-3A2B1C0D9E8F
UPRODUCT=每人一次
sed -e "s/$GUID/$UGUID/" -e "s/$PRODUCT/$UPRODUCT/" -e 's/anz-one/anz-one-user/' "$WORK/setup.toml" \
  >"$WORK/user.toml"
printf '\n[build]\nscope = "user"\n' >>"$WORK/user.toml"
USETUP=$WORK/user-setup.exe
"$NATIVE/setup-build" "$WORK/user.toml" -o "$USETUP" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/user-build.log" 2>&1 || { cat "$WORK/user-build.log"; fail "setup-build (user scope)"; finish; }
UFOLDER="$P/drive_c/anz-one-user/$UPRODUCT"
UUNINSTALL="$UFOLDER/卸载 $UPRODUCT.exe"
USESSION="Local\\Anzhuang.Run.$UGUID"

echo "$(date +%T) per-user setup while its session's name is held"
hold_lock "$USESSION"
run "$USETUP" /S '/LOG=C:\usecond.txt'
expect_eq "per-user second run: exit code 1618 (low 8 bits)" $((1618 % 256)) "$rc"
[ -e "$UFOLDER" ] && fail "per-user second run: the install folder was made"
grep -q "another run of this product holds Local\\\\Anzhuang.Run.$UGUID" "$P/drive_c/usecond.txt" ||
  fail "per-user second run: the reason is not logged"
release_lock

echo "$(date +%T) per-user setup while the name of every session is held"
hold_lock "Global\\Anzhuang.Run.$UGUID"
run "$USETUP" /S '/LOG=C:\uinstall.txt'
expect_eq "per-user setup beside a squatter on Global\\: exit code" 0 "$rc"
[ -f "$UFOLDER/one.txt" ] || fail "per-user setup beside a squatter on Global\\: nothing installed"
grep -qxF "scope: user" <(body "$P/drive_c/uinstall.txt") || fail "per-user setup: the log does not say scope: user"
release_lock

echo "$(date +%T) per-user uninstaller while its session's name is held"
hold_lock "$USESSION"
run "$UUNINSTALL" /S '/LOG=C:\uunsecond.txt'
expect_eq "per-user uninstaller second run: exit code 1618 (low 8 bits)" $((1618 % 256)) "$rc"
for _ in $(seq 100); do prefix_runs "$P" '~anzun' || break; sleep 0.1; done
[ -f "$UFOLDER/one.txt" ] || fail "per-user uninstaller second run: the product file was removed"
grep -q "another run of this product holds Local\\\\Anzhuang.Run.$UGUID" "$P/drive_c/uunsecond.txt" ||
  fail "per-user uninstaller second run: the reason is not logged"
release_lock

echo "$(date +%T) per-user uninstaller while the name of every session is held"
hold_lock "Global\\Anzhuang.Run.$UGUID"
run "$UUNINSTALL" /S
expect_eq "per-user uninstaller beside a squatter on Global\\: exit code" 0 "$rc"
for _ in $(seq 300); do prefix_runs "$P" '~anzun' || break; sleep 0.1; done
[ -e "$UFOLDER/one.txt" ] && fail "per-user uninstaller beside a squatter on Global\\: the product file is still there"
release_lock

finish
