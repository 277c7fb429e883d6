#!/usr/bin/env bash
# DLLs planted beside Setup.exe: a marker DLL copied under the name of each
# Windows DLL that the programs could load and Windows does not protect
# (ANZ_PLANT_NAMES). Wine loads a DLL from the program's folder, as Windows
# does, for the names in WINEDLLOVERRIDES "=n,b". Setup.exe must load none of
# them in any run below; a naive program in the same folder must load every
# one, or the planting proves nothing.
#   planted_dlls.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$1 SCRIPTS=$2 WORK=$3
NATIVE=${4:-$BIN/../../native/bin}
EXAMPLES=$(cd "$(dirname "$0")/../../examples" && pwd)
source "$(dirname "$0")/lib.sh"
read -r -a names <<<"${ANZ_PLANT_NAMES:?the DLL names to plant}"

rm -rf "$WORK" && mkdir -p "$WORK/app" "$WORK/markers"
prefix=$WORK/win7
fresh_prefix "$BIN/../wine/win7" "$prefix"
"$NATIVE/setup-build" "$EXAMPLES/silent/setup.toml" -o "$WORK/app/Setup.exe" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }
cp "$BIN/anz_naive_loader.exe" "$WORK/app/naive.exe"
for name in "${names[@]}"; do cp "$BIN/planted-marker.dll" "$WORK/app/$name"; done

# Wine names a DLL in its overrides without ".dll" (other endings stay).
overrides="$(printf '%s\n' "${names[@]}" | sed 's/\.dll$//' | paste -sd,)=n,b;mscoree,mshtml="
markers_win="Z:$(tr / '\\' <<<"$WORK/markers")"
run_in_app() {  # label program args...
  local label=$1
  shift
  (cd "$WORK/app" && WINEDLLOVERRIDES=$overrides ANZ_PLANT_MARKERS=$markers_win ANZ_WINEPREFIX=$prefix \
     timeout 180 "$SCRIPTS/wine-run" "$@" >"$WORK/$label.log" 2>&1) || true
  # The loader may return before a GUI program ends: wait for it.
  for _ in $(seq 600); do
    pgrep -f "$WORK/app/$(basename "$1")" >/dev/null || break
    sleep 0.1
  done
}
loaded() { (cd "$WORK/markers" && ls 2>/dev/null | sed 's/\.loaded$//' | sort | tr '\n' ' ' | sed 's/ $//'); }

# Setup.exe, once per command line. A parameter keeps it from relaunching
# itself elevated; "x" is the silent install (the example has no pages).
setup_runs=("x")
target="$prefix/drive_c/$E2E_PROGRAM_FILES/Silent Demo"
for args in "${setup_runs[@]}"; do
  rm -f "$WORK/markers"/*
  read -r -a argv <<<"$args"
  run_in_app "setup-${args// /_}" "$WORK/app/Setup.exe" "${argv[@]}"
  expect_eq "Setup.exe $args: planted DLLs loaded" "" "$(loaded)"
done
cmp -s "$EXAMPLES/silent/files/hello.txt" "$target/hello.txt" ||
  fail "the silent install did not install hello.txt (the run above proves nothing)"

# The uninstall program runs from a copy in the temporary folder: the same
# DLLs planted there are not loaded by its silent run either.
temp=$(prefix_temp "$prefix")
for name in "${names[@]}"; do cp "$BIN/planted-marker.dll" "$temp/$name"; done
rm -f "$WORK/markers"/*
(cd "$WORK/app" && WINEDLLOVERRIDES=$overrides ANZ_PLANT_MARKERS=$markers_win ANZ_WINEPREFIX=$prefix \
   timeout 180 "$SCRIPTS/wine-run" "$target/Uninstall Silent Demo.exe" /S >"$WORK/uninstall.log" 2>&1) || true
for _ in $(seq 600); do prefix_runs "$prefix" 'Uninstall Silent Demo|~anzun' || break; sleep 0.1; done
expect_eq "Uninstall.exe /S from the temporary folder: planted DLLs loaded" "" "$(loaded)"
[ -f "$target/hello.txt" ] && fail "the silent uninstall left hello.txt (the run above proves nothing)"
for name in "${names[@]}"; do rm -f "$temp/$name"; done

# Windows' own programs and the helper libraries' imports. A setup that
# imports a registry script (regedit), registers a COM server (regsvr32),
# installs a Windows Installer package (msiexec) and plays music (music.dll,
# which imports winmm.dll) runs with marker programs under those three names
# beside it and in the current folder, and with every planted DLL in the
# temporary folder, where it writes its helper libraries. The markers leave
# NAME.exe.ran when started; the real programs show in the process trace.
mkdir -p "$WORK/prog/src" "$WORK/cwd"
cp "$EXAMPLES/demo/media/music.wav" "$WORK/prog/src/music.wav"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\AnzPlanted]\r\n"Imported"="yes"\r\n\r\n' \
  >"$WORK/prog/src/settings.reg"
echo "not a COM server" >"$WORK/prog/src/server.dll"
echo "not a Windows Installer package" >"$WORK/prog/src/pack.msi"
cat >"$WORK/prog/setup.toml" <<'TOML'
[product]
name = "Planted Programs"
version = "1.0"

[page.install_folder]
default = 'C:\anz-planted'

[setup]
background_music = "src/music.wav"

[[files]]
source = "src/settings.reg"
dest = '操作系统\默认安装文件夹'
flags = ["overwrite", "registry_script"]

[[files]]
source = "src/server.dll"
dest = '操作系统\默认安装文件夹'
flags = ["overwrite", "register_server"]

[[components]]
name = "pack"
source = "src/pack.msi"
when = "after"
TOML
"$NATIVE/setup-build" "$WORK/prog/setup.toml" -o "$WORK/prog/Setup.exe" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" >"$WORK/build-prog.log" 2>&1 || { cat "$WORK/build-prog.log"; fail "setup-build programs"; finish; }
programs=(regedit.exe regsvr32.exe msiexec.exe)
for folder in prog cwd; do
  for name in "${programs[@]}"; do cp "$BIN/anz_marker.exe" "$WORK/$folder/$name"; done
done
for name in "${names[@]}"; do cp "$BIN/planted-marker.dll" "$temp/$name"; done
rm -f "$WORK/markers"/*
(cd "$WORK/cwd" && WINEDLLOVERRIDES=$overrides ANZ_PLANT_MARKERS=$markers_win ANZ_WINEPREFIX=$prefix \
   WINEDEBUG=+process,+loaddll timeout 180 "$SCRIPTS/wine-run" "$WORK/prog/Setup.exe" x >/dev/null 2>"$WORK/programs.trace") ||
  true
for _ in $(seq 600); do prefix_runs "$prefix" 'Setup\.exe|regsvr32|msiexec|regedit' || break; sleep 0.1; done
expect_eq "Setup.exe with music: DLLs planted in the temporary folder loaded" "" "$(loaded)"
for name in "${names[@]}"; do rm -f "$temp/$name"; done
expect_eq "marker programs started instead of Windows' own" "" \
  "$(cd "$WORK" && ls prog/*.ran cwd/*.ran 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
# The programs the trace shows started, and the libraries loaded, as Windows
# paths without the trace's escapes.
traced() { grep -o "$1 L\"[^\"]*\"" "$WORK/programs.trace" | sed -E "s/^$1 L\"(.*)\"$/\1/; s/\\\\\\\\/\\\\/g"; }
# A program started through the shell shows as the first word of its command line.
started_programs() {
  traced 'CreateProcessInternalW app'
  grep -o 'cmdline L".*"$' "$WORK/programs.trace" | sed -e 's/^cmdline L"//' -e 's/\\\\/\\/g' -e 's/\\"/"/g' |
    sed -nE 's/^"([^"]*)".*/\1/p'
}
for program in 'C:\windows\regedit.exe' 'C:\windows\system32\regsvr32.exe' 'C:\windows\system32\msiexec.exe'; do
  # grep reads to the end (no -q): an early exit would fail the pipeline.
  started_programs | grep -ixF "$program" >/dev/null || fail "$program was not started"
