#!/usr/bin/env bash
# The NSIS target of the same kind as one of our Setup.exe builds, so that
# both setups of a benchmark are programs of one machine type run by one
# loader: x86-unicode beside the shipped 32-bit build, amd64-unicode beside
# the x86-64 one.
#   nsis_target.sh SETUP.exe
set -euo pipefail
offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
case $(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ') in
  014c) echo x86-unicode ;;
  8664) echo amd64-unicode ;;
  *) echo "nsis_target.sh: $1 is neither an i386 nor an x86-64 program" >&2; exit 1 ;;
esac
