#!/usr/bin/env bash
# What an elevated run (every run under Wine) reads back, under Wine: a run
# journal written by someone else is never carried out.
#  1. a journal planted in the user's temporary folder under the product's
#     name, which would delete a file of the machine and set an HKLM value:
#     the setup (/S) and the uninstaller (/S) leave both alone, say so in
#     their logs, and keep their own journal in the administrators' folder;
#  2. the administrators' folder made beforehand by a user (here: a folder
#     everyone may write, as its Unix mode tells Wine; or a link to a folder
#     of the user's) with such a journal in it: moved aside, made anew, the
#     journal not carried out;
#  3. a damaged journal under the product's name in the administrators'
#     folder: set aside, and the install goes on (it used to end every
#     later run with "another installation is running").
# The decision about rights itself is tested natively (folder_trust_test).
#   privilege.sh BIN_DIR SCRIPTS_DIR WORK_DIR [NATIVE_BIN_DIR]
BIN=$(realpath "$1") SCRIPTS=$(realpath "$2") WORK=$(realpath -m "$3")
NATIVE=${4:-$BIN/../../native/bin}
source "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

rm -rf "$WORK" && mkdir -p "$WORK"
"$NATIVE/setup-build" "$HERE/../../examples/silent/setup.toml" -o "$WORK/Setup.exe" --stub "$BIN/Setup.exe" \
  --helpers "$BIN" >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "setup-build"; finish; }
guid=$("$NATIVE/setup-inspect" list "$WORK/Setup.exe" | sed -n 's/.* guid \([0-9A-Fa-f-]*\).*/\1/p')
[ -n "$guid" ] || { fail "no product GUID in the listing"; finish; }

# A journal as a run writes it (start time 0: every file counts as the
# run's): a file the run "created" at C:\victim.txt, and the HKLM value
# Software\Microsoft\Windows\CurrentVersion [AnzPlanted] that "held" the
# planter's data before the run.
plant_journal() {  # path [damaged]
  python3 - "$1" "$guid" "${2:-}" <<'PY'
import struct, sys
path, guid, damaged = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
def text(b): return struct.pack('<I', len(b)) + b
def fnv(b):
    h = 2166136261
    for c in b: h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h
def record(kind, p, other=b'', root=0, existed=0, number=0, data=b''):
    payload = bytes([kind]) + text(p) + text(other) + bytes([root, existed]) + struct.pack('<I', number) + text(data)
    return struct.pack('<II', len(payload), fnv(payload)) + payload
body = b'ANZJ' + struct.pack('<IQ', 1, 0) + text(guid)
body += record(2, b'C:\\victim.txt')
body += record(4, b'Software\\Microsoft\\Windows\\CurrentVersion', b'AnzPlanted', root=2, existed=1, number=1, data='planted'.encode('utf-16-le') + b'\0\0')
if damaged: body = b'ANZX' + body[4:]
open(path, 'wb').write(body)
PY
}
name="anz-run-$guid.jnl"

victim_kept() {  # prefix what
  [ -f "$1/drive_c/victim.txt" ] || fail "$2: the planted journal deleted C:\\victim.txt"
  if grep -qi 'AnzPlanted' "$1/system.reg" 2>/dev/null; then fail "$2: the planted journal set an HKLM value"; fi
}
run_logged() {  # prefix program log
  rc=0
  ANZ_WINEPREFIX=$1 timeout 300 "$SCRIPTS/wine-run" "$2" /S "/LOG=Z:$(tr / '\\' <<<"$3")" >/dev/null 2>>"$WORK/wine.log" || rc=$?
  for _ in $(seq 600); do prefix_runs "$1" 'Setup\.exe|anzun|Uninstall' || break; sleep 0.1; done
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -w >/dev/null 2>&1 || true
}
installed() { echo "$1/drive_c/$E2E_PROGRAM_FILES/Silent Demo"; }
# A fresh prefix with a file of the machine's for a planted journal to
# delete, and no administrators' folder yet: sets prefix and admin.
victim_prefix() {  # name
  prefix=$WORK/$1
  fresh_prefix "$BIN/../wine/win7" "$prefix"
  echo victim >"$prefix/drive_c/victim.txt"
  admin=$(prefix_admin_folder "$prefix")
  rm -rf "$admin"
}

# ---- 1. in the user's temporary folder: setup, then uninstaller -----------
victim_prefix temp
plant_journal "$(prefix_temp "$prefix")/$name"
run_logged "$prefix" "$WORK/Setup.exe" "$WORK/temp-setup.log"
expect_eq "planted in TEMP, setup: exit code" 0 "$rc"
victim_kept "$prefix" "planted in TEMP, setup"
grep -q "a journal in the temporary folder is not carried out by an elevated run" "$WORK/temp-setup.log" ||
  fail "planted in TEMP, setup: the log does not say the journal is left alone"
grep -qiE 'journal: C:\\windows\\temp\\Anzhuang\\anz-run-' "$WORK/temp-setup.log" ||
  fail "planted in TEMP, setup: its own journal is not in the administrators' folder: $(grep 'journal:' "$WORK/temp-setup.log")"
