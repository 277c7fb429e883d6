#!/usr/bin/env bash
# Setup.exe among files it did not bring, under Wine:
#  1. a "_Setup.dat" and "Data\" volumes of another product planted beside a
#     setup that carries its own package (appended, appended and signed,
#     resource form): the setup installs its own product and nothing of the
#     other; a bare Setup.exe beside the same files installs that media
#     package, as it should;
#  2. a signed media setup carries the SHA-256 of "_Setup.dat" and of each
#     volume: unchanged it installs; one changed byte in a volume or in
#     "_Setup.dat" is a damaged package (exit code 2, nothing installed).
#     The bytes changed are ones nothing else checks (stored data, a
#     reserved trailer field): an unsigned media folder, which carries no
#     digests, installs the changed file as before. setup-inspect test
#     agrees with Setup.exe on each folder and names the changed file;
#  3. the "Data" folder of a signed media setup re-pointed, after Setup.exe
#     checked the volume and before it writes the product files, to another
#     build's volumes of the same layout: Setup.exe reads only the file it
#     checked and installs its own product's bytes;
#  4. /LOG= naming a file through a folder the user linked to another one
#     (a Linux symbolic link, which Wine shows as a reparse point, stands in
#     for a junction): the run, elevated as every run under Wine is, ends
#     with exit code 2 before anything is installed and the file behind the
#     link stays as it was; the same setup with a plain log path installs.
#   hostile.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
source "$(dirname "$0")/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK/src" "$WORK/cert" "$WORK/home"
prefix=$WORK/win7
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true' EXIT
export HOME=$WORK/home
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"
fresh_prefix "$BIN/../wine/win7" "$prefix"

# A throwaway code-signing certificate; its key goes into the PKCS#12 file only.
cert=$WORK/cert
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$cert/key.pem" -out "$cert/cert.pem" -days 2 \
  -subj "/CN=Anz Hostile Signer" -addext extendedKeyUsage=codeSigning 2>"$cert/openssl.log"
printf 'h-%s' "$RANDOM$RANDOM" >"$cert/password"
openssl pkcs12 -export -inkey "$cert/key.pem" -in "$cert/cert.pem" -out "$cert/cert.p12" \
  -passout "file:$cert/password"
rm "$cert/key.pem"
SIGN=(--sign "$cert/cert.p12" --sign-password-file "$cert/password" --sign-name "Anz Hostile")

src=$WORK/src
head -c 300000 /dev/urandom >"$src/own.bin"
head -c 300000 /dev/urandom >"$src/foreign.bin"

manifest() {  # product-name file [compression] -> the manifest's path
  local file="$WORK/$1.toml"
  cat >"$file" <<TOML
[product]
name = "$1"
version = "1.0"

[build]
compression = ${3:-1}

[page.install_folder]
default = 'C:\\anz-hostile\\%产品名称%'

[[files]]
source = "${SOURCES:-src}/$2"
dest = '操作系统\\默认安装文件夹'
${EXTRA:-}
TOML
  echo "$file"
}

build() {  # product file output args...
  local product=$1 file=$2 output=$3
  shift 3
  "$NATIVE/setup-build" "$(manifest "$product" "$file" "${COMPRESSION:-1}")" -o "$output" --stub "$BIN/Setup.exe" \
    --helpers "$BIN" "$@" >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build $product $*"; }
}

target() { echo "$prefix/drive_c/anz-hostile/$1"; }

# Silent: no window, and a failure is the exit code alone.
install() {  # program [switches...] -> Setup.exe's exit code
  local rc=0 program=$1
  shift
  ANZ_WINEPREFIX=$prefix timeout 180 "$SCRIPTS/wine-run" "$program" /S "$@" >/dev/null 2>>"$WORK/wine.log" || rc=$?
  for _ in $(seq 600); do prefix_runs "$prefix" 'Setup\.exe' || break; sleep 0.1; done
  return $rc
}

# The other product's media package, to be planted.
build "外来" foreign.bin "$WORK/foreign" --volume-size 100000
[ -f "$WORK/foreign/Data/_0002.dat" ] || fail "the planted media package has fewer than two volumes"

