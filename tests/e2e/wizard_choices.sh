#!/usr/bin/env bash
# The pages where the user decides, driven under Wine: the Start-menu folder
# (browsing picks a nested folder's name; a forbidden name is refused), the
# components and the space they need, the install folder (browsing gives a
# path; a missing drive warns; a relative path is refused), the additional
# tasks, and the ready page's summary; the choices show in what is installed.
# Then the registry search that finds nothing: its message twice, and the
# program ends without installing.
#   wizard_choices.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$1 SCRIPTS=$2 WORK=$3
NATIVE=${4:-$BIN/../../native/bin}
PRODUCT="E2E 选择"
TITLE="“${PRODUCT}”安装向导"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wizard_lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/src"
src=$WORK/src
cp "$BIN/anz_marker.exe" "$src/app.exe"
cp "$BIN/anz_marker.exe" "$src/runtime.exe"
head -c 5000 /dev/urandom >"$src/data.bin"

write_manifest() {  # file extra-install-folder-lines
  cat >"$1" <<TOML
pages = ["welcome", "start_menu", "components", "install_folder", "tasks", "ready", "progress", "finish"]

[product]
name = "$PRODUCT"
version = "1.0"

[page.start_menu]
folder = "%产品名称%"
editable = true
show_options = true

[page.install_folder]
default = 'C:\\anz-choices\\%产品名称%'
editable = true
$2

[page.tasks]
desktop_shortcut = true
quick_launch_shortcut = false

[[files]]
source = "src/app.exe"
dest = '操作系统\\默认安装文件夹'

[[files]]
source = "src/data.bin"
dest = '操作系统\\默认安装文件夹'

[[shortcuts]]
location = '开始菜单'
name = "应用"
target = "src/app.exe"

[[shortcuts]]
location = "桌面"
name = "应用"
target = "src/app.exe"

[[components]]
name = "运行 库"
source = "src/runtime.exe"
when = "before"
TOML
}
write_manifest "$WORK/setup.toml" ""
"$NATIVE/setup-build" "$WORK/setup.toml" -o "$WORK/Setup.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }
# Sizes as the setup shows them: two decimals and a unit (below 1 GB here).
format_size() {
  awk -v n="$1" 'BEGIN { if (n < 1024) printf "%.2fByte", n; else if (n < 1048576) printf "%.2fKB", n / 1024;
                         else printf "%.2fMB", n / 1048576 }'
}
runtime_size=$(format_size "$(stat -c %s "$src/runtime.exe")")
main_size=$(format_size $(($(stat -c %s "$src/app.exe") + $(stat -c %s "$src/data.bin"))))

prefix=$WORK/win7
fresh_prefix "$BIN/../wine/win7" "$prefix"
# The Desktop of a copied prefix may lead out of it: give it a folder of its own.
desktop="$prefix/drive_c/users/$(id -un)/Desktop"
rm -rf "$desktop" && mkdir -p "$desktop"
programs="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
mkdir -p "$programs/甲/乙"
start_setup "$prefix" "$WORK/Setup.exe"
drive "$prefix" wait "$TITLE" 180 || { fail "the wizard did not appear"; finish; }
dump=$WORK/dump
next() { drive "$prefix" click "$TITLE" bNext; sleep 0.8; }
refused() {  # what: Next shows a warning and stays
  drive "$prefix" wait "$PRODUCT" 20 || { fail "$1: no message"; return; }
  drive "$prefix" dump "$PRODUCT" >"$dump.message"
  drive "$prefix" answer "$PRODUCT" ok
  drive "$prefix" gone "$PRODUCT" 20
}

# Start-menu folder.
next
drive "$prefix" dump "$TITLE" >"$dump.startmenu"
expect_eq "start menu: the folder name" "$PRODUCT" "$(field "$dump.startmenu" Edit1 7)"
expect_eq "start menu: the option shown and checked" "1 1" \
  "$(field "$dump.startmenu" CheckBox1 3) $(field "$dump.startmenu" CheckBox1 5)"
# A screen reader names a check box by its own caption, not by the label beside it.
expect_eq "start menu: the box named by its label" "$(field "$dump.startmenu" Label3 7)" \
  "$(field "$dump.startmenu" CheckBox1 7)"
