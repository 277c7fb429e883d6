# Shared by the end-to-end scripts: run Setup.exe under Wine and read traces.
# Each script gets: the build folder's bin/ and the scripts/ folder.
set -Eeuo pipefail
# A command that fails outside a check ends the script: say which, and where
# (not from inside a command substitution, whose failure may be expected).
trap 'e2e_status=$?; [ "$BASH_SUBSHELL" -ne 0 ] ||
  echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" ended with status $e2e_status" >&2' ERR

E2E_FAILS=0

fail() {
  echo "FAIL: $*" >&2
  E2E_FAILS=$((E2E_FAILS + 1))
}

expect_eq() {  # what expected actual
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; fi
}

# The build and the prefix kind decide, as on Windows, where a setup's files
# and machine-wide registry values land. The shipped 32-bit build in a 64-bit
# prefix runs as on 64-bit Windows (WOW64): it installs into "Program Files
# (x86)" and its HKEY_LOCAL_MACHINE\Software is Software\Wow6432Node in
# system.reg. The x86-64 build, and the 32-bit one in a 32-bit prefix
# (ANZ_PREFIX_ARCH=win32: the build's prefixes win7-32 and winxp-32, as
# 32-bit Windows), see neither. A script without a build (BIN) uses neither.
pe_machine() {  # file -> its PE machine type in hex (014c i386, 8664 x86-64)
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}
E2E_PREFIX_ARCH=${ANZ_PREFIX_ARCH:-win64}
if [ -n "${BIN:-}" ] && [ "$(pe_machine "$BIN/Setup.exe")" = 014c ] && [ "$E2E_PREFIX_ARCH" = win64 ]; then
  E2E_PROGRAM_FILES='Program Files (x86)'
  E2E_HKLM_SOFTWARE='Software\Wow6432Node'
else
  E2E_PROGRAM_FILES='Program Files'
  E2E_HKLM_SOFTWARE='Software'
fi
# regsnap.py reads the machine's Uninstall keys there.
export ANZ_HKLM_SOFTWARE=$E2E_HKLM_SOFTWARE

# A fresh prefix per script, copied from the build's ready-made one (its
# 32-bit kind, "win7-32" for "win7", when the prefixes are 32-bit). A
# script that passes removes its prefixes at the end (hundreds of MB each);
# a failing one keeps them for a look.
E2E_PREFIXES=()
fresh_prefix() {  # base-prefix new-prefix
  local base=$1 new=$2
  [ "$E2E_PREFIX_ARCH" != win32 ] || base=${base%/}-32
  E2E_PREFIXES+=("$new")
  mkdir -p "$(dirname "$new")"
  # The Windows tests use the ready-made prefix meanwhile: a file of theirs
  # in its temporary folder can go between the listing and the copy. Such a
  # file is not wanted here; a copy that meets one is made again.
  local try
  for try in 1 2 3; do
    rm -rf "$new"
    cp -a "$base" "$new" 2>"$new.copy-errors" && break
    [ $try -lt 3 ] || { cat "$new.copy-errors" >&2; rm -f "$new.copy-errors"; return 1; }
  done
  rm -f "$new.copy-errors"
  find "$new/drive_c/users" -path '*/Temp/*' -prune -exec rm -rf {} + 2>/dev/null || true
  rm -f "$new/wineserver" 2>/dev/null || true
}

# Runs a program under Wine with process tracing; the trace goes to $2.
run_traced() {  # prefix trace-file program args...
  local prefix=$1 trace=$2
  shift 2
  ANZ_WINEPREFIX=$prefix WINEDEBUG=+process timeout 120 "$SCRIPTS/wine-run" "$@" 2>"$trace" >/dev/null || true
}

# Command lines of the setup processes started, one per line, with the
# trace's escapes undone. Wine's own programs are left out, also one whose
# command line names setupapi (as Wine's update of a prefix does).
started_processes() {  # trace-file
  grep -o 'CreateProcessInternalW app .* cmdline L".*"' "$1" | sed -E 's/.*cmdline L"(.*)"$/\1/' |
    sed -e 's/\\\\/\\/g' -e 's/\\"/"/g' | grep -i 'setup\.exe' || true
}

# True while a process matching the pattern runs in the given prefix (other
# prefixes, such as another test's, do not count).
prefix_runs() {  # prefix pattern
  local pid
  for pid in $(pgrep -f -- "$2" || true); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$1" && return 0
  done
  return 1
}

prefix_temp() {  # prefix -> the Unix path of the prefix's temporary folder
  echo "$1/drive_c/users/$(id -un)/Temp"
}

# The folder where an elevated run (every run under Wine) keeps its journal,
# its run folder and the uninstaller's copy: below the Windows folder, never
# in the user's temporary folder.
prefix_admin_folder() {  # prefix -> its Unix path
  echo "$1/drive_c/windows/temp/Anzhuang"
}

finish() {
  if [ "$E2E_FAILS" -ne 0 ]; then
    echo "$E2E_FAILS check(s) failed"
    exit 1
  fi
  local prefix
  for prefix in "${E2E_PREFIXES[@]}"; do
    "$SCRIPTS/wine-stop" "$prefix" >/dev/null 2>&1 || true
    rm -rf "$prefix" "$prefix.home"
  done
  echo "all checks passed"
}
