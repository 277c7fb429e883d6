#!/usr/bin/env bash
# Unattended deployment under Wine (Windows 7, a display present so that a
# window would be seen): the example product with all ten wizard pages, a
# language choice, a background picture, a closing message and a readme end
# action, installed and removed the way a deployment tool does it.
#  1. "/S /LOG=": started without "-1" (the elevation relaunch passes the
#     switches on), no window at all, the defaults installed, exit 0; the log
#     names every file and registry value that landed, as the disk and the
#     uninstall data show them, and the exit code; the Uninstall key holds
#     what package managers read.
#  2. "/S /NORESTART" while an installed file is held open: the file waits
#     for the next start, exit 3010.
#  3. Uninstall.exe "/S /LOG=": everything removed (the Uninstall key whole)
#     and logged.
#  4. "/P /D=C:\Some Folder\子目录": only the wizard window (its progress
#     page), the files in that folder.
#  5. A bad "/D=": exit 2, a log line, nothing installed.
#  6. A damaged setup started without arguments: the first process ends
#     with the error code of the child it waited for (2).
#   deploy.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
source "$HERE/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/home"
trap 'for p in "$WORK"/p*; do
        if [ -d "$p" ]; then WINEPREFIX=$p /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; fi
      done' EXIT
export HOME=$WORK/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"

# The example product with every page (the readme page added).
rm -rf "$WORK/demo" && cp -r "$ROOT/examples/demo" "$WORK/demo"
python3 - "$WORK/demo/setup.toml" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
text = re.sub(r'^pages = \[.*?\]\n', 'pages = ["welcome", "agreement", "readme", "start_menu", "components", '
              '"install_folder", "tasks", "ready", "progress", "finish"]\n', text, flags=re.S | re.M)
text = text.replace('[page.agreement]', '[page.readme]\ndocument = "readme.txt"\n\n[page.agreement]')
open(sys.argv[1], 'w', encoding='utf-8').write(text)
PY
SETUP=$WORK/deploy-setup.exe
"$NATIVE/setup-build" "$WORK/demo/setup.toml" -o "$SETUP" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }
PRODUCT=安装演示
TITLE="“${PRODUCT}”安装向导"

