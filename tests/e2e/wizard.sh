#!/usr/bin/env bash
# The wizard of a setup built by setup-build, driven under Wine as a user
# would: every page and its buttons, the close question (No keeps the page,
# Yes ends without installing), close refused during the run, the files
# landed, the end actions the user left checked (and only those), an error
# in the run reported over the wizard, and the layout at 144 DPI.
#   wizard.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$1 SCRIPTS=$2 WORK=$3
NATIVE=${4:-$BIN/../../native/bin}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wizard_lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/src"
src=$WORK/src
cp "$BIN/anz_marker.exe" "$src/app.exe"
cp "$BIN/anz_marker.exe" "$src/readme.exe"
# Without a console: a console program's window (Wine puts it at the
# screen's top left) would lie over the wizard and its photographs.
cp "$BIN/anz_marker_gui.exe" "$src/slow-runtime.exe"
head -c 300000 /dev/urandom >"$src/big.bin"
printf '<html><head><title>x</title></head><body><h1>许可协议</h1><p>第一条：可以自由使用。</p></body></html>' |
  iconv -f UTF-8 -t GBK >"$src/license.htm"
printf '使用说明\r\n第二行\r\n' | iconv -f UTF-8 -t GBK >"$src/readme.txt"
# A page picture: blue on the left. A "picture" that is no JPEG at all.
convert -size 164x335 xc:'#2050a0' \( -size 347x335 xc:'#f0f0f0' \) +append -quality 90 "$src/side.jpg"
echo "not a picture" >"$src/broken.jpg"

PRODUCT="E2E 向导"
TITLE="“${PRODUCT}”安装向导"
cat >"$WORK/setup.toml" <<TOML
pages = ["welcome", "agreement", "readme", "progress", "finish"]

[product]
name = "$PRODUCT"
version = "1.0"
author = "Anzhuang"
website = "https://example.com/author"

[page.welcome]
company = "%s 公司"
link = "https://example.com/"
picture = "src/side.jpg"

[page.readme]
picture = "src/broken.jpg"
document = "src/readme.txt"

[page.agreement]
document = "src/license.htm"


[page.install_folder]
default = 'C:\anz-wizard\%产品名称%'

[page.progress]
details = true

[page.finish]
launch = { caption = "运行 %s", file = "src/app.exe" }
readme = { caption = "打开说明", file = "src/readme.exe" }

[build]
compression = 1

[[files]]
source = "src/app.exe"
dest = '操作系统\默认安装文件夹'

[[files]]
source = "src/readme.exe"
dest = '操作系统\默认安装文件夹'

[[files]]
source = "src/big.bin"
dest = '操作系统\默认安装文件夹'

[[components]]
name = "运行库"
source = "src/slow-runtime.exe"
when = "before"
TOML
"$NATIVE/setup-build" "$WORK/setup.toml" -o "$WORK/Setup.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }


# --- 1. A whole walk, at 96 DPI ----------------------------------------------
prefix=$WORK/win7
fresh_prefix "$BIN/../wine/win7" "$prefix"
target="$prefix/drive_c/anz-wizard/$PRODUCT"
start_setup "$prefix" "$WORK/Setup.exe"
drive "$prefix" wait "$TITLE" 180 || { fail "the wizard did not appear"; finish; }
sleep 1
dump=$WORK/dump
drive "$prefix" dump "$TITLE" >"$dump.welcome"
expect_eq "welcome: Previous hidden" 0 "$(field "$dump.welcome" bPrevious 3)"
expect_eq "welcome: Next caption" "下一步(&N)->" "$(field "$dump.welcome" bNext 7)"
expect_eq "welcome: Cancel caption" "取消(&C)" "$(field "$dump.welcome" bCancel 7)"
expect_eq "welcome: title with the product name" "欢迎使用“${PRODUCT}”安装向导" "$(field "$dump.welcome" Label6 7)"
expect_eq "welcome: %s in the company name" "$PRODUCT 公司" "$(field "$dump.welcome" Label4 7)"
expect_eq "welcome: link" "https://example.com/" "$(field "$dump.welcome" Label5 7)"
expect_eq "author link shown" "1	Anzhuang" "$(field "$dump.welcome" Label1 3)	$(field "$dump.welcome" Label1 7)"
expect_eq "window client size" "0,0,511,335" "$(field "$dump.welcome" @window 6)"
drive "$prefix" fit "$TITLE" >"$WORK/fit.welcome" || fail "welcome: labels cut: $(cat "$WORK/fit.welcome")"
photo_painted wizard-welcome 60 150
# The picture is on the page and, below it, behind the button strip.
near "welcome: the page picture" "32,80,160" "$(pixel wizard-welcome 60 150)"
near "welcome: the picture behind the button strip" "32,80,160" "$(pixel wizard-welcome 120 322)"

