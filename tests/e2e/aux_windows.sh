#!/usr/bin/env bash
# What a user sees before and around the wizard, driven under Wine: the
# language dialog (offered languages, keyboard, OK and Esc) and the chosen
# language in the wizard; the loading window; the background window over the
# work area behind the wizard; the setup's icon in the built program (self-
# contained and media form); a setup offering one
# language and no loading window shows neither window. Then the same windows
# in a prefix without the CJK font links, under LC_ALL=C.UTF-8.
#   aux_windows.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$1 SCRIPTS=$2 WORK=$3
NATIVE=${4:-$BIN/../../native/bin}
source "$(dirname "$0")/lib.sh"
# The background's pixels are compared after scaling: each channel within 24.
NEAR_TOLERANCE=24
source "$(dirname "$0")/wizard_lib.sh"
rm -rf "$WORK" && mkdir -p "$WORK/src"
src=$WORK/src
cp "$BIN/anz_marker.exe" "$src/app.exe"
head -c 40000000 /dev/urandom >"$src/bulk.bin"
# The background: red on the left half, green on the right, far wider than
# high, so that a stretched picture shows red at the left edge of the work
# area and green at the right.
convert -size 200x100 xc:'#c02020' \( -size 200x100 xc:'#20a040' \) +append -quality 92 "$src/back.jpg"
echo "not a picture" >"$src/broken.jpg"
# The product's icon: a 32 and a 16 pixel image.
convert -size 32x32 xc:'#e08000' -fill white -draw 'circle 16,16 16,6' -define icon:auto-resize=32,16 "$src/product.ico"
# English defines the dialog, the welcome title and Next; not Previous.
printf '%s\r\n' '[Language]' '中文简体=CN' 'English=EN' '[CN]' '067=卸载' '[EN]' '052=Language' \
  '053=Choose the language of the setup of %s.' '058=OK' '040=Cancel' '001=Welcome to %s' '039=Next >' \
  '060=Cancel' '054=Reading resources...' '055=Loading' | iconv -f UTF-8 -t GBK >"$src/lang.ini"

PRODUCT="Aux 演示"
TITLE="“${PRODUCT}”安装向导"
manifest() {  # languages loading background icon-line volume-line
  cat <<TOML
pages = ["welcome", "progress", "finish"]

[product]
name = "$PRODUCT"
version = "1.0"

[setup]
loading_progress = $2
background_picture = "$3"

[page.install_folder]
default = 'C:\\anz-aux\\%产品名称%'

[languages]
names = $1
file = "src/lang.ini"

[build]
compression = 1
$4
$5

[[support_files]]
source = "src/bulk.bin"

[[files]]
source = "src/app.exe"
dest = '操作系统\\默认安装文件夹'
TOML
}
build() {  # name manifest-args...
  local name=$1
  shift
  manifest "$@" >"$WORK/$name.toml"
  local out=$WORK/$name.exe
  grep -q '^volume_size' "$WORK/$name.toml" && out=$WORK/$name
  "$NATIVE/setup-build" "$WORK/$name.toml" -o "$out" --stub "$BIN/Setup.exe" --helpers "$BIN" \
    >"$WORK/$name.log" 2>&1 || { cat "$WORK/$name.log"; fail "setup-build $name"; finish; }
}
build two '["中文简体", "English"]' true src/back.jpg 'setup_icon = "src/product.ico"' ''
build media '["中文简体", "English"]' true src/back.jpg 'setup_icon = "src/product.ico"' 'volume_size = 4000000'
build one '["English"]' false "" '' ''
build broken '["中文简体"]' true src/broken.jpg '' ''

photo_screen() { import -window root "$SHOTS/$1.png" 2>/dev/null; }
close_wizard() {  # prefix
  drive "$1" close "$TITLE"
  drive "$1" wait "$PRODUCT" 20 && drive "$1" answer "$PRODUCT" yes
  wait_setup_end 60
}
dump=$WORK/dump

