#!/usr/bin/env bash
# The progress page while the run works (a component that takes 4 seconds,
# then one large file): the window answers the driver, its title reads as it
# should, and a photograph of the title area shows the page's face colour
# behind the text, never a black area. The component has no console: a
# console program's window, which Wine puts at the screen's top left, would
# lie over the wizard's. On the way there, the Start-menu page with a nested
# folder the user may not change lets Next go on.
#   wizard_progress.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$1 SCRIPTS=$2 WORK=$3
NATIVE=${4:-$BIN/../../native/bin}
PRODUCT="E2E 进度"
TITLE="“${PRODUCT}”安装向导"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wizard_lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/src"
src=$WORK/src
cp "$BIN/anz_marker_gui.exe" "$src/slow-runtime.exe"
# Text that LZMA packs to three quarters: decoding it makes a write of
# seconds (the builder packs its blocks on every core).
size=$((128 * 1024 * 1024))
head -c $((size * 3 / 4)) /dev/urandom | base64 -w 0 | head -c $size >"$src/large.bin"
cat >"$WORK/setup.toml" <<TOML
pages = ["welcome", "start_menu", "progress", "finish"]

[product]
name = "$PRODUCT"
version = "1.0"

[page.start_menu]
folder = '公司\\产品'
editable = false

[page.install_folder]
default = 'C:\\anz-progress'

[[components]]
name = "运行库"
source = "src/slow-runtime.exe"
when = "before"

[build]
compression = 2

[[files]]
source = "src/large.bin"
dest = '操作系统\\默认安装文件夹'
TOML
"$NATIVE/setup-build" "$WORK/setup.toml" -o "$WORK/Setup.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }
rm -f "$src/large.bin"

prefix=$WORK/win7
fresh_prefix "$BIN/../wine/win7" "$prefix"
start_setup "$prefix" "$WORK/Setup.exe"
drive "$prefix" wait "$TITLE" 180 || { fail "the wizard did not appear"; finish; }
sleep 1
dump=$WORK/dump
drive "$prefix" click "$TITLE" bNext
sleep 1
drive "$prefix" dump "$TITLE" >"$dump.startmenu"
expect_eq "start menu: the nested folder shown" '公司\产品' "$(field "$dump.startmenu" Edit1 7)"
expect_eq "start menu: Browse off" 0 "$(field "$dump.startmenu" BitBtn1 4)"
# Next on a folder the user cannot change goes on: no message, the run starts.
drive "$prefix" click "$TITLE" bNext
sleep 1
drive "$prefix" wait "$PRODUCT" 1 && fail "start menu: a message on Next for a folder the user cannot change"

# During the run: the page answers, reads right and is painted. Each look
# is a dump (the window must answer) and a photograph of the title area,
# whose mean brightness is that of the face colour with some black text on
# it; a black area drags it towards 0.
target="$prefix/drive_c/anz-progress/large.bin"
looks=0 writing=0 dark=0 written=0
for _ in $(seq 120); do
  # The photograph first: when the dump after it still shows the progress
  # page, the photograph shows it too.
  photo "wizard-progress-look"
  drive "$prefix" dump "$TITLE" >"$dump.progress" || break
  [ "$(field "$dump.progress" bCancel 7)" = "完成(&F)" ] && break
  if [ "$(field "$dump.progress" ProgressBar1 3)" = 1 ]; then
    looks=$((looks + 1))
    if [ -e "$target" ]; then
      writing=$((writing + 1))
      cp "$SHOTS/wizard-progress-look.png" "$SHOTS/wizard-progress-write.png"
    fi
    expect_eq "progress: the title" "安装程序正在进行安装操作，请稍候..." "$(field "$dump.progress" Label28 7)"
    expect_eq "progress: the title shown" 1 "$(field "$dump.progress" Label28 3)"
    brightness=$(convert "$SHOTS/wizard-progress-look.png" -crop 300x70+0+0 -colorspace Gray \
      -format "%[fx:round(100*mean)]" info: 2>/dev/null)
    if [ "${brightness:-0}" -lt 60 ]; then
      dark=$((dark + 1))
      cp "$SHOTS/wizard-progress-look.png" "$SHOTS/wizard-progress-dark.png"
    fi
  fi
  sleep 0.2
done
echo "looks at the progress page: $looks, $writing of them while the large file was written"
written=$(stat -c %s "$target" 2>/dev/null || echo 0)
[ "$looks" -ge 2 ] || fail "progress: the run was over before the page was looked at twice ($looks)"
expect_eq "progress: looks at the title area that found it dark" 0 "$dark"
expect_eq "the large file written whole" "$size" "$written"
drive "$prefix" click "$TITLE" bCancel
wait_setup_end 60
expect_eq "Setup.exe ends with 0" 0 "$SETUP_RC"
finish