# The close question: No keeps the page.
drive "$prefix" close "$TITLE"
drive "$prefix" wait "$PRODUCT" 20 || fail "no close question"
drive "$prefix" dump "$PRODUCT" >"$dump.question"
grep -q "安装向导没有完成“${PRODUCT}”安装，确定要退出该安装向导吗？" "$dump.question" ||
  fail "the close question has another text: $(cut -f7 "$dump.question" | tr '\n' '|')"
drive "$prefix" answer "$PRODUCT" no
drive "$prefix" gone "$PRODUCT" 20 || fail "the question stayed"
drive "$prefix" dump "$TITLE" >"$dump.afterNo" || fail "the wizard closed after No"
expect_eq "No keeps the welcome page" 1 "$(field "$dump.afterNo" Label6 3)"

drive "$prefix" click "$TITLE" bNext
sleep 1
drive "$prefix" dump "$TITLE" >"$dump.agreement"
expect_eq "agreement: Next reads I agree" "我同意(&T)" "$(field "$dump.agreement" bNext 7)"
expect_eq "agreement: Previous shown" "1	1" "$(field "$dump.agreement" bPrevious 3)	$(field "$dump.agreement" bPrevious 4)"
expect_eq "agreement: the document as text" '许可协议\r\n\r\n第一条：可以自由使用。' \
  "$(awk -F'\t' '$1 == "WebBrowser1" && $3 == 1 { print $7 }' "$dump.agreement")"
drive "$prefix" fit "$TITLE" >"$WORK/fit.agreement" || fail "agreement: labels cut: $(cat "$WORK/fit.agreement")"
photo wizard-agreement

drive "$prefix" click "$TITLE" bNext
sleep 1
drive "$prefix" dump "$TITLE" >"$dump.readme"
expect_eq "readme: Next caption" "下一步(&N)->" "$(field "$dump.readme" bNext 7)"
expect_eq "readme: the text document" '使用说明\r\n第二行\r\n' \
  "$(awk -F'\t' '$1 == "WebBrowser1" && $3 == 1 { print $7 }' "$dump.readme")"
photo_painted wizard-readme 120 322
# The readme page's picture is no JPEG: no picture, and the strip keeps the
# welcome page's.
near "readme: the broken picture leaves the face colour" "$(pixel wizard-readme 500 10)" "$(pixel wizard-readme 8 150)"
near "readme: the strip keeps the welcome picture" "32,80,160" "$(pixel wizard-readme 120 322)"
# Previous goes back to the agreement page, Next returns.
drive "$prefix" click "$TITLE" bPrevious
sleep 0.5
drive "$prefix" dump "$TITLE" >"$dump.back"
expect_eq "Previous from the readme page" "我同意(&T)" "$(field "$dump.back" bNext 7)"
drive "$prefix" click "$TITLE" bNext
sleep 0.5

# Next on the readme page starts the run; the component keeps it busy for
# 4 seconds. A close request meanwhile is refused without a question.
drive "$prefix" click "$TITLE" bNext
sleep 1
drive "$prefix" close "$TITLE"
sleep 1
drive "$prefix" dump "$TITLE" >"$dump.progress" || fail "a close request during the run closed the wizard"
for b in bPrevious bNext bCancel; do
  expect_eq "progress: $b disabled" "1	0" "$(field "$dump.progress" $b 3)	$(field "$dump.progress" $b 4)"
done
expect_eq "progress page shown" 1 "$(field "$dump.progress" ProgressBar1 3)"
drive "$prefix" wait "$PRODUCT" 1 && fail "a close request during the run asked a question"
photo wizard-progress
# The title area is painted: the face colour with black text on it, not a
# black area (the mean brightness, in percent).
title_area=$(convert "$SHOTS/wizard-progress.png" -crop 300x70+0+0 -colorspace Gray -format "%[fx:round(100*mean)]" info:)
[ "${title_area:-0}" -ge 60 ] || fail "progress: the title area is dark (brightness ${title_area:-none})"

# The finish page.
for _ in $(seq 60); do
  drive "$prefix" dump "$TITLE" >"$dump.finish"
  [ "$(field "$dump.finish" bCancel 7)" = "完成(&F)" ] && break
  sleep 0.5
