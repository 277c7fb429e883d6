#!/usr/bin/env bash
# The example setup installed and uninstalled again under Wine (Windows 7):
#  1. silently, with "/S" on the registered command: the prefix's files
#     (program folders, profile folders) and registry (system.reg, user.reg)
#     are as before the install, apart from a file the user added, which
#     stays with its folder; a damaged data file and a second run change
#     nothing and end with exit code 2;
#  2. interactively while a product file is held open: the question and the
#     closing message are photographed and answered, the open file waits for
#     the restart (exit code 3010), the rest is gone.
#   uninstall.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
source "$HERE/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/home" "$WORK/shots"
# No program or server of the test prefixes is left behind.
trap 'for p in "$WORK"/silent "$WORK"/interactive; do
        if [ -d "$p" ]; then WINEPREFIX=$p /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; fi
      done' EXIT
# Nothing reaches the real home folder: no menu entries, profile folders of
# the prefix's own (below).
export HOME=$WORK/home
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"

# The example product without its wizard pages and with one language: it
# installs silently (the wizard and the language dialog have tests of their own).
rm -rf "$WORK/demo" && cp -r "$ROOT/examples/demo" "$WORK/demo"
python3 - "$WORK/demo/setup.toml" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
text = re.sub(r'^pages = \[.*?\]\n', '', text, flags=re.S | re.M)
# One language only: two would open the language dialog first.
text = text.replace('names = ["中文简体", "English"]', 'names = ["中文简体"]')
# The uninstaller keeps its own icon, so that the installed copy can be
# compared with Uninstall.exe byte for byte.
text = re.sub(r'^icon = .*\n', '', text, flags=re.M)
open(sys.argv[1], 'w', encoding='utf-8').write(text)
PY
"$NATIVE/setup-build" "$WORK/demo/setup.toml" -o "$WORK/demo-setup.exe" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }

# A copy of the ready prefix whose profile folders are folders of its own
# (a new prefix links Desktop, Documents... to $HOME).
new_prefix() {  # prefix
  fresh_prefix "$BIN/../wine/win7" "$1"
  local link
  for link in "$1"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
  done
}

# Waits (at most a minute) for the programs matching the pattern to end,
# then stops the prefix's server (and whatever else runs there, such as
# the viewer the setup's end action opened), which writes the registry
# files.
settle() {  # prefix [pattern]
  if [ -n "${2:-}" ]; then
    for _ in $(seq 600); do prefix_runs "$1" "$2" || break; sleep 0.1; done
    prefix_runs "$1" "$2" && fail "$2 still runs after a minute"
  fi
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}

# The uninstall program as installed and its copy in the temporary folder.
UNINSTALLERS='卸载 安装演示|~anzun'

files_of() {  # prefix -> the program and profile folders' content, without temporary files
  local folders=() folder
  # A 32-bit prefix has no "Program Files (x86)".
  for folder in "Program Files" "Program Files (x86)" ProgramData users; do
    [ ! -e "$1/drive_c/$folder" ] || folders+=("$folder")
  done
  (cd "$1/drive_c" && find "${folders[@]}" | grep -v -e '/Temp$' -e '/Temp/' | LC_ALL=C sort)
}

