#!/usr/bin/env bash
# Signed setups under Wine, with a throwaway code-signing certificate made
# here by openssl (no key is kept anywhere):
#  1. setup-build --sign in each form (appended, resource, media): the setup
#     program verifies against the certificate, setup-inspect accepts the
#     package and names the signer, Setup.exe installs every file with its
#     exact bytes, and the installed uninstaller is signed too;
#  2. one byte of a signed setup's compressed header block flipped: the
#     signature no longer verifies and Setup.exe refuses the package as
#     damaged (exit code 2, nothing installed, no temporary DLL left);
#  3. setups signed by hand with osslsigncode, including one of the older,
#     unaligned layout (the tool pads it before its table): they install;
#  4. a key in a software token (softhsm2) through --sign-pkcs11-module,
#     the PIN from the environment or a file: the setup and every program
#     it carries verify, the PIN is in no output, the setup installs;
#  5. --sign-command: a wrapper that records its calls signs each carried
#     program, then the setup, in place; a failing command ends the build
#     with its output and exit status and leaves no setup.
# Every signed setup's carried programs (helper libraries, uninstaller),
# as setup-inspect extracts them, verify too.
#   signing.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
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

# The certificate, its key and a PKCS#12 bundle protected by a password.
cert=$WORK/cert
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$cert/key.pem" -out "$cert/cert.pem" -days 2 \
  -subj "/CN=Anz E2E Signer/O=Anzhuang Tests" -addext extendedKeyUsage=codeSigning 2>"$cert/openssl.log"
printf 'e2e-%s' "$RANDOM$RANDOM" >"$cert/password"
openssl pkcs12 -export -inkey "$cert/key.pem" -in "$cert/cert.pem" -out "$cert/cert.p12" \
  -passout "file:$cert/password"
rm "$cert/key.pem"

verifies() {  # program -> status of osslsigncode verify against the test certificate
  osslsigncode verify -in "$1" -CAfile "$cert/cert.pem" >"$WORK/verify.log" 2>&1
}

src=$WORK/src
cp "$BIN/anz_exit_now.exe" "$src/app.exe"
head -c 400000 /dev/urandom >"$src/data.bin"
seq 1 20000 >"$src/numbers.txt"

manifest() {  # product-name [extra build lines] -> the manifest's path
  local file="$WORK/$1.toml"
  cat >"$file" <<TOML
[product]
name = "$1"
version = "${VERSION:-1.0}"

[page.install_folder]
default = 'C:\\anz-sign\\%产品名称%'

[uninstaller]
enabled = true
name = '卸载 %产品名称%'
folder = '操作系统\\默认安装文件夹'

[build]
$2

[[files]]
source = "src/app.exe"
dest = '操作系统\\默认安装文件夹\\bin'

[[files]]
source = "src/data.bin"
dest = '操作系统\\默认安装文件夹'

[[files]]
source = "src/numbers.txt"
dest = '操作系统\\默认安装文件夹'
TOML
  echo "$file"
}

build() {  # name output args... -> builds, prints the log on failure
  local name=$1 output=$2
  shift 2
  "$NATIVE/setup-build" "$(manifest "$name" "${BUILD_LINES:-}")" -o "$output" --stub "$BIN/Setup.exe" \
    --helpers "$BIN" "$@" >"$WORK/$name.build.log" 2>&1 || { cat "$WORK/$name.build.log"; fail "$name: setup-build $*"; }
}

target_of() { echo "$prefix/drive_c/anz-sign/$1"; }