[ -n "$(field "$dump.startmenu" CheckBox1 7)" ] || fail "start menu: the check box has no caption"
# Opened and closed with OK at once: the tree selects its first item when it
# gets the focus, which is no choice of the user's.
drive "$prefix" click "$TITLE" BitBtn1
drive "$prefix" wait "浏览文件夹" 20 || fail "start menu: no folder browser"
sleep 0.5
drive "$prefix" dump "浏览文件夹" >"$dump.browser0"
expect_eq "browser: the folder shown when it opens" "$PRODUCT" "$(field "$dump.browser0" Edit1 7)"
drive "$prefix" click "浏览文件夹" BitBtn1
drive "$prefix" gone "浏览文件夹" 20 || fail "browser: OK did not close it"
sleep 0.5
drive "$prefix" dump "$TITLE" >"$dump.startmenu1"
expect_eq "start menu: OK at once keeps the folder" "$PRODUCT" "$(field "$dump.startmenu1" Edit1 7)"
drive "$prefix" click "$TITLE" BitBtn1
drive "$prefix" wait "浏览文件夹" 20 || fail "start menu: no folder browser"
drive "$prefix" pick "浏览文件夹" ShellTreeView1 Programs 甲 乙 || fail "start menu: the nested folder is not in the tree"
sleep 0.5
drive "$prefix" dump "浏览文件夹" >"$dump.browser"
expect_eq "browser: only the folder's own name" "乙" "$(field "$dump.browser" Edit1 7)"
import -window "$(xdotool search --name '^浏览文件夹$' | head -1)" "$SHOTS/wizard-browser.png" 2>/dev/null
drive "$prefix" click "浏览文件夹" BitBtn1
drive "$prefix" gone "浏览文件夹" 20 || fail "browser: OK did not close it"
sleep 0.5
drive "$prefix" dump "$TITLE" >"$dump.startmenu2"
expect_eq "start menu: the picked name in the box" "乙" "$(field "$dump.startmenu2" Edit1 7)"
photo wizard-startmenu
drive "$prefix" settext "$TITLE" Edit1 "a/b"
next
refused "a forbidden Start-menu name"
grep -q "开始菜单文件夹名称不能包含下列字符" "$dump.message" || fail "start menu: another message"
drive "$prefix" dump "$TITLE" >"$dump.stay"
expect_eq "start menu: a forbidden name keeps the page" 1 "$(field "$dump.stay" BitBtn1 3)"
drive "$prefix" settext "$TITLE" Edit1 "我的程序"
next

# Components.
drive "$prefix" rows "$TITLE" lv_Component >"$WORK/rows"
expect_eq "components: rows" "主程序	1|运行 库	1" "$(paste -sd'|' "$WORK/rows")"
drive "$prefix" dump "$TITLE" >"$dump.components"
expect_eq "components: size of the checked ones" "$runtime_size" "$(field "$dump.components" lbSize 7)"
photo wizard-components
drive "$prefix" check "$TITLE" lv_Component 1 0
drive "$prefix" check "$TITLE" lv_Component 0 0
sleep 0.5
drive "$prefix" rows "$TITLE" lv_Component >"$WORK/rows"
expect_eq "components: the main program checked again, the runtime unchecked" "主程序	1|运行 库	0" \
  "$(paste -sd'|' "$WORK/rows")"
drive "$prefix" dump "$TITLE" >"$dump.components2"
expect_eq "components: size after unchecking" "0.00Byte" "$(field "$dump.components2" lbSize 7)"
next

# Install folder.
drive "$prefix" dump "$TITLE" >"$dump.folder"
expect_eq "folder: the default" 'C:\anz-choices\'"$PRODUCT" "$(field "$dump.folder" Edit1 7)"
expect_eq "folder: space needed without the unchecked component" "$main_size" \
  "$(field "$dump.folder" lNeedsSize 7)"
drive "$prefix" settext "$TITLE" Edit1 'Q:\nowhere'
refused "a missing drive"
grep -q "磁盘空间不足，请更换安装路径后，再进行安装！" "$dump.message" || fail "folder: another warning on a missing drive"
drive "$prefix" dump "$TITLE" >"$dump.folder2"
expect_eq "folder: free space of a missing drive" "-1.00Byte" "$(field "$dump.folder2" lDrvSize 7)"
drive "$prefix" settext "$TITLE" Edit1 'relative\folder'
refused "the free space of drive R:"  # the first letter is taken for a drive
next
refused "a relative install folder"
grep -q "请输入完整的安装路径" "$dump.message" || fail "folder: another message for a relative path"
drive "$prefix" click "$TITLE" BitBtn1
drive "$prefix" wait "浏览文件夹" 20 || fail "folder: no folder browser"
drive "$prefix" pick "浏览文件夹" ShellTreeView1 C: users || fail "folder: C:\\users is not in the tree"
sleep 0.5
drive "$prefix" click "浏览文件夹" BitBtn1
drive "$prefix" gone "浏览文件夹" 20
sleep 0.5
drive "$prefix" dump "$TITLE" >"$dump.folder3"
expect_eq "folder: browsing gives the path" 'C:\users' "$(field "$dump.folder3" Edit1 7)"
drive "$prefix" settext "$TITLE" Edit1 'C:\自选\目录'
photo wizard-folder
next