done
expect_eq "finish: one button" "0 0 1" \
  "$(field "$dump.finish" bPrevious 3) $(field "$dump.finish" bNext 3) $(field "$dump.finish" bCancel 3)"
expect_eq "finish: rows" "运行 $PRODUCT|打开说明" \
  "$(field "$dump.finish" Option1Label 7)|$(field "$dump.finish" Option2Label 7)"
expect_eq "finish: rows checked" "1 1" "$(field "$dump.finish" Option1Box 5) $(field "$dump.finish" Option2Box 5)"
# A screen reader names a check box by its own caption: each box carries its
# row's text (its width cuts it off on the screen).
expect_eq "finish: each box named by its row" "运行 $PRODUCT|打开说明" \
  "$(field "$dump.finish" Option1Box 7)|$(field "$dump.finish" Option2Box 7)"
grep -q '^mInstall	.*big\.bin' "$dump.finish" || fail "the details list did not list the files"
# Clicking a row's label toggles its box.
drive "$prefix" click "$TITLE" Option2Label
sleep 0.5
drive "$prefix" dump "$TITLE" >"$dump.unchecked"
expect_eq "finish: the label unchecked its box" 0 "$(field "$dump.unchecked" Option2Box 5)"
photo wizard-finish
drive "$prefix" click "$TITLE" bCancel
wait_setup_end 60
expect_eq "Setup.exe ends after the finish page" 0 "$SETUP_RC"
drive "$prefix" wait "$PRODUCT" 1 && fail "the finish page asked before closing"
cmp -s "$src/big.bin" "$target/big.bin" || fail "big.bin was not installed"
[ -f "$target/app.exe.ran" ] || fail "the checked end action did not run"
[ -f "$target/readme.exe.ran" ] && fail "the unchecked end action ran"
expect_eq "the component ran once" 1 "$(find "$prefix/drive_c" -name 'slow-runtime.exe.ran' | wc -l)"

# --- 2. Closing before the run: Yes ends without installing ------------------
prefix=$WORK/win7-cancel
fresh_prefix "$BIN/../wine/win7" "$prefix"
start_setup "$prefix" "$WORK/Setup.exe"
drive "$prefix" wait "$TITLE" 60 || fail "cancel: no wizard"
drive "$prefix" close "$TITLE"
drive "$prefix" wait "$PRODUCT" 20 || fail "cancel: no question"
drive "$prefix" answer "$PRODUCT" yes
wait_setup_end 60
# Cancelled by the user: exit code 1, which a deployment tool reads as such.
expect_eq "cancel: Setup.exe ends with the cancelled code" 1 "$SETUP_RC"
[ -e "$prefix/drive_c/anz-wizard" ] && fail "cancel: something was installed"

# --- 3. An error in the run: reported over the wizard, which then closes ----
# A damaged file in a package: "flip" changes a byte inside the file's stored
# deflate block, which then fails its checksum; "header" gives the mode-2
# block that stores the file a version no decoder accepts.
damage() {  # flip|header setup damaged-copy source-file
  python3 - "$@" <<'PY'
import sys
how, setup, out, source = sys.argv[1:5]
data, content = bytearray(open(setup, 'rb').read()), open(source, 'rb').read()
if how == "flip":
    at = data.find(content[150000:150064])
    assert at > 0, source + " is not stored verbatim"
    data[at + 10] ^= 0xFF
else:
    at = data.find(content[:64])
    assert at >= 14 and data[at - 14] == 0, source + " is not a stored mode-2 block"
    data[at - 14] = 2
open(out, 'wb').write(data)
PY
}
# Nothing of the run is left behind: neither the unfinished product file beside
# its target nor the helper libraries and the component in the temporary
# folder (only the marker the component wrote there when it ran).
temp_files() { find "$(prefix_temp "$1")" -type f ! -name '*.ran' | sort; }
expect_no_leftovers() {  # what prefix temp-files-before
  expect_eq "$1: an unfinished file left" "" "$(find "$2/drive_c/anz-wizard" -name '~*.tmp' 2>/dev/null)"
  expect_eq "$1: temporary files left" "$3" "$(temp_files "$2")"
}
damage flip "$WORK/Setup.exe" "$WORK/Damaged.exe" "$src/big.bin"
prefix=$WORK/win7-error
fresh_prefix "$BIN/../wine/win7" "$prefix"
temp_before=$(temp_files "$prefix")
start_setup "$prefix" "$WORK/Damaged.exe"
drive "$prefix" wait "$TITLE" 60 || fail "error: no wizard"
for _ in 1 2 3; do drive "$prefix" click "$TITLE" bNext; sleep 0.5; done
drive "$prefix" wait "$PRODUCT" 60 || fail "error: no message"
drive "$prefix" dump "$PRODUCT" >"$dump.error"
grep -q "安装程序遇到错误，安装未能完成。" "$dump.error" || fail "error: another message: $(cut -f7 "$dump.error" | tr '\n' '|')"
drive "$prefix" dump "$TITLE" >/dev/null || fail "error: the wizard closed before its message"
drive "$prefix" answer "$PRODUCT" ok
wait_setup_end 60
expect_eq "error: exit code" 2 "$SETUP_RC"
[ -f "$prefix/drive_c/anz-wizard/$PRODUCT/app.exe.ran" ] && fail "error: an end action ran"
expect_no_leftovers error "$prefix" "$temp_before"