# Each program the setup carries, as extracted below _runtime/, verifies
# against `certificate`, and setup-inspect list names `subject` as the
# signer of the setup and of each of them.
carried_verify() {  # label output certificate subject
  local label=$1 output=$2 certificate=$3 subject=$4 dir=$WORK/extract-$RANDOM program listing
  "$NATIVE/setup-inspect" extract "$output" -o "$dir" >"$WORK/extract.log" 2>&1 ||
    { cat "$WORK/extract.log"; fail "$label: setup-inspect extract"; return; }
  listing=$("$NATIVE/setup-inspect" list "$output")
  for program in unpack.dll codec.dll music.dll Uninstall.exe; do
    osslsigncode verify -in "$dir/_runtime/$program" -CAfile "$certificate" >"$WORK/verify.log" 2>&1 ||
      { cat "$WORK/verify.log"; fail "$label: the carried $program does not verify"; }
    grep -q "^signature of $program: signed by .*CN=$subject" <<<"$listing" ||
      fail "$label: setup-inspect list does not name the signer of $program"
  done
  grep -q "^signature: signed by .*CN=$subject" <<<"$listing" || fail "$label: setup-inspect list: no signer of the setup"
  rm -rf "$dir"
}

# Installs silently (no pages; a parameter keeps it from relaunching
# elevated) and returns Setup.exe's exit code.
install() {  # program
  local rc=0
  ANZ_WINEPREFIX=$prefix timeout 180 "$SCRIPTS/wine-run" "$1" x >/dev/null 2>"$WORK/install.err" || rc=$?
  for _ in $(seq 600); do prefix_runs "$prefix" 'Setup\.exe' || break; sleep 0.1; done
  return $rc
}

check_installed() {  # name
  local target
  target=$(target_of "$1")
  cmp -s "$src/app.exe" "$target/bin/app.exe" || fail "$1: bin/app.exe differs or is missing"
  cmp -s "$src/data.bin" "$target/data.bin" || fail "$1: data.bin differs or is missing"
  cmp -s "$src/numbers.txt" "$target/numbers.txt" || fail "$1: numbers.txt differs or is missing"
}

# 1. setup-build --sign in each form.
for form in appended resource media; do
  name="签名 $form"
  case $form in
    appended) output=$WORK/appended.exe program=$output args=() ;;
    resource) output=$WORK/resource.exe program=$output args=(--form resource) ;;
    media) output=$WORK/media program=$output/Setup.exe args=(--volume-size 200000) ;;
  esac
  build "$name" "$output" "${args[@]}" --sign "$cert/cert.p12" --sign-password-file "$cert/password" \
    --sign-name "Anz E2E" || continue
  grep -qF "$(cat "$cert/password")" "$WORK/$name.build.log" && fail "$form: the password is in the output"
  verifies "$program" || { cat "$WORK/verify.log"; fail "$form: the signed setup does not verify"; }
  carried_verify "$form" "$output" "$cert/cert.pem" "Anz E2E Signer"
  "$NATIVE/setup-inspect" test "$output" >"$WORK/$form.test.log" 2>&1 ||
    { cat "$WORK/$form.test.log"; fail "$form: setup-inspect test refuses the signed setup"; }
  signer=$("$NATIVE/setup-inspect" list "$output" | grep '^signature:' || true)
  [[ $signer == "signature: signed by O=Anzhuang Tests, CN=Anz E2E Signer"* ||
     $signer == "signature: signed by CN=Anz E2E Signer, O=Anzhuang Tests"* ]] ||
    fail "$form: setup-inspect list shows [$signer]"
  rc=0
  install "$program" || rc=$?
  expect_eq "$form: Setup.exe exit code" 0 "$rc"
  check_installed "$name"
  uninstaller="$(target_of "$name")/卸载 $name.exe"
  if [ -f "$uninstaller" ]; then
    verifies "$uninstaller" || { cat "$WORK/verify.log"; fail "$form: the installed uninstaller does not verify"; }
  else
    fail "$form: no uninstaller was installed"
  fi
done