# Additional tasks: only the desktop option, checked; unchecked by its label.
drive "$prefix" dump "$TITLE" >"$dump.tasks"
expect_eq "tasks: desktop offered and checked, quick launch not offered" "1 1 0" \
  "$(field "$dump.tasks" CheckBox1 3) $(field "$dump.tasks" CheckBox1 5) $(field "$dump.tasks" CheckBox2 3)"
expect_eq "tasks: the boxes named by their labels" \
  "$(field "$dump.tasks" Label3 7)|$(field "$dump.tasks" Label4 7)" \
  "$(field "$dump.tasks" CheckBox1 7)|$(field "$dump.tasks" CheckBox2 7)"
[ -n "$(field "$dump.tasks" CheckBox1 7)" ] || fail "tasks: the desktop box has no caption"
drive "$prefix" click "$TITLE" Label3
sleep 0.5
drive "$prefix" dump "$TITLE" >"$dump.tasks2"
expect_eq "tasks: the label unchecked the desktop box" 0 "$(field "$dump.tasks2" CheckBox1 5)"
photo wizard-tasks
next

# Ready: the summary of the choices, rebuilt after going back.
drive "$prefix" dump "$TITLE" >"$dump.ready"
expect_eq "ready: Next reads Install" "安装(&I)" "$(field "$dump.ready" bNext 7)"
expect_eq "ready: summary" '\r\n  “'"$PRODUCT"'”安装到“C:\自选\目录”文件夹中。\r\n\r\n  创建快捷方式到开始菜单的“'"$PRODUCT"'”文件夹中\r\n' \
  "$(field "$dump.ready" Memo1 7)"
drive "$prefix" click "$TITLE" bPrevious
sleep 0.5
drive "$prefix" click "$TITLE" bPrevious
sleep 0.5
drive "$prefix" settext "$TITLE" Edit1 'C:\自选\目录2'
next
next
drive "$prefix" dump "$TITLE" >"$dump.ready2"
[[ "$(field "$dump.ready2" Memo1 7)" == *'C:\自选\目录2'* ]] || fail "ready: the summary kept the old folder"
photo wizard-ready
next
for _ in $(seq 60); do
  drive "$prefix" dump "$TITLE" >"$dump.finish"
  [ "$(field "$dump.finish" bCancel 7)" = "完成(&F)" ] && break
  sleep 0.5
done
drive "$prefix" click "$TITLE" bCancel
wait_setup_end 60
expect_eq "Setup.exe ends" 0 "$SETUP_RC"
cmp -s "$src/data.bin" "$prefix/drive_c/自选/目录2/data.bin" || fail "the files are not in the chosen folder"
[ -e "$prefix/drive_c/anz-choices" ] && fail "something went into the default folder"
[ -n "$(find "$desktop" -name '*.lnk')" ] && fail "a desktop link was made although unchecked"
[ -f "$prefix/drive_c/users/$(id -un)/Start Menu/Programs/我的程序/应用.lnk" ] ||
  [ -n "$(find "$prefix/drive_c" -path '*我的程序/应用.lnk')" ] || fail "no Start-menu link in the chosen folder"

# --- The registry search finds nothing: prompt and quit ---------------------------
# A setup of the same manifest with a search of the install folder, started
# in a prefix of its own and walked to the install-folder page.
start_with_search() {  # name search-table-lines
  write_manifest "$WORK/$1.toml" "
[page.install_folder.search]
$2"
  "$NATIVE/setup-build" "$WORK/$1.toml" -o "$WORK/$1.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
    >"$WORK/build-$1.log" 2>&1 || { cat "$WORK/build-$1.log"; fail "setup-build ($1)"; finish; }
  prefix=$WORK/win7-$1
  fresh_prefix "$BIN/../wine/win7" "$prefix"
  start_setup "$prefix" "$WORK/$1.exe"
  drive "$prefix" wait "$TITLE" 60 || fail "$1: no wizard"
  for _ in 1 2 3; do drive "$prefix" click "$TITLE" bNext; sleep 0.5; done
}
start_with_search quit 'registry_key = '"'"'HKEY_CURRENT_USER\Software\AnzNoSuchKey'"'"'
registry_value = "Path"
prompt_if_not_found = true
quit_if_not_found = true
prompt = "没有找到已安装的版本。"'
shown=0
for _ in 1 2; do
  drive "$prefix" wait "$PRODUCT" 20 || break
  drive "$prefix" dump "$PRODUCT" | grep -q "没有找到已安装的版本。" && shown=$((shown + 1))
  drive "$prefix" answer "$PRODUCT" ok
  drive "$prefix" gone "$PRODUCT" 10