new_prefix() {  # prefix: a copy of the ready one, profile folders of its own
  fresh_prefix "$BIN/../wine/win7" "$1"
  local link
  for link in "$1"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
}
settle() {  # prefix: the server stopped, so that the registry files are written
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
# Runs a program while the driver watches for windows; $rc := its exit
# status (the low 8 bits of the Windows code), $WORK/windows-NAME := every
# window that showed.
watched() {  # name prefix program args...
  local name=$1 prefix=$2 stop=$WORK/stop-$1
  shift 2
  rm -f "$stop" "$stop.ready"
  ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" watch "Z:$(tr / '\\' <<<"$stop")" \
    >"$WORK/windows-$name" 2>/dev/null &
  local watcher=$!
  for _ in $(seq 300); do [ -f "$stop.ready" ] && break; sleep 0.1; done
  [ -f "$stop.ready" ] || fail "$name: the window watcher did not start"
  rc=0
  ANZ_WINEPREFIX=$prefix timeout 240 "$SCRIPTS/wine-run" "$@" >/dev/null 2>>"$WORK/wine.log" || rc=$?
  # Whatever the run left behind (an end action's program) has a moment to show.
  sleep 2
  touch "$stop"
  wait "$watcher" 2>/dev/null || true
}
# The windows of a run, less the console of the product's own component
# program (a batch file the author configured, which the setup starts and
# waits for, as it does in every mode).
setup_windows() {  # name
  grep -v -P '^conhost\.exe\tWineConsoleClass\t.*\\redist\\runtime\.bat$' "$WORK/windows-$1" || true
}
registered() { python3 "$HERE/regsnap.py" uninstall "$1" "$2"; }
log_lines() {  # log-file prefix-text -> the rest of each line that has it, one a line
  sed -e 's/\r$//' "$1" | sed -n "s/^[0-9-]* [0-9:.]* $2//p"
}
winpath_of() {  # prefix unix-path -> C:\...
  local rel=${2#"$1/drive_c/"}
  echo "C:\\$(tr / '\\' <<<"$rel")"
}

# ---- 1. /S with a log ---------------------------------------------------------
echo "$(date +%T) silent"
P=$WORK/p1
new_prefix "$P"
watched silent "$P" "$SETUP" /S '/LOG=C:\deploy log.txt'
expect_eq "/S: exit code" 0 "$rc"
expect_eq "/S: windows that showed" "" "$(setup_windows silent)"
settle "$P"
folder="$P/drive_c/$E2E_PROGRAM_FILES/$PRODUCT"
LOG="$P/drive_c/deploy log.txt"
[ -f "$LOG" ] || { fail "/S: no log"; finish; }
# Every file the setup wrote is in the log, and nothing the log calls
# written is missing from the disk or from the uninstall data.
program=$(registered "$P" UninstallString | tr -d '"')
data="${program%.exe}.log"
datafile="$P/drive_c/$(tr '\\' / <<<"${data#C:\\}")"
"$NATIVE/setup-inspect" uninstall-log "$datafile" --json >"$WORK/uninstall-data.json" ||
  fail "/S: the uninstall data cannot be read"
python3 - "$WORK/uninstall-data.json" "$LOG" "$P/drive_c" >"$WORK/compare" <<'PY' || fail "/S: log and disk differ: $(cat "$WORK/compare")"
import json, os, re, sys
data = json.load(open(sys.argv[1], encoding='utf-8'))
log = open(sys.argv[2], encoding='utf-8').read().splitlines()
root = sys.argv[3]
def disk(p):
    return os.path.join(root, p[3:].replace('\\', '/'))
written = [l.split(' file written: ', 1)[1] for l in log if ' file written: ' in l]
recorded = {e['path'] for e in data['files'] if e['kind'] == 'file'}
problems = []
for f in written:
    if not os.path.isfile(disk(f)): problems.append('logged, not on disk: ' + f)
for f in recorded:
    if f.lower().endswith(('.lnk', '.url')):
        if not any(' shortcut: ' + f in l for l in log): problems.append('shortcut not logged: ' + f)
    elif f not in written: problems.append('recorded, not logged: ' + f)
values = {l.split(' registry value: ', 1)[1] for l in log if ' registry value: ' in l}
for r in data['registry']:
    if r['value']:
        wanted = r['key'] + ' [' + r['value'] + ']'
        if wanted not in values: problems.append('registry value not logged: ' + wanted)
if not written: problems.append('no file logged')
if not values: problems.append('no registry value logged')
print('\n'.join(problems))
sys.exit(1 if problems else 0)
PY
expect_eq "/S: the log's last line" "exit code 0" "$(log_lines "$LOG" '' | tail -1)"
grep -q ' uninstall registered: HKEY_LOCAL_MACHINE' "$LOG" || fail "/S: the uninstall registration is not logged"
grep -q ' program .*runtime\.bat ended, exit code 0$' <(sed 's/\r$//' "$LOG") || fail "/S: the component's exit code is not logged"
# The defaults: the shortcuts the tasks page offers checked, the readme
# and closing message not acted on.
[ -n "$(find "$P/drive_c/users" -name "$PRODUCT.lnk" -path '*Desktop*')" ] || fail "/S: the default desktop shortcut is missing"
expect_eq "/S: the readme end action did not run (nothing was opened)" "" \
  "$(grep -h 'readme.txt' "$WORK/windows-silent" || true)"
expect_eq "/S: language (the first one offered)" "中文简体" "$(log_lines "$LOG" 'package opened: ' | sed 's/.*language //')"
# What software management reads from the Uninstall key.
expect_eq "DisplayVersion" "1.0" "$(registered "$P" DisplayVersion)"
expect_eq "Publisher" "Anzhuang" "$(registered "$P" Publisher)"
expect_eq "InstallLocation" "C:\\$E2E_PROGRAM_FILES\\$PRODUCT" "$(registered "$P" InstallLocation)"
expect_eq "NoModify" 1 "$(registered "$P" NoModify)"
expect_eq "NoRepair" 1 "$(registered "$P" NoRepair)"
size=$(registered "$P" EstimatedSize)
[ "${size:-0}" -gt 0 ] || fail "EstimatedSize: [$size]"
expect_eq "QuietUninstallString unchanged" "\"$program\" /S" "$(registered "$P" QuietUninstallString)"
# The product code of `setup-inspect manifest` is the key's name.
"$NATIVE/setup-inspect" manifest "$SETUP" >"$WORK/manifest.yaml" || fail "setup-inspect manifest"
code=$(sed -n 's/^ProductCode: "\(.*\)"$/\1/p' "$WORK/manifest.yaml")
python3 "$HERE/regsnap.py" uninstall-keys "$P" | grep -qxF "$code" || fail "manifest: no Uninstall key named [$code]"

# ---- 2. a busy file with /S /NORESTART ------------------------------------------
echo "$(date +%T) busy file"
held="C:\\$E2E_PROGRAM_FILES\\安装演示\\app\\demo.bat"
ANZ_WINEPREFIX=$P timeout 150 "$SCRIPTS/wine-run" "$BIN/anz_hold_open.exe" "$held" 'C:\held.txt' 'C:\release.txt' \
  >/dev/null 2>&1 &
holder=$!
for _ in $(seq 300); do [ -f "$P/drive_c/held.txt" ] && break; sleep 0.1; done
[ -f "$P/drive_c/held.txt" ] || fail "the file was not held open"
watched busy "$P" "$SETUP" /S /NORESTART '/LOG=C:\busy.txt'
expect_eq "busy file: exit code 3010 (as the shell sees it)" $((3010 % 256)) "$rc"
expect_eq "busy file: windows that showed" "" "$(setup_windows busy)"
grep -q "file scheduled for the next start (in use): $(sed 's/\\/\\\\/g' <<<"$held")" "$P/drive_c/busy.txt" ||
  fail "busy file: not logged as scheduled"
expect_eq "busy file: the log's last line" "exit code 3010" "$(log_lines "$P/drive_c/busy.txt" '' | tail -1)"
touch "$P/drive_c/release.txt"
wait "$holder" 2>/dev/null || true
settle "$P"
python3 "$HERE/regsnap.py" pending "$P" | grep -q 'demo\.bat$' || fail "busy file: no replacement waits for the restart"

# ---- 3. the uninstaller, /S /LOG ---------------------------------------------------
echo "$(date +%T) uninstall"
watched uninstall "$P" "${datafile%.log}.exe" /S '/LOG=C:\uninstall log.txt'
expect_eq "uninstall: exit code" 0 "$rc"
expect_eq "uninstall: windows that showed" "" "$(cat "$WORK/windows-uninstall")"
for _ in $(seq 300); do prefix_runs "$P" '~anzun' || break; sleep 0.1; done
settle "$P"
ULOG="$P/drive_c/uninstall log.txt"
[ -f "$ULOG" ] || fail "uninstall: no log"
[ -e "$folder/readme.txt" ] && fail "uninstall: readme.txt is still there"
grep -qF " removed: C:\\$E2E_PROGRAM_FILES\\$PRODUCT\\readme.txt" "$ULOG" || fail "uninstall: the removal of readme.txt is not logged"
python3 "$HERE/regsnap.py" uninstall-keys "$P" | grep -qxF "$code" && fail "uninstall: the Uninstall key is still there"
expect_eq "uninstall: the log's last line" "exit code 0" "$(log_lines "$ULOG" '' | tail -1)"

# ---- 4. /P into a folder with blanks and Chinese --------------------------------------
echo "$(date +%T) passive"
P=$WORK/p4
new_prefix "$P"
watched passive "$P" "$SETUP" /P '/D=C:\Some Folder\子目录'
expect_eq "/P: exit code" 0 "$rc"
expect_eq "/P: the only window is the wizard's" "Setup.exe|$TITLE" \
  "$(setup_windows passive | awk -F'\t' '{ print ($1 ~ /setup/ ? "Setup.exe" : $1) "|" $3 }' | sort -u | tr '\n' ' ' | sed 's/ $//')"
[ -f "$P/drive_c/Some Folder/子目录/readme.txt" ] || fail "/P /D=: readme.txt is not in the folder given"
[ -e "$P/drive_c/$E2E_PROGRAM_FILES/$PRODUCT" ] && fail "/P /D=: the default folder was used as well"

# ---- 5. a bad /D= -----------------------------------------------------------------------
echo "$(date +%T) bad folder"
P=$WORK/p5
new_prefix "$P"
before=$(cd "$P/drive_c" && find . | sort)
watched badfolder "$P" "$SETUP" /S '/LOG=C:\bad.txt' '/D=relative\folder'
expect_eq "bad /D=: exit code" 2 "$rc"
expect_eq "bad /D=: windows that showed" "" "$(cat "$WORK/windows-badfolder")"
grep -q ' error: /D=relative\\folder: ' "$P/drive_c/bad.txt" || fail "bad /D=: no log line naming it"
expect_eq "bad /D=: what changed on the disk" "./bad.txt" \
  "$(comm -13 <(echo "$before") <(cd "$P/drive_c" && find . | sort) | grep -v -e '^./users/[^/]*/Temp' -e '^./windows' || true)"

# ---- 6. a damaged setup started without arguments ------------------------------------------
echo "$(date +%T) damaged"
damaged=$WORK/damaged-setup.exe
head -c $(($(stat -c %s "$SETUP") - 40)) "$SETUP" >"$damaged"
ANZ_WINEPREFIX=$P timeout 120 "$SCRIPTS/wine-run" "$damaged" >/dev/null 2>>"$WORK/wine.log" &
run=$!
# The child shows its error (nobody asked for /S): answer it.
answered=0
for _ in $(seq 600); do
  if ANZ_WINEPREFIX=$P "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" answer "" ok >/dev/null 2>&1; then
    answered=1
    break
  fi
  kill -0 "$run" 2>/dev/null || break
  sleep 0.2
done
rc=0
wait "$run" || rc=$?
expect_eq "damaged, no arguments: the error was shown" 1 "$answered"
expect_eq "damaged, no arguments: exit code of the first process" 2 "$rc"

finish