# The password from the environment (written into a private temporary
# file for the tool); a wrong one stops the build and leaves no setup.
ANZ_SIGN_PASSWORD=$(cat "$cert/password") build "签名 env" "$WORK/env.exe" --sign "$cert/cert.p12"
verifies "$WORK/env.exe" || fail "password from the environment: the setup does not verify"
echo wrong >"$WORK/wrong-password"
if "$NATIVE/setup-build" "$(manifest "签名 wrong" "")" -o "$WORK/wrong.exe" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" --sign "$cert/cert.p12" --sign-password-file "$WORK/wrong-password" >"$WORK/wrong.log" 2>&1; then
  fail "a wrong password: the build succeeded"
fi
grep -q "osslsigncode exit status" "$WORK/wrong.log" || fail "a wrong password: [$(cat "$WORK/wrong.log")]"
[ ! -e "$WORK/wrong.exe" ] || fail "a wrong password: an unsigned setup was left"
[ -z "$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'anz-sign-*' -newer "$WORK/wrong-password" 2>/dev/null)" ] ||
  fail "a wrong password: the private temporary folder was left"

# 2. A flipped byte in the compressed header block of a signed setup.
python3 - "$WORK/appended.exe" "$WORK/flipped.exe" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
pe = struct.unpack_from('<I', b, 0x3C)[0]
magic = struct.unpack_from('<H', b, pe + 24)[0]
entry = pe + 24 + (112 if magic == 0x20B else 96) + 4 * 8
table, _ = struct.unpack_from('<II', b, entry)
header, size = struct.unpack_from('<II', b, table - 96 + 76)
b[header + size // 2] ^= 0x40
open(sys.argv[2], 'wb').write(b)
PY
if verifies "$WORK/flipped.exe"; then fail "flipped: the damaged setup still verifies"; fi
temp=$(prefix_temp "$prefix")
dlls_before=$(find "$temp" -iname '*.dll' 2>/dev/null | wc -l)
mkdir -p "$WORK/flipped" && cp "$WORK/flipped.exe" "$WORK/flipped/Setup.exe"
rm -rf "$(target_of '签名 appended')"
# Setup.exe reports the damage in a message box (no title yet: the
# configuration was never read), answered by the driver, and ends.
rm -f "$WORK/flipped.rc"
(rc=0; ANZ_WINEPREFIX=$prefix timeout 180 "$SCRIPTS/wine-run" "$WORK/flipped/Setup.exe" x >/dev/null \
   2>"$WORK/flipped.err" || rc=$?; echo $rc >"$WORK/flipped.rc") &
boxes=0
for _ in $(seq 150); do
  [ -s "$WORK/flipped.rc" ] && break
  if ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" answer "" ok >/dev/null 2>&1; then
    boxes=$((boxes + 1))
  fi
  sleep 0.5
done
wait
expect_eq "flipped: message boxes shown" 1 "$boxes"
expect_eq "flipped: Setup.exe exit code" 2 "$(cat "$WORK/flipped.rc")"
[ ! -e "$(target_of '签名 appended')" ] || fail "flipped: something was installed"
expect_eq "flipped: temporary DLLs left" "$dlls_before" "$(find "$temp" -iname '*.dll' 2>/dev/null | wc -l)"

# 3. Signed by hand: a setup of the current layout, and one of the older
# layout whose length is no multiple of 8.
sign_by_hand() {  # in out
  rm -f "$2"
  osslsigncode sign -pkcs12 "$cert/cert.p12" -readpass "$cert/password" -h sha256 -n "by hand" \
    -in "$1" -out "$2" >"$WORK/sign.log" 2>&1 || { cat "$WORK/sign.log"; fail "osslsigncode sign $1"; }
}

# The older layout: the header block right after the last chunk, without
# the zero bytes that now end the container on a multiple of 8.
unalign() {  # setup -> rewritten in place; prints the new length modulo 8
  python3 - "$1" <<'PY'
import struct, sys, zlib
path = sys.argv[1]
b = bytearray(open(path, 'rb').read())
t = len(b) - 96
count, table = struct.unpack_from('<iI', b, t + 12)
header, size = struct.unpack_from('<II', b, t + 76)
inflated = zlib.decompress(bytes(b[header:header + size]))
end = max(o + l for (_, _, _, o, l) in struct.iter_unpack('<5I', inflated[table:table + 20 * count]))
assert all(c == 0 for c in b[end:header])
trailer = bytearray(b[t:])
struct.pack_into('<I', trailer, 76, end)
out = b[:end] + b[header:header + size] + trailer
open(path, 'wb').write(out)
print(len(out) % 8)
PY
}

name="签名 by hand"
build "$name" "$WORK/hand.exe" && sign_by_hand "$WORK/hand.exe" "$WORK/hand-signed.exe"
verifies "$WORK/hand-signed.exe" || fail "by hand: does not verify"
rc=0
install "$WORK/hand-signed.exe" || rc=$?
expect_eq "by hand: Setup.exe exit code" 0 "$rc"
check_installed "$name"

# The resource form signed by hand; before signing, its PE checksum is the
# one the loader would compute.
name="签名 resource by hand"
build "$name" "$WORK/resource-hand.exe" --form resource
python3 - "$WORK/resource-hand.exe" <<'PY' || fail "resource by hand: the PE checksum is wrong"
import struct, sys
b = open(sys.argv[1], 'rb').read()
field = struct.unpack_from('<I', b, 0x3C)[0] + 24 + 64
data = b[:field] + b'\0\0\0\0' + b[field + 4:]
if len(data) % 2: data += b'\0'
total = 0
for (word,) in struct.iter_unpack('<H', data):
    total += word
    total = (total & 0xFFFF) + (total >> 16)
stored = struct.unpack_from('<I', b, field)[0]
sys.exit(0 if stored == total + len(b) else 1)
PY
sign_by_hand "$WORK/resource-hand.exe" "$WORK/resource-hand-signed.exe"
verifies "$WORK/resource-hand-signed.exe" || fail "resource by hand: does not verify"
rc=0
install "$WORK/resource-hand-signed.exe" || rc=$?
expect_eq "resource by hand: Setup.exe exit code" 0 "$rc"
check_installed "$name"

name="签名 old layout"
for VERSION in 1.0 1.00 1.000 1.0000 1.00000 1.000000 1.0000000 1.00000000; do
  build "$name" "$WORK/old.exe"
  [ "$(unalign "$WORK/old.exe")" != 0 ] && break
done
size=$(stat -c %s "$WORK/old.exe")
[ $((size % 8)) != 0 ] || fail "old layout: no build gave an unaligned length"
sign_by_hand "$WORK/old.exe" "$WORK/old-signed.exe"
verifies "$WORK/old-signed.exe" || fail "old layout: does not verify"
"$NATIVE/setup-inspect" test "$WORK/old-signed.exe" >"$WORK/old.test.log" 2>&1 ||
  { cat "$WORK/old.test.log"; fail "old layout: setup-inspect test refuses it"; }
rc=0
install "$WORK/old-signed.exe" || rc=$?
expect_eq "old layout: Setup.exe exit code" 0 "$rc"
check_installed "$name"

# 4. A key in a software token. The token's folder and its configuration
# are this run's own; the key is imported and deleted, so it lives only in
# the token.
command -v softhsm2-util >/dev/null || fail "softhsm2-util is missing (scripts/bootstrap installs softhsm2)"
export SOFTHSM2_CONF=$WORK/token/softhsm2.conf
mkdir -p "$WORK/token/tokens"
echo "directories.tokendir = $WORK/token/tokens" >"$SOFTHSM2_CONF"
pin="pin-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/token/key.pem" -out "$WORK/token/cert.pem" -days 2 \
  -subj "/CN=Anz Token Signer" -addext extendedKeyUsage=codeSigning 2>"$WORK/token/openssl.log"
openssl pkcs8 -topk8 -nocrypt -in "$WORK/token/key.pem" -out "$WORK/token/key8.pem"
softhsm2-util --init-token --free --label anz-e2e --pin "$pin" --so-pin 0000 >/dev/null
softhsm2-util --import "$WORK/token/key8.pem" --token anz-e2e --label signer --id 01 --pin "$pin" >/dev/null
rm "$WORK/token/key.pem" "$WORK/token/key8.pem"
token_args=(--sign-pkcs11-module /usr/lib/softhsm/libsofthsm2.so --sign-key "pkcs11:token=anz-e2e;object=signer"
            --sign-cert "$WORK/token/cert.pem")
name="签名 token"
ANZ_SIGN_PIN=$pin build "$name" "$WORK/token.exe" "${token_args[@]}" --sign-name "Anz E2E"
grep -qF "$pin" "$WORK/$name.build.log" && fail "token: the PIN is in setup-build's output"
osslsigncode verify -in "$WORK/token.exe" -CAfile "$WORK/token/cert.pem" >"$WORK/verify.log" 2>&1 ||
  { cat "$WORK/verify.log"; fail "token: the setup does not verify"; }
carried_verify token "$WORK/token.exe" "$WORK/token/cert.pem" "Anz Token Signer"
"$NATIVE/setup-inspect" list "$WORK/token.exe" | grep -qF "$pin" && fail "token: the PIN is in setup-inspect's output"
rc=0
install "$WORK/token.exe" || rc=$?
expect_eq "token: Setup.exe exit code" 0 "$rc"
check_installed "$name"
printf '%s' "$pin" >"$WORK/token/pin"
build "签名 token media" "$WORK/token-media" --volume-size 200000 "${token_args[@]}" --sign-pin-file "$WORK/token/pin"
carried_verify "token, media, PIN file" "$WORK/token-media" "$WORK/token/cert.pem" "Anz Token Signer"
osslsigncode verify -in "$WORK/token-media/Setup.exe" -CAfile "$WORK/token/cert.pem" >/dev/null 2>&1 ||
  fail "token, media: Setup.exe does not verify"

# 5. A signing service's tool, stood in for by a wrapper that records each
# path it is given and signs that file in place.
cat >"$WORK/service-sign" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$WORK/service.calls"
osslsigncode sign -pkcs12 "$cert/cert.p12" -readpass "$cert/password" -h sha256 -in "\$1" -out "\$1.signed" \
  >/dev/null && mv "\$1.signed" "\$1"
SH
chmod +x "$WORK/service-sign"
rm -f "$WORK/service.calls"
name="签名 command"
build "$name" "$WORK/command media" --volume-size 200000 --sign-command "$WORK/service-sign {file}"
mapfile -t calls <"$WORK/service.calls"
expect_eq "command: calls" 5 "${#calls[@]}"
expect_eq "command: programs signed, in order" "unpack.dll codec.dll music.dll Uninstall.exe Setup.exe" \
  "$(for c in "${calls[@]}"; do basename "$c"; done | tr '\n' ' ' | sed 's/ $//')"
expect_eq "command: the setup signed in place" "$WORK/command media/Setup.exe" "${calls[4]:-}"
verifies "$WORK/command media/Setup.exe" || { cat "$WORK/verify.log"; fail "command: Setup.exe does not verify"; }
carried_verify command "$WORK/command media" "$cert/cert.pem" "Anz E2E Signer"
rc=0
install "$WORK/command media/Setup.exe" || rc=$?
expect_eq "command: Setup.exe exit code" 0 "$rc"
check_installed "$name"
rc=0
"$NATIVE/setup-build" "$(manifest "签名 refused" "")" -o "$WORK/refused.exe" --stub "$BIN/Setup.exe" --helpers "$BIN" \
  --sign-command 'echo "the service refused the request" >&2; exit 7 # {file}' >"$WORK/refused.log" 2>&1 || rc=$?
expect_eq "a failing command: setup-build's exit status" 7 "$rc"
grep -q "the service refused the request" "$WORK/refused.log" || fail "a failing command: its output is not shown"
[ ! -e "$WORK/refused.exe" ] || fail "a failing command: an unsigned setup was left"
finish