# 1. Own packages with the other one's files beside them.
build "本品" own.bin "$WORK/appended.exe"
build "本品" own.bin "$WORK/signed.exe" "${SIGN[@]}"
build "本品" own.bin "$WORK/resource.exe" --form resource
for form in appended signed resource bare; do
  folder=$WORK/run-$form
  mkdir -p "$folder"
  cp -r "$WORK/foreign/_Setup.dat" "$WORK/foreign/Data" "$folder/"
  if [ $form = bare ]; then cp "$BIN/Setup.exe" "$folder/Setup.exe"; else cp "$WORK/$form.exe" "$folder/Setup.exe"; fi
  rm -rf "$(target 本品)" "$(target 外来)"
  rc=0
  install "$folder/Setup.exe" || rc=$?
  expect_eq "$form: Setup.exe exit code" 0 "$rc"
  if [ $form = bare ]; then
    cmp -s "$src/foreign.bin" "$(target 外来)/foreign.bin" || fail "bare: the media package beside it was not installed"
  else
    cmp -s "$src/own.bin" "$(target 本品)/own.bin" || fail "$form: its own product was not installed"
    [ ! -e "$(target 外来)" ] || fail "$form: the planted package was installed"
  fi
done

# 2. A signed media setup vouches for its files. Stored data: a changed byte
# decodes as well as the right one.
COMPRESSION=0 build "介质" own.bin "$WORK/signed-media" --volume-size 100000 "${SIGN[@]}"
COMPRESSION=0 build "介质" own.bin "$WORK/unsigned-media" --volume-size 100000
[ -f "$WORK/signed-media/Data/_0002.dat" ] || fail "the signed media package has fewer than two volumes"
flip() {  # file offset
  printf "$(printf '\\x%02x' $(( $(od -An -tu1 -j "$2" -N1 "$1") ^ 0x20 )))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
for case in unchanged volume1 volume2 setupdat unsigned; do
  folder=$WORK/media-$case
  rm -rf "$folder" "$(target 介质)"
  if [ $case = unsigned ]; then cp -r "$WORK/unsigned-media" "$folder"; else cp -r "$WORK/signed-media" "$folder"; fi
  case $case in
    volume1 | unsigned) flip "$folder/Data/_0001.dat" 5000 ;;
    volume2) flip "$folder/Data/_0002.dat" 5000 ;;
    # A reserved dword of the trailer, which nothing reads.
    setupdat) flip "$folder/_Setup.dat" $(( $(stat -c %s "$folder/_Setup.dat") - 92 )) ;;
  esac
  inspected=0
  "$NATIVE/setup-inspect" test "$folder" >"$WORK/inspect-$case.log" 2>&1 || inspected=$?
  case $case in
    unchanged | unsigned) expect_eq "$case: setup-inspect test exit code" 0 "$inspected" ;;
    *)
      expect_eq "$case: setup-inspect test exit code" 1 "$inspected"
      changed=$(case $case in volume1) echo 'Data\_0001.dat' ;; volume2) echo 'Data\_0002.dat' ;; *) echo _Setup.dat ;; esac)
      grep -qF "FAIL $changed is damaged" "$WORK/inspect-$case.log" ||
        fail "$case: setup-inspect test does not name $changed: $(cat "$WORK/inspect-$case.log")" ;;
  esac
  rc=0
  install "$folder/Setup.exe" || rc=$?
  case $case in
    unchanged)
      expect_eq "signed media: exit code" 0 "$rc"
      cmp -s "$src/own.bin" "$(target 介质)/own.bin" || fail "signed media: not installed" ;;
    unsigned)
      expect_eq "unsigned media with a changed byte: exit code (nothing checks it)" 0 "$rc"
      [ -f "$(target 介质)/own.bin" ] && ! cmp -s "$src/own.bin" "$(target 介质)/own.bin" ||
        fail "unsigned media: the changed byte did not reach the installed file (the test changes nothing?)" ;;
    *)
      expect_eq "signed media, one byte changed in $case: exit code" 2 "$rc"
      [ ! -e "$(target 介质)/own.bin" ] || fail "signed media, $case changed: the file was installed" ;;
  esac
done

