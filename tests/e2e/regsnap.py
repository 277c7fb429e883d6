#!/usr/bin/env python3
"""Reads a Wine prefix's registry files (system.reg, user.reg).

  regsnap.py snapshot PREFIX          every key and value, one per line, without
                                      Wine's modification times, sorted
  regsnap.py pending PREFIX           the files waiting for the restart, one a line
  regsnap.py uninstall-keys PREFIX [HIVE]
                                      the names of the Uninstall keys, one a line
                                      (HIVE: system.reg, the default, or user.reg)
  regsnap.py uninstall PREFIX NAME [HIVE]
                                      a value of the Uninstall key our setups
                                      write (the one with "Install Dir"): a
                                      string decoded, UTF-8; a DWORD in decimal;
                                      exit status 1 when none
The machine's Uninstall keys are read below ANZ_HKLM_SOFTWARE (Software, the
default, or Software\\Wow6432Node, where a 32-bit setup on 64-bit Windows
writes HKEY_LOCAL_MACHINE\\Software); the user's below Software.
"""
import os
import re
import sys


def read_keys(path):
    """{key: [value lines]} of one .reg file; continuation lines joined."""
    keys = {}
    current = None
    pending = ""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for raw in f:
            line = pending + raw.rstrip("\n")
            pending = ""
            if line.endswith("\\") and not line.endswith("\\\\"):
                pending = line[:-1].strip() if current is not None else ""
                continue
            if line.startswith("["):
                current = re.sub(r"\]\s+\d+$", "]", line)
                keys.setdefault(current, [])
            elif current is not None and line and not line.startswith("#") and not line.startswith(";"):
                keys[current].append(line.strip())
    return keys


def decode(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append({"n": "\n", "t": "\t", "0": "\0"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def uninstall_base(hive):
    """The start of an Uninstall key's line in the hive, lower case."""
    software = "Software"
    if hive == "system.reg":
        software = os.environ.get("ANZ_HKLM_SOFTWARE", software)
    return "[" + software.lower().replace("\\", "\\\\") + "\\\\microsoft\\\\windows\\\\currentversion\\\\uninstall\\\\"


def main():
    command, prefix = sys.argv[1], sys.argv[2]
    if command == "snapshot":
        for name in ("system.reg", "user.reg"):
            for key, values in sorted(read_keys(f"{prefix}/{name}").items()):
                print(f"{name} {key}")
                for value in sorted(values):
                    print(f"{name} {key} {value}")
    elif command == "pending":
        key = "[system\\\\currentcontrolset\\\\control\\\\session manager]"
        for k, values in read_keys(f"{prefix}/system.reg").items():
            if k.lower() != key:
                continue
            for value in values:
                m = re.match(r'"PendingFileRenameOperations"=str\(7\):"(.*)"$', value)
                if m:
                    for entry in decode(m.group(1)).split("\0"):
                        if entry:
                            print(entry)
    elif command == "uninstall-keys":
        hive = sys.argv[3] if len(sys.argv) > 3 else "system.reg"
        base = uninstall_base(hive)
        for key in read_keys(f"{prefix}/{hive}"):
            if key.lower().startswith(base):
                print(decode(key[len(base):-1]))
    elif command == "uninstall":
        wanted = '"' + sys.argv[3] + '"='
        hive = sys.argv[4] if len(sys.argv) > 4 else "system.reg"
        base = uninstall_base(hive)
        for key, values in read_keys(f"{prefix}/{hive}").items():
            if not key.lower().startswith(base) or not any(v.startswith('"Install Dir"=') for v in values):
                continue
            for value in values:
                if value.startswith(wanted + "dword:"):
                    print(int(value[len(wanted) + 6:], 16))
                    return
                if value.startswith(wanted):
                    print(decode(value[len(wanted) + 1:-1]))
                    return
        sys.exit(1)

main()