# The registry without the list of restart operations, which is checked on
# its own, and without Wine's own state that changes whatever runs: the
# display driver's date and the monitor's properties written at each start
# of the prefix's services, the console settings that cmd.exe writes when it
# first runs (the setup's component is a batch file), and the audio devices
# (MMDevices) and the audio driver's own key (winealsa.drv, or the PulseAudio
# or OSS one) that Wine's audio drivers write, late and on their own, once
# the setup's music has opened the sound device.
registry_of() {  # prefix
  python3 "$HERE/regsnap.py" snapshot "$1" | grep -v -e 'PendingFileRenameOperations' \
    -e '^system.reg \[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\]$' \
    -e '^system.reg \[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\' \
    -e '^system.reg \[System\\\\CurrentControlSet\\\\Enum\\\\DISPLAY\\\\' \
    -e '^system.reg \[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\MMDevices\\\\Audio\\\\' \
    -e '^user.reg \[Software\\\\Wine\\\\Drivers\\\\wine\(alsa\|pulse\|oss\)\.drv[]\]' \
    -e '^user.reg \[Console\]'
}

pending_renames() {  # prefix -> the files waiting for the restart, one a line
  python3 "$HERE/regsnap.py" pending "$1"
}

run_in() {  # prefix program args... -> the exit code in $rc
  rc=0
  ANZ_WINEPREFIX=$1 timeout 120 "$SCRIPTS/wine-run" "${@:2}" >/dev/null 2>>"$WORK/wine.log" || rc=$?
}

# Answers (Enter, after a photograph) each message box captioned with the
# product name while programs of the prefix matching the pattern run; the
# count goes to $answered.
answer_boxes() {  # prefix pattern photo-prefix [at-most]
  local box='^安装演示$' id tick=0
  answered=0
  for tick in $(seq 240); do
    id=$(xdotool search --onlyvisible --name "$box" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      answered=$((answered + 1))
      import -window root "$WORK/shots/$3-$answered.png" 2>/dev/null || true
      xdotool windowfocus --sync "$id" key Return 2>/dev/null || true
      # The next message is another window: wait until this one is gone.
      for _ in $(seq 50); do xdotool search --onlyvisible --name "$box" >/dev/null 2>&1 || break; sleep 0.2; done
    fi
    [ "$answered" -ge "${4:-99}" ] && break
    # Give the program a few seconds to start.
    [ "$tick" -gt 10 ] && ! prefix_runs "$1" "$2" && break
    sleep 0.5
  done
}

install_demo() {  # prefix
  # A parameter keeps Setup.exe from relaunching itself elevated. The setup
  # ends with the message configured as "message_after_install".
  ANZ_WINEPREFIX=$1 timeout 120 "$SCRIPTS/wine-run" "$WORK/demo-setup.exe" x >/dev/null 2>>"$WORK/wine.log" &
  answer_boxes "$1" 'demo-setup' "install-$(basename "$1")"
  settle "$1" 'demo-setup'

}

# The registered commands, as Unix paths and Windows command lines.
registered() {  # prefix name -> the value
  python3 "$HERE/regsnap.py" uninstall "$1" "$2"
}

unix_path() {  # prefix windows-path
  local p=${2#\"}
  p=${p%%\"*}
  echo "$1/drive_c/$(tr '\\' / <<<"${p#C:\\}")"
}

program_folder() { echo "$1/drive_c/$E2E_PROGRAM_FILES/安装演示"; }

echo "$(date +%T) silent run"
# ---- 1. silent ----------------------------------------------------------
prefix=$WORK/silent
new_prefix "$prefix"
# A first program starts Wine's services, which write their own keys.
run_in "$prefix" "$BIN/anz_exit_now.exe"
settle "$prefix"
files_of "$prefix" >"$WORK/files-before"
registry_of "$prefix" >"$WORK/registry-before"

install_demo "$prefix"
folder=$(program_folder "$prefix")
[ -f "$folder/readme.txt" ] && [ -f "$folder/app/demo.bat" ] || fail "the demo was not installed"
command=$(registered "$prefix" UninstallString) || fail "no Uninstall key"
quiet=$(registered "$prefix" QuietUninstallString)
expect_eq "QuietUninstallString" "$command /S" "$quiet"
program=$(unix_path "$prefix" "$command")
data=${program%.exe}.log
[ -s "$program" ] || fail "the uninstall program is empty or missing: $program"
cmp -s "$program" "$BIN/Uninstall.exe" || fail "the installed uninstall program is not Uninstall.exe"
[ -f "$data" ] || fail "no uninstall data file"
files_of "$prefix" >"$WORK/files-installed"
registry_of "$prefix" >"$WORK/registry-installed"
cmp -s "$WORK/registry-before" "$WORK/registry-installed" && fail "the install changed no registry value"

# The user's own file in the program folder.
echo "mine" >"$folder/我的笔记.txt"
cp "$program" "$WORK/uninstaller-copy.exe"

# A damaged data file: a message (here silent: exit code 2), nothing removed.
# "/s": the letter case of the switch does not matter.
cp "$data" "$WORK/data-copy"
head -c 600 "$WORK/data-copy" >"$data"
run_in "$prefix" "$program" /s
settle "$prefix" "$UNINSTALLERS"
expect_eq "exit code with a damaged data file" 2 "$rc"
files_of "$prefix" | grep -v '我的笔记' >"$WORK/files-damaged"
diff -q "$WORK/files-installed" "$WORK/files-damaged" >/dev/null || fail "a damaged data file removed something"
cp "$WORK/data-copy" "$data"

# The registered command with /S, and a log named relative to the caller's
# folder (the uninstaller itself works from the temporary folder).
mkdir -p "$WORK/caller"
pushd "$WORK/caller" >/dev/null
run_in "$prefix" "$program" /S /LOG=uninstall.log
popd >/dev/null
settle "$prefix" "$UNINSTALLERS"
expect_eq "exit code of the silent uninstall" 0 "$rc"
grep -q 'readme.txt' "$WORK/caller/uninstall.log" 2>/dev/null ||
  fail "a relative /LOG= did not write the log in the caller's folder"
[ -z "$(find "$prefix/drive_c/users" -name uninstall.log)" ] || fail "the relative /LOG= went to the temporary folder"
files_of "$prefix" >"$WORK/files-after"
registry_of "$prefix" >"$WORK/registry-after"
{ cat "$WORK/files-before"; echo "$E2E_PROGRAM_FILES/安装演示"; echo "$E2E_PROGRAM_FILES/安装演示/我的笔记.txt"; } |
  LC_ALL=C sort >"$WORK/files-expected"
if ! diff "$WORK/files-expected" "$WORK/files-after" >"$WORK/files.diff"; then
  fail "files differ from before the install (apart from the user's file): $(head -20 "$WORK/files.diff")"
fi
if ! diff "$WORK/registry-before" "$WORK/registry-after" >"$WORK/registry.diff"; then
  fail "registry differs from before the install: $(head -20 "$WORK/registry.diff")"
fi
expect_eq "the user's file" "mine" "$(cat "$folder/我的笔记.txt" 2>/dev/null)"
# The only restart operations left are the uninstaller's temporary copy and
# then the new folder of its own it ran from (a fixed name there, copied over
# whatever had it, could be prepared by another user). Elevated (as every
# run under Wine) that folder lies in the administrators' folder below the
# Windows folder, never in the user's temporary folder.
pending_renames "$prefix" >"$WORK/pending-silent"
copy_folder='C:\\windows\\temp\\Anzhuang\\~anzun[0-9A-F]+-[0-9A-F]+'
expect_eq "restart operations: the copy, then its folder" "copy folder" \
  "$(sed -E -e "s/.*${copy_folder}\\\\~anzun\.exe\$/copy/I" -e "s/.*${copy_folder}\$/folder/I" "$WORK/pending-silent" |
     tr '\n' ' ' | sed 's/ $//')"

# Twice: the program put back, the data file gone: exit code 2, no change.
cp "$WORK/uninstaller-copy.exe" "$program"
run_in "$prefix" "$program" /S
settle "$prefix" "$UNINSTALLERS"
expect_eq "exit code of a second run" 2 "$rc"
rm -f "$program"
expect_eq "files after a second run" "$(cat "$WORK/files-after")" "$(files_of "$prefix")"
expect_eq "registry after a second run" "$(cat "$WORK/registry-after")" "$(registry_of "$prefix")"

echo "$(date +%T) interactive run"
# ---- 2. interactive, with a file held open --------------------------------
prefix=$WORK/interactive
new_prefix "$prefix"
install_demo "$prefix"
folder=$(program_folder "$prefix")
program=$(unix_path "$prefix" "$(registered "$prefix" UninstallString)")
held="$folder/app/demo.bat"
ANZ_WINEPREFIX=$prefix timeout 150 "$SCRIPTS/wine-run" "$BIN/anz_hold_open.exe" \
  "C:\\$E2E_PROGRAM_FILES\\安装演示\\app\\demo.bat" 'C:\held.txt' 'C:\release.txt' >/dev/null 2>&1 &
holder=$!
for _ in $(seq 300); do [ -f "$prefix/drive_c/held.txt" ] && break; sleep 0.1; done
[ -f "$prefix/drive_c/held.txt" ] || fail "the file was not held open"

# No parameter: the run relaunches itself elevated, asks, shows its
# progress and ends with a message. Each message box (captioned with the
# product name) is photographed and answered with Enter (its default
# button: yes, then OK).
ANZ_WINEPREFIX=$prefix timeout 120 "$SCRIPTS/wine-run" "$program" >/dev/null 2>>"$WORK/wine.log" &
uninstaller=$!
answer_boxes "$prefix" "$UNINSTALLERS" uninstall 2
shots=$answered
rc=0
wait "$uninstaller" || rc=$?
expect_eq "message boxes answered (question, closing message)" 2 "$shots"
expect_eq "exit code: a restart finishes the job (3010, as the shell sees it)" $((3010 % 256)) "$rc"
for _ in $(seq 300); do prefix_runs "$prefix" "$UNINSTALLERS" || break; sleep 0.1; done
[ -f "$held" ] || fail "the file held open was removed"
[ -f "$folder/readme.txt" ] && fail "readme.txt was not removed"
[ -f "$program" ] && fail "the uninstall program was not removed"
[ -z "$(find "$prefix/drive_c/users" -name '安装演示.lnk')" ] || fail "a shortcut is left"
touch "$prefix/drive_c/release.txt"
wait "$holder" 2>/dev/null || true
settle "$prefix" 'anz_hold_open'
pending_renames "$prefix" >"$WORK/pending-interactive"
grep -q 'demo\.bat$' "$WORK/pending-interactive" || fail "the open file was not scheduled for the restart"
grep -q '安装演示$' "$WORK/pending-interactive" || fail "its folder was not scheduled for the restart"

echo "$(date +%T) the program file held open"
# ---- 3. silent, with the uninstall program itself held open ----------------
# Only the program file and the folder holding it are left, and both wait
# for the restart: the caller learns it from the exit code (3010), not 0.
prefix=$WORK/held
new_prefix "$prefix"
install_demo "$prefix"
command=$(registered "$prefix" UninstallString)
program=$(unix_path "$prefix" "$command")
ANZ_WINEPREFIX=$prefix timeout 150 "$SCRIPTS/wine-run" "$BIN/anz_hold_open.exe" \
  "${command//\"/}" 'C:\held.txt' 'C:\release.txt' >/dev/null 2>&1 &
holder=$!
for _ in $(seq 300); do [ -f "$prefix/drive_c/held.txt" ] && break; sleep 0.1; done
[ -f "$prefix/drive_c/held.txt" ] || fail "the uninstall program was not held open"
run_in "$prefix" "$program" /S
expect_eq "exit code with the program file held open (3010, as the shell sees it)" $((3010 % 256)) "$rc"
# The holder's command line names the program too: it goes first.
touch "$prefix/drive_c/release.txt"
wait "$holder" 2>/dev/null || true
settle "$prefix" 'anz_hold_open'
settle "$prefix" "$UNINSTALLERS"
[ -f "$(program_folder "$prefix")/readme.txt" ] && fail "held program: readme.txt was not removed"
pending_renames "$prefix" >"$WORK/pending-held"
grep -q -F "$(basename "$program")" "$WORK/pending-held" || fail "the held program was not scheduled for the restart"
grep -q '安装演示$' "$WORK/pending-held" || fail "the program's folder was not scheduled for the restart"
echo "screenshots: $WORK/shots"
finish
exit 0