# --- 1. Two languages: the dialog, the keyboard, OK ---------------------------
prefix=$WORK/win7
fresh_prefix "$BIN/../wine/win7" "$prefix"
start_setup "$prefix" "$WORK/two.exe"
drive "$prefix" wait "语言选择" 60 || { fail "no language dialog"; finish; }
sleep 0.5
drive "$prefix" dump "语言选择" >"$dump.lang"
expect_eq "dialog: the first language preselected" "中文简体" "$(field "$dump.lang" cb_Language 7)"
expect_eq "dialog: OK" "确定(&O)" "$(field "$dump.lang" BitBtn1 7)"
expect_eq "dialog: text" "请选择安装向导在安装设置过程中，所显示的语言类型。" "$(field "$dump.lang" Label1 7)"
expect_eq "dialog: client size" "0,0,396,141" "$(field "$dump.lang" @window 6)"
drive "$prefix" fit "语言选择" >"$WORK/fit.lang" || fail "dialog: labels cut: $(cat "$WORK/fit.lang")"
drive "$prefix" wait "加载进度" 1 || fail "the loading window is not shown while loading"
drive "$prefix" dump "加载进度" >"$dump.loading"
expect_eq "loading: text" "安装程序正在读取资源文件，请稍后..." "$(field "$dump.loading" Label1 7)"
expect_eq "loading: client size" "0,0,382,122" "$(field "$dump.loading" @window 6)"
photo_window "语言选择" lang-dialog

# Arrow down: English, and the dialog re-labelled at once.
drive "$prefix" key "语言选择" down
drive "$prefix" wait "Language" 10 || fail "arrow down did not choose English"
drive "$prefix" dump "Language" >"$dump.en"
expect_eq "dialog in English: OK" "OK" "$(field "$dump.en" BitBtn1 7)"
expect_eq "dialog in English: Cancel" "Cancel" "$(field "$dump.en" BitBtn2 7)"
expect_eq "dialog in English: text with the product" "Choose the language of the setup of $PRODUCT." \
  "$(field "$dump.en" Label1 7)"
expect_eq "dialog in English: list" "English" "$(field "$dump.en" cb_Language 7)"
photo_window "Language" lang-dialog-english
# Up: 中文简体 again, whose section defines none of the dialog's texts, so
# the English wording stays. Down again, then Enter: OK with English.
drive "$prefix" key "Language" up
sleep 0.5
drive "$prefix" dump "Language" >"$dump.up" || fail "arrow up: the dialog's caption changed"
expect_eq "arrow up: the first language again" "中文简体" "$(field "$dump.up" cb_Language 7)"
expect_eq "arrow up: a text the language lacks keeps its wording" "OK" "$(field "$dump.up" BitBtn1 7)"
drive "$prefix" key "Language" down
sleep 0.5
drive "$prefix" dump "Language" >"$dump.down"
expect_eq "arrow down again: English" "English" "$(field "$dump.down" cb_Language 7)"
drive "$prefix" key "Language" enter
drive "$prefix" wait "$TITLE" 60 || { fail "no wizard after the language dialog"; finish; }
sleep 1
drive "$prefix" wait "Language" 1 && fail "the language dialog stayed"
drive "$prefix" wait "加载进度" 1 && fail "the loading window stayed after loading"
drive "$prefix" dump "$TITLE" >"$dump.welcome"
expect_eq "English welcome title" "Welcome to $PRODUCT" "$(field "$dump.welcome" Label6 7)"
expect_eq "English Next" "Next >" "$(field "$dump.welcome" bNext 7)"
expect_eq "English Cancel" "Cancel" "$(field "$dump.welcome" bCancel 7)"
# A text the language lacks keeps the built-in wording.
expect_eq "built-in Previous" "<-上一步(&P)" "$(field "$dump.welcome" bPrevious 7)"

# The background: the work area, behind the wizard, the picture stretched.
drive "$prefix" wait "背景窗口" 5 || fail "no background window"
expect_eq "background covers the work area" "$(drive "$prefix" workarea x)" "$(drive "$prefix" rect "背景窗口")"
drive "$prefix" above "$TITLE" "背景窗口" || fail "the wizard is not above the background"
photo_screen screen-background
area=$(drive "$prefix" workarea x)
IFS=, read -r ax ay aw ah <<<"$area"
near "background: red at the left" "192,32,32" "$(pixel screen-background $((ax + 20)) $((ay + ah / 2)))"
near "background: green at the right" "32,160,64" "$(pixel screen-background $((ax + aw - 20)) $((ay + ah / 2)))"
IFS=, read -r wx wy ww wh <<<"$(drive "$prefix" rect "$TITLE")"
# The welcome page's left part is bare face colour (no page picture here).
IFS=, read -r r g b <<<"$(pixel screen-background $((wx + ww / 5)) $((wy + wh / 2)))"
[ "$r" -gt 200 ] && [ "$g" -gt 200 ] && [ "$b" -gt 200 ] ||
  fail "the wizard's page shows the background ($r,$g,$b), not the face colour"
