#!/usr/bin/env bash
# Checks a shipped 32-bit program: PE32 for i386, the expected subsystem, and
# imports from Windows' own DLLs only (it must start with no DLL beside it).
# A DLL may be given the names it must export: each must be in the export
# table exactly as given, and no export may carry stdcall decoration (@n).
#   check_pe.sh FILE gui|dll|console [EXPORT...]
set -euo pipefail
file=$1
kind=$2
shift 2
objdump=i686-w64-mingw32-objdump

headers=$($objdump -p "$file")
grep -q '^Magic[[:space:]]*010b' <<<"$headers" || { echo "$file: not PE32"; exit 1; }
$objdump -f "$file" | grep -q 'architecture: i386' || { echo "$file: not i386"; exit 1; }
case $kind in
  gui) grep -q 'Subsystem[[:space:]]*00000002' <<<"$headers" || { echo "$file: not a GUI program"; exit 1; } ;;
  console) grep -q 'Subsystem[[:space:]]*00000003' <<<"$headers" || { echo "$file: not a console program"; exit 1; } ;;
  dll) grep -Eq '^[[:space:]]+DLL$' <<<"$headers" || { echo "$file: not a DLL"; exit 1; } ;;
esac

allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|msvcrt|winmm|shlwapi|uuid|version|ws2_32|bcrypt|crypt32|imm32|winspool\.drv)\.dll$'
bad=0
while read -r dll; do
  lower=$(tr 'A-Z' 'a-z' <<<"$dll")
  if ! grep -Eq "$allowed" <<<"$lower"; then
    echo "$file imports $dll, which Windows does not ship"
    bad=1
  fi
done < <(grep 'DLL Name:' <<<"$headers" | awk '{print $3}')

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/\[/ && NR > 1 {print $NF}')
for name in "$@"; do
  grep -Fxq "$name" <<<"$exports" || { echo "$file does not export $name"; bad=1; }
done
if [[ $# -gt 0 ]] && grep -q '@' <<<"$exports"; then
  echo "$file exports decorated names: $(grep '@' <<<"$exports" | tr '\n' ' ')"
  bad=1
fi
exit $bad
