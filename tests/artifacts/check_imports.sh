#!/usr/bin/env bash
# Checks that a shipped program imports only from the given DLLs (letter
# case ignored): what the loader resolves before the program's first line
# must be among the libraries Windows itself protects.
#   check_imports.sh FILE DLL...
set -euo pipefail
file=$1
shift
allowed=" $(tr 'A-Z' 'a-z' <<<"$*") "
bad=0
while read -r dll; do
  lower=$(tr 'A-Z' 'a-z' <<<"$dll")
  if [[ "$allowed" != *" $lower "* ]]; then
    echo "$file imports $dll, which is not among: $*"
    bad=1
  fi
done < <(i686-w64-mingw32-objdump -p "$file" | grep 'DLL Name:' | awk '{print $3}')
exit $bad