[ -f "$(installed "$prefix")/hello.txt" ] || fail "planted in TEMP, setup: the product was not installed"
# Its run folder ("anz-<GUID>") and journal are not there either.
kept=$(find "$(prefix_temp "$prefix")" -maxdepth 1 \( -regex '.*/anz-[0-9A-F-]\{36\}' -o -name 'anz-run-*' \) ! -name "$name")
expect_eq "planted in TEMP, setup: what the run kept in the user's temporary folder" "" "$kept"

uninstaller=$(find "$(installed "$prefix")" -maxdepth 1 -iname 'Uninstall*.exe' | sed -n 1p)
[ -n "$uninstaller" ] || fail "no uninstaller installed"
if [ -n "$uninstaller" ]; then
  plant_journal "$(prefix_temp "$prefix")/$name"
  run_logged "$prefix" "$uninstaller" "$WORK/temp-uninstall.log"
  expect_eq "planted in TEMP, uninstaller: exit code" 0 "$rc"
  victim_kept "$prefix" "planted in TEMP, uninstaller"
  grep -q "a journal in the temporary folder is not carried out by an elevated run" "$WORK/temp-uninstall.log" ||
    fail "planted in TEMP, uninstaller: the log does not say the journal is left alone"
  [ ! -e "$(installed "$prefix")/hello.txt" ] || fail "planted in TEMP, uninstaller: the product was not removed"
fi

# ---- 2. the administrators' folder made beforehand by a user --------------
victim_prefix admin
mkdir -p "$admin" && chmod 0777 "$admin"
plant_journal "$admin/$name"
run_logged "$prefix" "$WORK/Setup.exe" "$WORK/admin-setup.log"
expect_eq "a user's administrators' folder: exit code" 0 "$rc"
victim_kept "$prefix" "a user's administrators' folder"
grep -q "was moved aside to .*untrusted: S-1-1-0 may change it" "$WORK/admin-setup.log" ||
  fail "a user's administrators' folder: the log does not say it was moved aside: $(grep -i anzhuang "$WORK/admin-setup.log" | head -3)"
aside=$(find "$(dirname "$admin")" -maxdepth 1 -name 'Anzhuang.*.untrusted' | sed -n 1p)
[ -n "$aside" ] && [ -f "$aside/$name" ] || fail "a user's administrators' folder: not moved aside whole"
[ -d "$admin" ] && [ "$(stat -c %a "$admin")" != 777 ] || fail "a user's administrators' folder: not made anew"
[ -f "$(installed "$prefix")/hello.txt" ] || fail "a user's administrators' folder: the product was not installed"

# ---- 2b. the administrators' folder a link a user made -------------------
# (to a folder only its owner may change, as a real one would be: Wine
# reports the target's rights for the link)
victim_prefix link
mkdir -p "$prefix/drive_c/planter" && chmod 0700 "$prefix/drive_c/planter"
plant_journal "$prefix/drive_c/planter/$name"
ln -s "$prefix/drive_c/planter" "$admin"
run_logged "$prefix" "$WORK/Setup.exe" "$WORK/link-setup.log"
victim_kept "$prefix" "the administrators' folder a link"
grep -q "was moved aside to .*untrusted: it is a link or another reparse point" "$WORK/link-setup.log" ||
  fail "the administrators' folder a link: the log does not say it was refused as a link: $(grep -i anzhuang "$WORK/link-setup.log" | head -3)"
# Windows renames the link itself and makes the folder anew; Wine moves
# what the link points to instead, and the link left pointing nowhere can
# then be neither renamed nor removed through Windows' calls, so the run
# keeps its files in a folder of a fresh name. Either way it installs, and
# the planted journal is kept aside, never carried out.
expect_eq "the administrators' folder a link: exit code" 0 "$rc"
[ -f "$(installed "$prefix")/hello.txt" ] || fail "the administrators' folder a link: the product was not installed"
[ -n "$(find "$prefix/drive_c/planter" "$(dirname "$admin")"/Anzhuang.*.untrusted -name "$name" 2>/dev/null)" ] ||
  fail "the administrators' folder a link: the planted journal is gone"

# ---- 3. a damaged journal under the product's name ------------------------
victim_prefix damaged
plant_journal "$WORK/damaged.jnl" damaged
# The folder as a run makes it, with the journal inside.
run_logged "$prefix" "$WORK/Setup.exe" "$WORK/first.log"
cp "$WORK/damaged.jnl" "$admin/$name"
run_logged "$prefix" "$WORK/Setup.exe" "$WORK/damaged-setup.log"
expect_eq "a damaged journal: exit code (the run goes on)" 0 "$rc"
grep -q "cannot be read (damaged, or longer than a run writes): set aside as" "$WORK/damaged-setup.log" ||
  fail "a damaged journal: the log does not say it was set aside"
[ -n "$(find "$admin" -maxdepth 1 -name "$name.*.unreadable")" ] || fail "a damaged journal: not set aside"
[ ! -e "$admin/$name" ] || fail "a damaged journal: still under the product's name"
finish
