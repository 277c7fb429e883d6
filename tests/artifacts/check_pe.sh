#!/usr/bin/env bash
# Checks a shipped 32-bit program: PE32 for i386, the expected subsystem, and
# imports from Windows' own DLLs only (it must start with no DLL beside it).
#   check_pe.sh FILE gui|dll|console
set -euo pipefail
file=$1
kind=$2
objdump=i686-w64-mingw32-objdump

headers=$($objdump -p "$file")
grep -q '^Magic[[:space:]]*010b' <<<"$headers" || { echo "$file: not PE32"; exit 1; }
$objdump -f "$file" | grep -q 'architecture: i386' || { echo "$file: not i386"; exit 1; }
case $kind in
  gui) grep -q 'Subsystem[[:space:]]*00000002' <<<"$headers" || { echo "$file: not a GUI program"; exit 1; } ;;
  console) grep -q 'Subsystem[[:space:]]*00000003' <<<"$headers" || { echo "$file: not a console program"; exit 1; } ;;
  dll) grep -q 'DLL' <<<"$($objdump -f "$file")" || { echo "$file: not a DLL"; exit 1; } ;;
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
exit $bad