done
expect_eq "quit: the message shown twice" 2 "$shown"
wait_setup_end 60
# Ended without installing: the cancelled code, not success.
expect_eq "quit: Setup.exe ends with the cancelled code" 1 "$SETUP_RC"
[ -e "$prefix/drive_c/anz-choices" ] && fail "quit: something was installed"

# --- The drive search: the user cannot leave the page under it ---------------
# No disk holds the marker, so the search walks every drive (Z: is the whole
# file system) until Cancel stops it. Before, Next and Back stayed enabled
# and the search wrote its result into a page the user had left.
start_with_search search 'scan_drives = true
marker_files = ["anz-no-such-marker.dat"]'
searching=
for _ in $(seq 40); do
  drive "$prefix" dump "$TITLE" >"$dump.search"
  [ "$(field "$dump.search" bNext 4)" = 0 ] && [ -n "$(field "$dump.search" Label4 7)" ] && { searching=1; break; }
  sleep 0.5
done
[ -n "$searching" ] || fail "search: Next is not disabled while the drives are searched"
# The whole wizard shows the hourglass while it searches, also once the
# mouse moves over it (the first move used to bring the arrow back). The X
# server tells which pointer is shown; the same place is probed again after
# the search.
probe=$WORK/cursor_probe
cc -o "$probe" "$(dirname "$0")/cursor/cursor_probe.c" -lX11 -lXfixes || fail "cursor_probe does not build"
IFS=, read -r wx wy _ _ < <(drive "$prefix" rect "$TITLE")
pointer_over_wizard() {
  xdotool mousemove $((wx + 60)) $((wy + 60))
  sleep 0.3
  xdotool mousemove_relative 2 2
  sleep 0.5
  "$probe"
}
busy_pointer=$(pointer_over_wizard)
expect_eq "search: Back disabled, Cancel enabled, Browse disabled" "0 1 0" \
  "$(field "$dump.search" bPrevious 4) $(field "$dump.search" bCancel 4) $(field "$dump.search" BitBtn1 4)"
for button in bNext bPrevious; do
  drive "$prefix" click "$TITLE" $button
  sleep 1
  drive "$prefix" dump "$TITLE" >"$dump.search2"
  expect_eq "search: $button keeps the page" "1 0" \
    "$(field "$dump.search2" lNeedsSize 3) $(field "$dump.search2" CheckBox1 3)"
done
[ "$(field "$dump.search2" Label4 7)" != "$(field "$dump.search" Label4 7)" ] ||
  fail "search: the search did not go on"
drive "$prefix" click "$TITLE" bCancel
stopped=
for _ in $(seq 40); do
  drive "$prefix" dump "$TITLE" >"$dump.search3"
  [ "$(field "$dump.search3" bNext 4)" = 1 ] && { stopped=1; break; }
  sleep 0.5
done
[ -n "$stopped" ] || fail "search: Cancel did not stop the search"
idle_pointer=$(pointer_over_wizard)
[ -n "$busy_pointer" ] && [ "$busy_pointer" != "$idle_pointer" ] ||
  fail "search: the pointer over the wizard was the same during the search as after it ($busy_pointer)"
drive "$prefix" wait "$PRODUCT" 2 && fail "search: Cancel asked to quit instead of stopping the search"
expect_eq "search: a stopped search keeps the folder" 'C:\anz-choices\'"$PRODUCT" "$(field "$dump.search3" Edit1 7)"
expect_eq "search: Back and Browse enabled again" "1 1" \
  "$(field "$dump.search3" bPrevious 4) $(field "$dump.search3" BitBtn1 4)"
next
drive "$prefix" dump "$TITLE" >"$dump.search4"
expect_eq "search: Next moves on after the stop" 1 "$(field "$dump.search4" CheckBox1 3)"
drive "$prefix" click "$TITLE" bCancel
drive "$prefix" wait "$PRODUCT" 20 && drive "$prefix" answer "$PRODUCT" yes
wait_setup_end 60
expect_eq "search: cancelled, nothing installed" 1 "$SETUP_RC"
[ -e "$prefix/drive_c/anz-choices" ] && fail "search: something was installed"

finish
