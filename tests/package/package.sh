#!/usr/bin/env bash
# scripts/package makes a Debian package and a Windows archive that work on
# their own, away from this tree:
#  - the .deb holds only the installed layout (/usr/bin, the runtimes in
#    /usr/share/anzhuang/runtime and runtime-x64, docs, man pages), its
#    version is the tools' own, and its runtimes are the shipped 32-bit build
#    and the x86-64 build byte for byte;
#  - unpacked into a scratch root (dpkg -x), its setup-build, started from
#    another folder with no --stub or --helpers, builds the example it ships
#    into the same bytes as the build tree's setup-build given the runtime,
#    for x86 and for x64 (each from its own runtime);
#  - a setup-build copied away from any runtime says where it looked;
#  - the Windows archive, unzipped into a Wine prefix, builds the same example
#    into the same bytes with its own setup-build.exe and runtimes, for both
#    architectures.
#   package.sh SOURCE_ROOT WORK_DIR
ROOT=$(realpath "$1") WORK=$(realpath -m "$2")
SCRIPTS=$ROOT/scripts
source "$ROOT/tests/e2e/lib.sh"

rm -rf "$WORK" && mkdir -p "$WORK"
"$SCRIPTS/package" --no-build "$WORK/out" >"$WORK/package.log" 2>&1 ||
  { cat "$WORK/package.log"; fail "scripts/package"; finish; }
version=$("$ROOT/build/native/bin/setup-build" --version | awk '{print $2}')
deb=$(ls "$WORK"/out/anzhuang_*.deb)
zip=$WORK/out/anzhuang-$version-windows-x64.zip
[ -f "$zip" ] || { fail "no Windows archive $zip"; finish; }
expect_eq "the package's version" "$version" "$(dpkg-deb -f "$deb" Version)"
expect_eq "the package's file name" "anzhuang_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends names no libc6: $(dpkg-deb -f "$deb" Depends)"

# The layout: nothing outside the four places, and what each must hold.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/contents.txt"
stray=$(grep -v -E '^/$|^/(usr/?|usr/bin/.*|usr/share/?|usr/share/anzhuang/.*|usr/share/doc/?|usr/share/doc/anzhuang/.*|usr/share/man/?|usr/share/man/man1/.*)$' \
        "$WORK/contents.txt" || true)
expect_eq "files outside the installed layout" "" "$stray"
for f in /usr/bin/setup-build /usr/bin/setup-inspect /usr/share/man/man1/setup-build.1.gz \
         /usr/share/man/man1/setup-inspect.1.gz /usr/share/doc/anzhuang/README.md \
         /usr/share/doc/anzhuang/docs/manifest.md /usr/share/doc/anzhuang/examples/silent/setup.toml \
         /usr/share/anzhuang/runtime/Setup.exe /usr/share/anzhuang/runtime/Uninstall.exe \
         /usr/share/anzhuang/runtime/unpack.dll /usr/share/anzhuang/runtime/codec.dll \
         /usr/share/anzhuang/runtime/music.dll; do
  grep -qxF "$f" "$WORK/contents.txt" || fail "the package lacks $f"
  x64=${f/\/runtime\//\/runtime-x64\/}
  [ "$x64" = "$f" ] || grep -qxF "$x64" "$WORK/contents.txt" || fail "the package lacks $x64"
done

# What Debian requires of a package and a licence requires of a copy: the
# copyright file naming our licence and the third-party code, a changelog
# with this version, an address for reports, osslsigncode recommended for
# signing, and no Windows file marked executable.
for f in /usr/share/doc/anzhuang/copyright /usr/share/doc/anzhuang/changelog.gz; do
  grep -qxF "$f" "$WORK/contents.txt" || fail "the package lacks $f"
done
expect_eq "the package's Recommends" "osslsigncode" "$(dpkg-deb -f "$deb" Recommends)"
case "$(dpkg-deb -f "$deb" Maintainer)" in
  *@localhost*|*@localhost.*|"") fail "the maintainer's address is no address: $(dpkg-deb -f "$deb" Maintainer)" ;;
esac
windows_exec=$(dpkg-deb -c "$deb" | awk '$1 ~ /x/ && $6 ~ /\.(exe|dll)$/ {print $6}')
expect_eq "Windows files with the executable bit in the .deb" "" "$windows_exec"
if command -v lintian >/dev/null; then
  # Errors and warnings only: informational tags are advice, not faults.
  lintian --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 ||
    { cat "$WORK/lintian.log"; fail "lintian finds errors or warnings in the .deb"; }
else
  echo "lintian is not installed: the .deb is not checked by it"
fi

scratch=$WORK/root
dpkg -x "$deb" "$scratch"
zcat "$scratch/usr/share/doc/anzhuang/changelog.gz" | head -1 | grep -qF "anzhuang ($version)" ||
  fail "the changelog's newest entry is not $version"
grep -q '^License: Zlib' "$scratch/usr/share/doc/anzhuang/copyright" || fail "the copyright file names no zlib licence"
for third in zlib "LZMA SDK" "toml++" CLI11; do
  grep -qF "$third" "$scratch/usr/share/doc/anzhuang/copyright" || fail "the copyright file does not name $third"
done
for f in Setup.exe Uninstall.exe unpack.dll codec.dll music.dll; do
  cmp -s "$scratch/usr/share/anzhuang/runtime/$f" "$ROOT/build/win32/bin/$f" ||
    fail "the packaged $f is not the shipped 32-bit build's"
  cmp -s "$scratch/usr/share/anzhuang/runtime-x64/$f" "$ROOT/build/win64/bin/$f" ||
    fail "the packaged runtime-x64/$f is not the x86-64 build's"
