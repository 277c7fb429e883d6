#!/usr/bin/env bash
# Checks a shipped program: PE32 for i386 (PE32+ for x86-64 with
# ANZ_PE_ARCH=x64, the runtime of x64 setups), the expected subsystem,
# imports from Windows' own DLLs only (it must start with no DLL beside it),
# and read-only code and constants.
# A DLL may be given the names it must export: each must be in the export
# table exactly as given, and no export may carry stdcall decoration (@n).
# An export given as NAME:N uses the standard calling convention with N bytes
# of arguments: the function must end in "ret N" (it removes its arguments
# from the stack; a caller's stack is corrupted otherwise, which only the
# 32-bit build would show). x86-64 has one calling convention: there the
# ":N" is not checked.
#   check_pe.sh FILE gui|dll|console [EXPORT[:N]...]
set -euo pipefail
file=$1
kind=$2
shift 2
case ${ANZ_PE_ARCH:-x86} in
  x86) objdump=i686-w64-mingw32-objdump magic=010b format=PE32 architecture=i386 ;;
  x64) objdump=x86_64-w64-mingw32-objdump magic=020b format=PE32+ architecture=i386:x86-64
       set -- "${@%%:*}" ;;
  *) echo "ANZ_PE_ARCH=$ANZ_PE_ARCH: x86 or x64"; exit 2 ;;
esac

headers=$($objdump -p "$file")
grep -q "^Magic[[:space:]]*$magic" <<<"$headers" || { echo "$file: not $format"; exit 1; }
$objdump -f "$file" | grep -q "architecture: $architecture," || { echo "$file: not $architecture"; exit 1; }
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

# Code and constants are read-only: a link with the wrong script (the
# linker's own for auto-import, say) puts the constants into the writable
# .data section.
sections=$($objdump -h "$file" | awk '/^ +[0-9]+ / {name = $2; getline; print name, $0}')
if ! grep -Eq '^\.rdata .*READONLY' <<<"$sections"; then
  echo "$file: no read-only .rdata section: its constants are writable"
  bad=1
fi
if grep 'CODE' <<<"$sections" | grep -vq 'READONLY'; then
  echo "$file: writable code: $(grep 'CODE' <<<"$sections" | grep -v 'READONLY' | awk '{print $1}' | tr '\n' ' ')"
  bad=1
fi

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk '/\[/ && NR > 1 {print $NF}')
# The address of an export: its index in the name table is its index in the
# address table.
export_address() {  # name -> absolute address (hex) of its code
  local index rva base
  index=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
          awk -v n="$1" '$NF == n {s = $0; gsub(/[][]/, " ", s); split(s, f, " "); print f[1]}')
  rva=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$headers" |
        awk -v i="$index" '{s = $0; gsub(/[][+]/, " ", s); split(s, f, " ")} f[1] == i {print f[4]}')
  base=$(awk '/^ImageBase/ {print $2}' <<<"$headers")
  [ -n "$index" ] && [ -n "$rva" ] && printf '%x' $((0x$base + 0x$rva))
}
# The bytes the first return after the entry removes (0 for a plain "ret").
returned_bytes() {  # address
  local ret
  ret=$($objdump -d --no-show-raw-insn --start-address=0x$1 --stop-address=$((0x$1 + 65536)) "$file" |
        grep -m1 -E $'\t(rep[z]? )?ret[l]?( |$)' || true)
  [ -n "$ret" ] || { echo "none"; return; }
  if [[ $ret =~ \$0x([0-9a-f]+) ]]; then echo $((0x${BASH_REMATCH[1]})); else echo 0; fi
}
for wanted in "$@"; do
  name=${wanted%%:*}
  grep -Fxq "$name" <<<"$exports" || { echo "$file does not export $name"; bad=1; continue; }
  [[ $wanted == *:* ]] || continue
  want=${wanted#*:}
  address=$(export_address "$name") || true
  [ -n "$address" ] || { echo "$file: no address for $name"; bad=1; continue; }
  got=$(returned_bytes "$address")
  if [ "$got" != "$want" ]; then
    echo "$file: $name returns with \"ret $got\" but its $want bytes of arguments need \"ret $want\""
    bad=1
  fi
done
set -- "${@%%:*}"
if [[ $# -gt 0 ]] && grep -q '@' <<<"$exports"; then
  echo "$file exports decorated names: $(grep '@' <<<"$exports" | tr '\n' ' ')"
  bad=1
fi
exit $bad