photo_window "$TITLE" wizard-english
close_wizard "$prefix"

# The icon in the built programs is the manifest's.
"$NATIVE/setup-inspect" icon "$WORK/two.exe" -o "$WORK/two.ico" || fail "no icon in the setup"
cmp -s "$WORK/two.ico" "$src/product.ico" || fail "the setup's icon is not the manifest's"
"$NATIVE/setup-inspect" icon "$WORK/media/Setup.exe" -o "$WORK/media.ico" || fail "no icon in the media setup"
cmp -s "$WORK/media.ico" "$src/product.ico" || fail "the media setup's icon is not the manifest's"
"$NATIVE/setup-inspect" icon "$WORK/one.exe" -o "$WORK/one.ico" || fail "no default icon"
"$NATIVE/setup-inspect" icon "$BIN/Setup.exe" -o "$WORK/stub.ico"
cmp -s "$WORK/one.ico" "$WORK/stub.ico" || fail "without setup_icon the setup's own icon changed"
"$NATIVE/setup-inspect" test "$WORK/two.exe" >/dev/null || fail "the package behind the changed program is damaged"

# --- 2. Esc: the language of before the dialog comes back --------------------
# The wizard object starts with "中文简体" selected, so closing the dialog
# without OK reloads that language, whose section defines no welcome title.
prefix=$WORK/win7-esc
fresh_prefix "$BIN/../wine/win7" "$prefix"
start_setup "$prefix" "$WORK/two.exe"
drive "$prefix" wait "语言选择" 60 || fail "esc: no language dialog"
sleep 0.5
drive "$prefix" key "语言选择" down
drive "$prefix" wait "Language" 10 || fail "esc: arrow down"
drive "$prefix" key "Language" escape
drive "$prefix" wait "$TITLE" 60 || fail "esc: no wizard"
sleep 1
drive "$prefix" dump "$TITLE" >"$dump.esc"
expect_eq "esc: the wizard in the language of before" "欢迎使用“${PRODUCT}”安装向导" "$(field "$dump.esc" Label6 7)"
expect_eq "esc: its buttons too" "下一步(&N)->" "$(field "$dump.esc" bNext 7)"
close_wizard "$prefix"

# --- 3. One language, no loading window, no background -----------------------
prefix=$WORK/win7-one
fresh_prefix "$BIN/../wine/win7" "$prefix"
start_setup "$prefix" "$WORK/one.exe"
seen=""
for _ in $(seq 600); do
  xdotool search --onlyvisible --name '^(加载进度|语言选择|Language|背景窗口)$' >/dev/null 2>&1 && seen=yes
  xdotool search --onlyvisible --name "^${TITLE}\$" >/dev/null 2>&1 && break
  sleep 0.05
done
drive "$prefix" wait "$TITLE" 60 || fail "one: no wizard"
expect_eq "one language, loading off, no picture: no other window was shown" "" "$seen"
drive "$prefix" dump "$TITLE" >"$dump.one"
expect_eq "one: the single language's texts" "Welcome to $PRODUCT" "$(field "$dump.one" Label6 7)"
close_wizard "$prefix"

# --- 4. The loading window alone; a background picture that is no JPEG -------
prefix=$WORK/win7-broken
fresh_prefix "$BIN/../wine/win7" "$prefix"
start_setup "$prefix" "$WORK/broken.exe"
seen=""
for _ in $(seq 600); do
  if id=$(xdotool search --onlyvisible --name '^加载进度$' 2>/dev/null | head -1) && [ -n "$id" ]; then
    sleep 0.2
    import -window "$id" "$SHOTS/loading-window.png" 2>/dev/null && seen=yes && break
  fi
  xdotool search --onlyvisible --name "^${TITLE}\$" >/dev/null 2>&1 && break
  sleep 0.05