# --- 3b. Errors in setups without pages (silent runs) -----------------------
# A product file while it is written, and a support file (the readme
# document) while the package loads, in mode 1 and in mode 2. The message
# has the product's name as its caption once loading is over, none before.
head -c 300000 /dev/urandom >"$src/noise.bin"
while IFS='|' read -r -u 3 name mode how file caption; do
  [ "$caption" = product ] && caption=$PRODUCT || caption=""
  sed -e '/^pages = /d' -e "s/^compression = .*/compression = $mode/" \
    -e 's|document = "src/readme.txt"|document = "src/noise.bin"|' "$WORK/setup.toml" >"$WORK/$name.toml"
  "$NATIVE/setup-build" "$WORK/$name.toml" -o "$WORK/$name.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
    >"$WORK/build-$name.log" 2>&1 || { cat "$WORK/build-$name.log"; fail "setup-build ($name)"; continue; }
  damage "$how" "$WORK/$name.exe" "$WORK/$name-damaged.exe" "$src/$file" || { fail "$name: not damaged"; continue; }
  prefix=$WORK/win7-$name fails_before=$E2E_FAILS
  fresh_prefix "$BIN/../wine/win7" "$prefix"
  temp_before=$(temp_files "$prefix")
  start_setup "$prefix" "$WORK/$name-damaged.exe"
  drive "$prefix" wait "$caption" 120 || fail "$name: no message"
  drive "$prefix" dump "$caption" >"$dump.$name"
  grep -q "安装程序遇到错误，安装未能完成。" "$dump.$name" ||
    fail "$name: another message: $(cut -f7 "$dump.$name" | tr '\n' '|')"
  drive "$prefix" dump "$TITLE" >/dev/null 2>&1 && fail "$name: a wizard showed"
  drive "$prefix" answer "$caption" ok
  wait_setup_end 60
  expect_eq "$name: exit code" 2 "$SETUP_RC"
  expect_no_leftovers "$name" "$prefix" "$temp_before"
  # A prefix is most of a gigabyte: only a failed case keeps its own.
  if [ "$E2E_FAILS" -eq "$fails_before" ]; then
    WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
done 3<<'CASES'
silent-product|1|flip|big.bin|product
silent-support|1|flip|noise.bin|none
silent-mode2|2|header|noise.bin|none
CASES

# --- 4. 144 DPI: everything scaled, nothing cut ------------------------------
prefix=$WORK/win7-144
fresh_prefix "$BIN/../wine/win7" "$prefix"
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
  /d 144 /f >/dev/null 2>&1
start_setup "$prefix" "$WORK/Setup.exe"
drive "$prefix" wait "$TITLE" 60 || fail "144 DPI: no wizard"
sleep 1
drive "$prefix" dump "$TITLE" >"$dump.144"
expect_eq "144 DPI: client size 1.5 times" "0,0,767,503" "$(field "$dump.144" @window 6)"
expect_eq "144 DPI: Next button" "498,455,113,37" "$(field "$dump.144" bNext 6)"
drive "$prefix" fit "$TITLE" >"$WORK/fit.144" || fail "144 DPI: labels cut: $(cat "$WORK/fit.144")"
photo wizard-welcome-144
drive "$prefix" click "$TITLE" bNext
sleep 1
drive "$prefix" fit "$TITLE" >"$WORK/fit.144b" || fail "144 DPI agreement: labels cut: $(cat "$WORK/fit.144b")"
photo wizard-agreement-144
drive "$prefix" close "$TITLE"
drive "$prefix" wait "$PRODUCT" 20 && drive "$prefix" answer "$PRODUCT" yes
wait_setup_end 60

finish
