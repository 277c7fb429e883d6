#!/usr/bin/env bash
# Fails when a Windows program imports statically a DLL outside the allowed
# names (a |-separated list, without ".dll", compared without case).
#   check-imports.sh OBJDUMP PROGRAM 'kernel32|user32|...'
set -euo pipefail
objdump=$1 program=$2 allowed=$3
bad=$("$objdump" -p "$program" | awk '/DLL Name:/ {print tolower($3)}' |
      grep -Ev "^($allowed)\.dll$" || true)
if [ -n "$bad" ]; then
  echo "$program imports $(echo $bad | tr ' ' ','), which a DLL planted beside it could replace:" \
       "add it to ANZ_DELAYED_DLLS in cmake/DelayImports.cmake" >&2
  exit 1
fi