done
expect_eq "installed setup-build --version" "setup-build $version" "$("$scratch/usr/bin/setup-build" --version)"
expect_eq "installed setup-inspect --version" "setup-inspect $version" "$("$scratch/usr/bin/setup-inspect" --version)"
zcat "$scratch/usr/share/man/man1/setup-build.1.gz" | grep -q 'SOURCE_DATE_EPOCH' || fail "the man page is not setup-build's"

# The example the package ships, built from a folder of the author's.
export SOURCE_DATE_EPOCH=1700000000
mkdir -p "$WORK/author"
cp -r "$scratch/usr/share/doc/anzhuang/examples/silent" "$WORK/author/"
(cd "$WORK/author/silent" && "$scratch/usr/bin/setup-build" setup.toml -o ../from-deb.exe) >"$WORK/deb-build.log" 2>&1 ||
  { cat "$WORK/deb-build.log"; fail "the installed setup-build"; }
"$scratch/usr/bin/setup-inspect" test "$WORK/author/from-deb.exe" >/dev/null || fail "the installed setup-inspect test"
"$ROOT/build/native/bin/setup-build" "$ROOT/examples/silent/setup.toml" -o "$WORK/from-tree.exe" \
  --stub "$ROOT/build/win32/bin/Setup.exe" --helpers "$ROOT/build/win32/bin" >/dev/null 2>&1 || fail "the build tree's setup-build"
cmp -s "$WORK/author/from-deb.exe" "$WORK/from-tree.exe" || fail "the installed builder's setup differs from the build tree's"
# The x64 setup from the runtime beside the 32-bit one, found without naming it.
(cd "$WORK/author/silent" && "$scratch/usr/bin/setup-build" setup.toml -o ../from-deb-x64.exe --arch x64) \
  >"$WORK/deb-build-x64.log" 2>&1 || { cat "$WORK/deb-build-x64.log"; fail "the installed setup-build --arch x64"; }
"$ROOT/build/native/bin/setup-build" "$ROOT/examples/silent/setup.toml" -o "$WORK/from-tree-x64.exe" --arch x64 \
  --stub "$ROOT/build/win64/bin/Setup.exe" --helpers "$ROOT/build/win64/bin" >/dev/null 2>&1 ||
  fail "the build tree's setup-build --arch x64"
cmp -s "$WORK/author/from-deb-x64.exe" "$WORK/from-tree-x64.exe" ||
  fail "the installed builder's x64 setup differs from the build tree's"
listing=$("$scratch/usr/bin/setup-inspect" list "$WORK/author/from-deb-x64.exe")
grep -q '^architecture: x64 ' <<<"$listing" || fail "the installed builder's x64 setup is not listed as x64"

# Alone, with no runtime anywhere near: the places tried are named.
mkdir -p "$WORK/lonely/bin"
cp "$scratch/usr/bin/setup-build" "$WORK/lonely/bin/"
rc=0
(cd "$WORK/author/silent" && "$WORK/lonely/bin/setup-build" setup.toml -o ../lonely.exe) >"$WORK/lonely.log" 2>&1 || rc=$?
expect_eq "setup-build without a runtime: exit status" 1 "$rc"
grep -qF "$WORK/lonely/share/anzhuang/runtime" "$WORK/lonely.log" || fail "no place tried is named: $(cat "$WORK/lonely.log")"
[ ! -e "$WORK/author/lonely.exe" ] || fail "a setup was written without a runtime"

# The Windows archive in a Wine prefix of its own.
prefix=$WORK/prefix
# A copy of the build's ready-made prefix when there is one; wine-run makes one otherwise.
if [ -d "$ROOT/build/win64/wine/win7" ]; then fresh_prefix "$ROOT/build/win64/wine/win7" "$prefix"; fi
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true' EXIT
# The archive's licence and notices at its top level, as the tree has them.
for f in LICENSE THIRD-PARTY-NOTICES; do
  unzip -p "$zip" "anzhuang-$version-windows-x64/$f" | cmp -s - "$ROOT/$f" ||
    fail "the Windows archive lacks $f at its top level"
done
unzip -q "$zip" -d "$prefix/drive_c"
tools="C:\\anzhuang-$version-windows-x64"
mkdir -p "$prefix/drive_c/work"
cp -r "$prefix/drive_c/anzhuang-$version-windows-x64/examples/silent" "$prefix/drive_c/work/"
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$prefix/drive_c/anzhuang-$version-windows-x64/setup-build.exe" \
  'C:\work\silent\setup.toml' -o 'C:\work\from-zip.exe' >"$WORK/zip-build.log" 2>&1 ||
  { cat "$WORK/zip-build.log"; fail "the archive's setup-build.exe ($tools)"; }
cmp -s "$prefix/drive_c/work/from-zip.exe" "$WORK/from-tree.exe" ||
  fail "the archive's setup-build.exe gives other bytes than the Linux builder"
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$prefix/drive_c/anzhuang-$version-windows-x64/setup-build.exe" \
  'C:\work\silent\setup.toml' -o 'C:\work\from-zip-x64.exe' --arch x64 >"$WORK/zip-build-x64.log" 2>&1 ||
  { cat "$WORK/zip-build-x64.log"; fail "the archive's setup-build.exe --arch x64"; }
cmp -s "$prefix/drive_c/work/from-zip-x64.exe" "$WORK/from-tree-x64.exe" ||
  fail "the archive's setup-build.exe gives another x64 setup than the Linux builder"
rc=0
ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$prefix/drive_c/anzhuang-$version-windows-x64/setup-inspect.exe" \
  test 'C:\work\from-zip.exe' >/dev/null 2>&1 || rc=$?
expect_eq "the archive's setup-inspect.exe test" 0 "$rc"
finish