done
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" reg query 'HKCU\Software\AnzPlanted' /v Imported 2>/dev/null |
  grep 'yes' >/dev/null || fail "the registry script was not imported"
# The music played: music.dll was loaded, and winmm.dll with it from the system folder.
traced Loaded | grep -i '\\music\.dll$' >/dev/null || fail "the music library was not loaded (the run above proves nothing)"
traced Loaded | grep -ixF 'C:\windows\system32\winmm.dll' >/dev/null || fail "winmm.dll was not loaded from the system folder"

# The wizard: the example with pages (and two languages) comes up with every
# planted DLL beside it, through the language dialog to the first page, and
# loads none of them. The windows bring in Windows' user interface DLLs,
# whose own plain-name loads must not reach the planted copies either.
"$NATIVE/setup-build" "$EXAMPLES/demo/setup.toml" -o "$WORK/app/Setup.exe" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" >"$WORK/build-demo.log" 2>&1 || { cat "$WORK/build-demo.log"; fail "setup-build demo"; finish; }
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"
drive() { ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" "$@" 2>/dev/null; }
rm -f "$WORK/markers"/*
(cd "$WORK/app" && WINEDEBUG=+loaddll WINEDLLOVERRIDES=$overrides ANZ_PLANT_MARKERS=$markers_win \
   ANZ_WINEPREFIX=$prefix timeout 300 "$SCRIPTS/wine-run" "$WORK/app/Setup.exe" x >"$WORK/setup-wizard.log" 2>&1) &
wizard_pid=$!
if drive wait "语言选择" 120; then
  drive key "语言选择" enter
  drive wait "“安装演示”安装向导" 120 || fail "the wizard did not come up beside the planted DLLs"
else
  fail "the language dialog did not come up beside the planted DLLs"
fi
expect_eq "Setup.exe with its wizard: planted DLLs loaded" "" "$(loaded)"
pkill -f "^$WORK/app/Setup.exe" 2>/dev/null || true
wait "$wizard_pid" 2>/dev/null || true
# Loading libraries from the system folder by path must leave the common
# controls to the manifest: its version 6, the side-by-side copy. (The
# trace is read once the program has ended and written all of it.)
comctl=$(grep -io 'Loaded L"[^"]*comctl32\.dll"' "$WORK/setup-wizard.log" | head -1 || true)
grep -qi 'winsxs' <<<"$comctl" || fail "the wizard's common controls are not the manifest's version 6: [$comctl]"

# The naive program loads every planted DLL.
rm -f "$WORK/markers"/*
run_in_app naive "$WORK/app/naive.exe" "${names[@]}"
expected=$(printf '%s\n' "${names[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
expect_eq "planted DLLs loaded by a naive program" "$expected" "$(loaded)"
finish
