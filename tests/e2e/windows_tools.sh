#!/usr/bin/env bash
# The Windows builds of setup-build and setup-inspect under Wine, against
# the Linux builds of the same sources, on every example:
#  - the Linux builder, run on copies of the example in two other folders
#    with fresh file times, gives the same bytes both times (stored source
#    paths relative to the manifest, SOURCE_DATE_EPOCH capping file times);
#  - setup-build.exe, run from yet another folder, gives those same bytes;
#  - setup-inspect.exe lists, tests, dumps, extracts and takes the icon of
#    that setup exactly as the Linux setup-inspect does;
#  - setup-build.exe --sign-command runs the command through cmd.exe once
#    per carried program, then on the setup, in place, a path with a blank
#    and an & quoted; a failing command ends the build with its output and
#    exit code and leaves no setup.
#   windows_tools.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=$(realpath "${4:-$BIN/../../native/bin}")
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
source "$HERE/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK"
for tool in setup-build setup-inspect; do
  [ -x "$NATIVE/$tool" ] || { fail "$NATIVE/$tool is missing (build the native preset first)"; finish; }
  [ -f "$BIN/$tool.exe" ] || { fail "$BIN/$tool.exe is missing"; finish; }
done
export SOURCE_DATE_EPOCH=1700000000
prefix=$WORK/prefix
fresh_prefix "$BIN/../wine/win7" "$prefix"
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true' EXIT
wine_tool() { ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$BIN/$1.exe" "${@:2}"; }
winpath() { echo "Z:$(tr / '\\' <<<"$1")"; }
# A copy of an example whose files all carry a new, different time.
copy_example() {  # example folder
  mkdir -p "$(dirname "$2")"
  cp -r "$ROOT/examples/$1" "$2"
  find "$2" -type f -exec touch -d "@$((SOURCE_DATE_EPOCH + RANDOM))" {} +
}
# Windows console text ends its lines with CR LF.
same_text() {  # what linux-file windows-file
  if ! diff -u "$2" <(tr -d '\r' <"$3") >"$WORK/diff.txt"; then
    fail "$1 differs between Linux and Windows: $(head -20 "$WORK/diff.txt")"
  fi
}
same_bytes() {  # what file file
  cmp -s "$2" "$3" || fail "$1: $2 and $3 differ ($(cmp "$2" "$3" 2>&1 | head -1))"
}
runtime=(--stub "$BIN/Setup.exe" --helpers "$BIN")
runtime_win=(--stub "$(winpath "$BIN/Setup.exe")" --helpers "$(winpath "$BIN")")

for example in silent demo; do
  out=$WORK/$example
  mkdir -p "$out"
  copy_example "$example" "$WORK/first place/$example"
  copy_example "$example" "$WORK/second/a/b/$example"
  "$NATIVE/setup-build" "$WORK/first place/$example/setup.toml" -o "$out/linux-1.exe" "${runtime[@]}" \
    >"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "$example: setup-build"; continue; }
  "$NATIVE/setup-build" "$WORK/second/a/b/$example/setup.toml" -o "$out/linux-2.exe" "${runtime[@]}" \
    >>"$out/build.log" 2>&1 || { cat "$out/build.log"; fail "$example: setup-build (second folder)"; continue; }
  same_bytes "$example built from two folders" "$out/linux-1.exe" "$out/linux-2.exe"

  # setup-build.exe, started in a third folder on a relative manifest path.
  copy_example "$example" "$WORK/third/$example"
  (cd "$WORK/third" && wine_tool setup-build "$example\\setup.toml" -o "$(winpath "$out/windows.exe")" \
     "${runtime_win[@]}") >"$out/build-windows.log" 2>&1 ||
    { cat "$out/build-windows.log"; fail "$example: setup-build.exe"; continue; }
  same_bytes "$example built by setup-build.exe and setup-build" "$out/linux-1.exe" "$out/windows.exe"

  setup=$out/linux-1.exe
  for command in list test dump; do
    "$NATIVE/setup-inspect" "$command" "$setup" >"$out/$command-linux.txt" 2>&1 ||
      fail "$example: setup-inspect $command"
    wine_tool setup-inspect "$command" "$(winpath "$setup")" >"$out/$command-windows.txt" 2>"$out/$command-windows.err" ||
      { cat "$out/$command-windows.err"; fail "$example: setup-inspect.exe $command"; }
    same_text "$example: $command" "$out/$command-linux.txt" "$out/$command-windows.txt"
  done
  # The stored source paths are the manifest's own relative paths.
  grep -q 'from files\\hello.txt\|from app\\' "$out/list-linux.txt" ||
    fail "$example: the listing shows no manifest-relative source path: $(grep -m3 'from ' "$out/list-linux.txt")"
  if grep -q "$WORK" "$out/list-linux.txt"; then fail "$example: the listing shows the building folder"; fi

  "$NATIVE/setup-inspect" extract "$setup" -o "$out/extract-linux" >/dev/null || fail "$example: setup-inspect extract"
  wine_tool setup-inspect extract "$(winpath "$setup")" -o "$(winpath "$out/extract-windows")" >/dev/null ||
    fail "$example: setup-inspect.exe extract"
  diff -r "$out/extract-linux" "$out/extract-windows" >"$out/extract.diff" ||
    fail "$example: extract differs: $(head -5 "$out/extract.diff")"
  [ -n "$(ls -A "$out/extract-linux" 2>/dev/null)" ] || fail "$example: nothing extracted"

  "$NATIVE/setup-inspect" icon "$setup" -o "$out/icon-linux.ico" || fail "$example: setup-inspect icon"
  wine_tool setup-inspect icon "$(winpath "$setup")" -o "$(winpath "$out/icon-windows.ico")" ||
    fail "$example: setup-inspect.exe icon"
  same_bytes "$example: icon" "$out/icon-linux.ico" "$out/icon-windows.ico"
done

# A damaged package: both report it with exit status 1.
head -c -100 "$WORK/silent/linux-1.exe" >"$WORK/damaged.exe"
rc=0; "$NATIVE/setup-inspect" test "$WORK/damaged.exe" >/dev/null 2>&1 || rc=$?
expect_eq "Linux test of a damaged setup" 1 "$rc"
rc=0; wine_tool setup-inspect test "$(winpath "$WORK/damaged.exe")" >/dev/null 2>&1 || rc=$?
expect_eq "Windows test of a damaged setup" 1 "$rc"

# A signing command on Windows: a stand-in for a service's tool that records
# each path and appends the certificate table of a program signed here.
signing=$WORK/signing
mkdir -p "$signing/out & co"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signing/key.pem" -out "$signing/cert.pem" -days 2 \
  -subj "/CN=Anz Tools Signer" -addext extendedKeyUsage=codeSigning 2>"$signing/openssl.log"
osslsigncode sign -certs "$signing/cert.pem" -key "$signing/key.pem" -h sha256 -in "$BIN/anz_exit_now.exe" \
  -out "$signing/reference.exe" >"$signing/sign.log" 2>&1 || { cat "$signing/sign.log"; fail "signing the reference"; }
rm "$signing/key.pem"
signer="\"$(winpath "$BIN/anz_fake_signer.exe")\" \"$(winpath "$signing/calls.log")\" \"$(winpath "$signing/reference.exe")\""
setup="$signing/out & co/Setup.exe"
(cd "$WORK/third" && wine_tool setup-build "silent\\setup.toml" -o "$(winpath "$setup")" "${runtime_win[@]}" \
   --uninstaller "$(winpath "$BIN/Uninstall.exe")" --sign-command "$signer {file}") >"$signing/build.log" 2>&1 ||
  { cat "$signing/build.log"; fail "setup-build.exe --sign-command"; }
mapfile -t calls < <(tr -d '\r' <"$signing/calls.log" 2>/dev/null)
expect_eq "signing command: programs signed, in order" "unpack.dll codec.dll music.dll Uninstall.exe Setup.exe" \
  "$(for c in "${calls[@]}"; do basename "$(tr '\\' / <<<"$c")"; done | tr '\n' ' ' | sed 's/ $//')"
expect_eq "signing command: the setup signed in place" "$(winpath "$setup")" "${calls[4]:-}"
listing=$("$NATIVE/setup-inspect" list "$setup" 2>&1)
for program in "" " of unpack.dll" " of codec.dll" " of music.dll" " of Uninstall.exe"; do
  grep -q "^signature$program: signed by CN=Anz Tools Signer" <<<"$listing" ||
    fail "signing command: setup-inspect list: signature$program: $(grep "^signature$program:" <<<"$listing")"
done
rc=0
(cd "$WORK/third" && wine_tool setup-build "silent\\setup.toml" -o "$(winpath "$signing/refused.exe")" \
   "${runtime_win[@]}" --sign-command "$signer {file} fail") >"$signing/refused.log" 2>&1 || rc=$?
expect_eq "a failing signing command: setup-build.exe's exit code" 7 "$rc"
grep -q "the service refused to sign" "$signing/refused.log" || fail "a failing signing command: its output is not shown"
[ ! -e "$signing/refused.exe" ] || fail "a failing signing command: an unsigned setup was left"

# Both tools tell the same version.
expect_eq "setup-build version" "$("$NATIVE/setup-build" --version)" "$(wine_tool setup-build --version | tr -d '\r')"
expect_eq "setup-inspect version" "$("$NATIVE/setup-inspect" --version)" "$(wine_tool setup-inspect --version | tr -d '\r')"
finish