done
expect_eq "loading: shown while the support files are extracted" yes "$seen"
drive "$prefix" wait "$TITLE" 60 || fail "broken: no wizard"
drive "$prefix" wait "背景窗口" 5 || fail "broken: no background window"
sleep 1
photo_screen screen-background-broken
IFS=, read -r ax ay aw ah <<<"$(drive "$prefix" workarea x)"
near "broken picture: the face colour" "$(pixel screen-background-broken $((ax + aw - 30)) $((ay + ah - 30)))" \
  "$(pixel screen-background-broken $((ax + 30)) $((ay + ah / 2)))"
IFS=, read -r r g b <<<"$(pixel screen-background-broken $((ax + 30)) $((ay + ah / 2)))"
[ "$r" -gt 150 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] || fail "broken picture: not the light face colour ($r,$g,$b)"
close_wizard "$prefix"

# --- 5. No font links, LC_ALL=C.UTF-8: every window of ours shows Chinese ----
prefix=$WORK/win7-nolink
fresh_prefix "$BIN/../wine/win7" "$prefix"
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" reg delete \
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /f >/dev/null 2>&1
expect_eq "the locale's code page" "1252" "$(drive "$prefix" locale x)"
start_setup "$prefix" "$WORK/two.exe"
drive "$prefix" wait "语言选择" 60 || fail "nolink: no language dialog"
sleep 0.5
drive "$prefix" glyphs "语言选择" >"$WORK/glyphs.lang" || fail "nolink: dialog text without glyphs: $(cat "$WORK/glyphs.lang")"
drive "$prefix" glyphs "加载进度" >"$WORK/glyphs.loading" || fail "nolink: loading text without glyphs: $(cat "$WORK/glyphs.loading")"
photo_window "语言选择" nolink-lang-dialog
drive "$prefix" key "语言选择" enter
drive "$prefix" wait "$TITLE" 60 || fail "nolink: no wizard"
sleep 1
drive "$prefix" glyphs "$TITLE" >"$WORK/glyphs.wizard" || fail "nolink: wizard text without glyphs: $(cat "$WORK/glyphs.wizard")"
photo_window "$TITLE" nolink-wizard
drive "$prefix" close "$TITLE"
drive "$prefix" wait "$PRODUCT" 20 || fail "nolink: no close question"
sleep 0.5
photo_window "$PRODUCT" nolink-messagebox
drive "$prefix" answer "$PRODUCT" yes
wait_setup_end 60
# The loading window on its own (with the language dialog it lies below it).
start_setup "$prefix" "$WORK/broken.exe"
for _ in $(seq 600); do
  if id=$(xdotool search --onlyvisible --name '^加载进度$' 2>/dev/null | head -1) && [ -n "$id" ]; then
    sleep 0.2
    import -window "$id" "$SHOTS/nolink-loading-window.png" 2>/dev/null && break
  fi
  xdotool search --onlyvisible --name "^${TITLE}\$" >/dev/null 2>&1 && break
  sleep 0.05
done
drive "$prefix" wait "$TITLE" 60 || fail "nolink: no wizard after the loading window"
close_wizard "$prefix"

# --- 6. 144 DPI: the dialog and the loading window scaled, nothing cut -------
prefix=$WORK/win7-144
fresh_prefix "$BIN/../wine/win7" "$prefix"
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
  /d 144 /f >/dev/null 2>&1
start_setup "$prefix" "$WORK/two.exe"
drive "$prefix" wait "语言选择" 60 || fail "144 DPI: no language dialog"
sleep 0.5
drive "$prefix" dump "语言选择" >"$dump.144"
expect_eq "144 DPI: dialog client size" "0,0,594,212" "$(field "$dump.144" @window 6)"
expect_eq "144 DPI: OK button" "288,156,113,38" "$(field "$dump.144" BitBtn1 6)"
drive "$prefix" fit "语言选择" >"$WORK/fit.144" || fail "144 DPI: dialog labels cut: $(cat "$WORK/fit.144")"
drive "$prefix" dump "加载进度" >"$dump.144loading"
expect_eq "144 DPI: loading client size" "0,0,573,183" "$(field "$dump.144loading" @window 6)"
drive "$prefix" fit "加载进度" >"$WORK/fit.144l" || fail "144 DPI: loading label cut: $(cat "$WORK/fit.144l")"
photo_window "语言选择" lang-dialog-144
drive "$prefix" key "语言选择" enter
drive "$prefix" wait "$TITLE" 60 || fail "144 DPI: no wizard"
close_wizard "$prefix"

finish
