#!/usr/bin/env bash
# Start-up decisions of Setup.exe under Wine: the elevation relaunch with "-1"
# and the relaunch from a temporary copy for disc media.
#   startup.sh BIN_DIR SCRIPTS_DIR WORK_DIR
BIN=$1 SCRIPTS=$2 WORK=$3
source "$(dirname "$0")/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK"
win7=$WORK/win7 xp=$WORK/winxp
fresh_prefix "$BIN/../wine/win7" "$win7"
fresh_prefix "$BIN/../wine/winxp" "$xp"

# A setup whose package marker is zero: it loads nothing and ends quietly.
app=$WORK/app
mkdir -p "$app"
cp "$BIN/Setup.exe" "$app/Setup.exe"
head -c 96 /dev/zero >>"$app/Setup.exe"

# Windows 7, no parameter: exactly one child, with "-1", and it starts nothing.
run_traced "$win7" "$WORK/t1" "$app/Setup.exe"
expect_eq "Windows 7 without parameter" "\"Z:$(tr / '\\' <<<"$app")\\Setup.exe\" -1" \
  "$(started_processes "$WORK/t1")"

# Any parameter: no relaunch.
run_traced "$win7" "$WORK/t2" "$app/Setup.exe" anything
expect_eq "Windows 7 with a parameter" "" "$(started_processes "$WORK/t2")"

# Windows XP: no relaunch.
run_traced "$xp" "$WORK/t3" "$app/Setup.exe"
expect_eq "Windows XP" "" "$(started_processes "$WORK/t3")"

# Disc media: "_Setup.dat" beside the program and no ResumeFile. The program
# copies itself and "_setup.dat" into a new folder of its own and starts the
# copy (with no parameter); the copy relaunches itself with "-1". Elevated
# (every run under Wine), that folder lies in the administrators' folder
# below the Windows folder, not in the user's temporary folder, whose
# children the user may rename and replace. A program left in the temporary
# folder under the copy's name (a marker, which leaves NAME.ran when
# started) is never started, and the run's folder goes when the run ends.
media=$WORK/media
mkdir -p "$media/Data"
cp "$BIN/Setup.exe" "$media/Setup.exe"
head -c 96 /dev/zero >"$media/_Setup.dat"
temp=$(prefix_temp "$win7")
rm -rf "$temp"/Setup.exe* "$temp/_setup.dat" "$temp"/anz-*
cp "$BIN/anz_marker.exe" "$temp/Setup.exe"
run_traced "$win7" "$WORK/t4" "$media/Setup.exe" anything
started=$(started_processes "$WORK/t4")
expect_eq "media relaunch: processes started" 2 "$(grep -c . <<<"$started")"
copy_re="\"C:\\\\windows\\\\temp\\\\Anzhuang\\\\anz-[0-9A-F-]{36}\\\\Setup\\.exe\""
grep -qixE "$copy_re" <<<"$(head -1 <<<"$started")" ||
  fail "media relaunch: the copy in a folder of the run's own starts without parameter: got [$(head -1 <<<"$started")]"
grep -qixE "$copy_re -1" <<<"$(sed -n 2p <<<"$started")" ||
  fail "media relaunch: the copy relaunches itself: got [$(sed -n 2p <<<"$started")]"
[ ! -e "$temp/Setup.exe.ran" ] || fail "media relaunch: the program left in the temporary folder was started"
expect_eq "media relaunch: the run's folder left behind" "" \
  "$(cd "$temp" && ls -d anz-* 2>/dev/null; cd "$(prefix_admin_folder "$win7")" && ls -d anz-* 2>/dev/null || true)"
rm -f "$temp/Setup.exe"

# Windows 7 without parameter on the media: the first process only starts
# itself with "-1"; the copy to the temporary folder is that child's work.
rm -f "$temp/Setup.exe" "$temp/_setup.dat"
run_traced "$win7" "$WORK/t6" "$media/Setup.exe"
started=$(started_processes "$WORK/t6")
expect_eq "media on Windows 7: first start" "\"Z:$(tr / '\\' <<<"$media")\\Setup.exe\" -1" "$(head -1 <<<"$started")"
expect_eq "media on Windows 7: processes started" 3 "$(grep -c . <<<"$started")"

# A ResumeFile beside the program on the media (put there by anyone: a
# Downloads folder) is not read: the program copies itself as without it,
# and the file, not the run's, stays.
printf 'D:\\\r\n' >"$media/Setup.exe.bpt"
run_traced "$win7" "$WORK/t5" "$media/Setup.exe" anything
grep -qixE "$copy_re" <<<"$(started_processes "$WORK/t5" | head -1)" ||
  fail "media with a ResumeFile beside it: the copy was not started: got [$(started_processes "$WORK/t5")]"
[ -e "$media/Setup.exe.bpt" ] || fail "a ResumeFile that is not the run's was deleted"

finish