# 3. "Data" re-pointed after the check. The run is held between the check
# and the first product file by a component program that waits for the
# test: loading wrote it out of volume 1 (so that volume was checked, and
# stays held), and it runs before the files are copied. The test then puts
# a symbolic link to the other build's "Data" in place of the folder (Wine
# follows it as Windows follows a junction) and lets the component end. The
# other build differs only in the bytes of own.bin (stored, same size), so
# a volume opened again by its path would install them without a murmur.
cp "$BIN/anz_marker.exe" "$src/wait-for-go.exe"
mkdir -p "$WORK/src-other" && cp "$src/foreign.bin" "$WORK/src-other/own.bin"
WAIT_COMPONENT='
[[components]]
name = "等待"
source = "src/wait-for-go.exe"
when = "before"'
EXTRA=$WAIT_COMPONENT COMPRESSION=0 build "换卷" own.bin "$WORK/swap-signed" --volume-size 4000000 "${SIGN[@]}"
EXTRA=$WAIT_COMPONENT COMPRESSION=0 SOURCES=src-other build "换卷" own.bin "$WORK/swap-other" --volume-size 4000000
[ ! -e "$WORK/swap-signed/Data/_0002.dat" ] || fail "swap: the signed media package has more than one volume"
expect_eq "swap: the other build's volume has the same size" "$(stat -c %s "$WORK/swap-signed/Data/_0001.dat")" \
  "$(stat -c %s "$WORK/swap-other/Data/_0001.dat")"
folder=$WORK/media-swap
rm -rf "$folder" "$(target 换卷)" "$WORK/swap.rc"
cp -r "$WORK/swap-signed" "$folder"
(rc=0; install "$folder/Setup.exe" || rc=$?; echo $rc >"$WORK/swap.rc") &
waiting=
for _ in $(seq 900); do
  waiting=$(find "$prefix/drive_c" -name 'wait-for-go.exe.waiting' 2>/dev/null | head -n 1)
  [ -z "$waiting" ] && [ ! -s "$WORK/swap.rc" ] || break
  sleep 0.2
done
if [ -z "$waiting" ]; then
  fail "swap: the component never waited (the run ended, or did not get there)"
else
  [ ! -e "$(target 换卷)/own.bin" ] || fail "swap: own.bin was written before the component ran"
  mv "$folder/Data" "$folder/Data.checked"
  ln -s "$WORK/swap-other/Data" "$folder/Data"
  cmp -s "$folder/Data/_0001.dat" "$folder/Data.checked/_0001.dat" &&
    fail "swap: the volume the path leads to is still the checked one (the test swaps nothing)"
  touch "${waiting%.waiting}.go"
fi
wait
expect_eq "swap: exit code" 0 "$(cat "$WORK/swap.rc")"
cmp -s "$src/own.bin" "$(target 换卷)/own.bin" || fail "swap: the checked build's own.bin was not installed"
cmp -s "$WORK/src-other/own.bin" "$(target 换卷)/own.bin" &&
  fail "swap: the other build's own.bin was installed from the volume swapped in after the check"

# 4. A log through a linked folder.
admin=$prefix/drive_c/anz-admin user=$prefix/drive_c/anz-user
mkdir -p "$admin" "$user"
printf 'precious' >"$admin/setup.log"
ln -s "$admin" "$user/logs"
rm -rf "$(target 本品)"
rc=0
install "$WORK/appended.exe" '/LOG=C:\anz-user\logs\setup.log' || rc=$?
expect_eq "log through a linked folder: exit code" 2 "$rc"
expect_eq "log through a linked folder: the file behind the link" precious "$(cat "$admin/setup.log")"
expect_eq "log through a linked folder: what the folder behind the link holds" setup.log "$(ls "$admin")"
[ ! -e "$(target 本品)" ] || fail "log through a linked folder: the product was installed"
rc=0
install "$WORK/appended.exe" '/LOG=C:\anz-user\plain.log' || rc=$?
expect_eq "plain log path: exit code" 0 "$rc"
grep -q "exit code 0" "$user/plain.log" || fail "plain log path: no log written"
cmp -s "$src/own.bin" "$(target 本品)/own.bin" || fail "plain log path: the product was not installed"
finish
