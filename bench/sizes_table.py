#!/usr/bin/env python3
"""Where the bytes of a linked program come from, by library and by object file.

Reads a GNU ld link map (-Wl,-Map) and sums the sizes of the input sections
placed in the program; the list of discarded input sections that comes before
"Linker script and memory map" is not counted. Run it in the folder the link
ran in, so that the map's relative paths resolve.

After link-time optimisation the map names the compiler's ltrans objects, not
the project's. Every function and datum still has a section of its own
(-ffunction-sections -fdata-sections), named after its symbol, so each section
is charged to the object that defines the symbol: the object holding its body
(a .gnu.lto_SYMBOL section), else the one whose symbol table defines it, else
the only object naming it. Code inlined across objects counts where it ended
up; an inline or template function several objects define counts as
"(inline and template code)". String literals and constants the optimiser
pooled have no owner and count as "(pooled constants)".

  sizes_table.py MAP [TOP]    TOP: object files and symbols listed (default 40)
"""
import os
import re
import subprocess
import sys

LTRANS = re.compile(r'\.ltrans\d*\.ltrans\.o$|\.ltrans\.o$')
MEMBER = re.compile(r'^(.*)\((.*)\)$')
CLONE_SUFFIX = re.compile(r'(\.(isra|constprop|part|lto_priv|cold|localalias)\.\d+|\.cold)+$')
BODY_SECTION = re.compile(rb'\.gnu\.lto_([^.\x00][^\x00]*?)\.\d+\.[0-9a-f]+\x00')
TOKEN = re.compile(rb'[A-Za-z_][A-Za-z0-9_$@]{3,}')


def parse_map(path):
    """[(output section, input section, size, file)] after the memory map header."""
    sections = []
    out = None
    pending = None
    started = False
    with open(path, encoding='utf-8', errors='replace') as handle:
        for line in handle:
            line = line.rstrip('\n')
            if not started:
                started = line.startswith('Linker script and memory map')
                continue
            if not line.strip():
                continue
            if not line.startswith(' '):
                out = line.split()[0]
                pending = None
                continue
            fields = line.split()
            if fields[0] == '*fill*':
                continue
            if len(fields) == 1 and not fields[0].startswith('*'):
                pending = fields[0]  # a long name: address, size and file follow
                continue
            if pending and len(fields) >= 3 and fields[0].startswith('0x') and fields[1].startswith('0x'):
                name, size, file = pending, fields[1], ' '.join(fields[2:])
            elif len(fields) >= 4 and not fields[0].startswith('0x') and fields[1].startswith('0x') \
                    and fields[2].startswith('0x'):
                name, size, file = fields[0], fields[2], ' '.join(fields[3:])
            else:
                pending = None
                continue
            pending = None
            size = int(size, 16)
            if size and out is not None:
                sections.append((out, name, size, file))
    return sections


def archive_members(path):
    """[(member name, bytes)] of a GNU or BSD ar archive, or [(file name, bytes)]."""
    with open(path, 'rb') as handle:
        data = handle.read()
    if not data.startswith(b'!<arch>\n'):
        return [(os.path.basename(path), data)]
    members = []
    long_names = b''
    at = 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name = header[:16].decode('latin-1').rstrip()
        size = int(header[48:58].decode('latin-1').strip() or 0)
        body = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
        if name == '//':
            long_names = body
            continue
        if name in ('/', '/SYM64/', '__.SYMDEF', '__.SYMDEF SORTED'):
            continue
        if name.startswith('/') and name[1:].isdigit():
            start = int(name[1:])
            end = long_names.find(b'\n', start)
            name = long_names[start:end].decode('latin-1')
        name = name.rstrip('/')
        members.append((name, body))
    return members


def defined_symbols(path, nm):
    """{(archive, member): set of defined global symbols}, as the LTO plugin reads them."""
    result = {}
    try:
        text = subprocess.run([nm, '-A', '--defined-only', path], capture_output=True, text=True).stdout
    except OSError:
        return result
    for line in text.splitlines():
        # archive:member:address type name, or file:address type name
        head, _, rest = line.rpartition(':')
        parts = rest.split()
        if len(parts) < 3:
            continue
        symbol = normal_symbol(parts[2], strip_underscore=True)
        if os.path.basename(head) == os.path.basename(path) or head == path:
            key = (path, os.path.basename(path))
        else:
            archive, _, member = head.rpartition(':')
            key = (archive, member)
        result.setdefault(key, set()).add(symbol)
    return result


def normal_symbol(name, strip_underscore=False):
    if strip_underscore and name.startswith('_'):
        name = name[1:]
    name = re.sub(r'@\d+$', '', name)  # stdcall decoration
    return CLONE_SUFFIX.sub('', name)


def section_symbol(section):
    """The symbol a -ffunction-sections/-fdata-sections section is named after."""
    for prefix in ('.text.startup.', '.text.unlikely.', '.text.hot.'):
        if section.startswith(prefix):
            return normal_symbol(section[len(prefix):])
    kind, dollar, name = section.partition('$')
    if dollar and kind in ('.text', '.rdata', '.data', '.bss'):
        if name.startswith('.refptr.'):
            name = name[len('.refptr.'):]
        if name.startswith('.'):
            return None
        return normal_symbol(name)
    return None


class Owners:
    """Which object file defines a symbol, from the objects the link loaded."""

    def __init__(self, inputs, nm):
        self.bodies = {}
        self.defined = {}
        self.tokens = {}
        for path in inputs:
            if not os.path.exists(path):
                continue
            for member, data in archive_members(path):
                key = (path, member)
                for match in BODY_SECTION.finditer(data):
                    self.bodies.setdefault(match.group(1).decode('latin-1'), set()).add(key)
                self.tokens[key] = data
            for key, symbols in defined_symbols(path, nm).items():
                for symbol in symbols:
                    self.defined.setdefault(symbol, set()).add(key)

    def owner(self, symbol):
        """(archive path, member), 'shared', or None."""
        for table in (self.bodies, self.defined):
            keys = table.get(symbol)
            if keys:
                return next(iter(keys)) if len(keys) == 1 else 'shared'
        needle = symbol.encode('latin-1')
        holders = [key for key, data in self.tokens.items() if needle in data]
        if len(holders) == 1:
            return holders[0]
        return 'shared' if holders else None


def describe(file):
    """(library, object) of a map's input file name."""
    if file == 'dll stuff':
        return '(linker)', 'base relocations'
    match = MEMBER.match(file)
    if match:
        return os.path.basename(match.group(1)), os.path.basename(match.group(2))
    return '(program objects)', os.path.basename(file)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    map_path = sys.argv[1]
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    nm = os.environ.get('NM', 'i686-w64-mingw32-gcc-nm')
    sections = [s for s in parse_map(map_path) if s[0] != '.bss' and not s[1].startswith(('.bss', 'COMMON'))]
    loads = []
    with open(map_path, encoding='utf-8', errors='replace') as handle:
        for line in handle:
            if line.startswith('LOAD '):
                path = line[5:].strip()
                if path not in loads and not LTRANS.search(path):
                    loads.append(path)
    owners = None
    by_object = {}
    by_symbol = {}
    for out, name, size, file in sections:
        symbol = section_symbol(name)
        if symbol:
            by_symbol[symbol] = by_symbol.get(symbol, 0) + size
        if LTRANS.search(file):
            if owners is None:
                owners = Owners(loads, nm)
            owner = owners.owner(symbol) if symbol else None
            if owner == 'shared':
                key = ('(link-time)', '(inline and template code)')
            elif owner is None:
                key = ('(link-time)', '(pooled constants)' if out != '.text' else '(unnamed code)')
            else:
                path, member = owner
                key = describe(f'{path}({member})') if path.endswith('.a') else ('(program objects)', member)
        else:
            key = describe(file)
        by_object[key] = by_object.get(key, 0) + size
    by_library = {}
    for (library, _), size in by_object.items():
        by_library[library] = by_library.get(library, 0) + size
    by_output = {}
    for out, _, size, _ in sections:
        by_output[out] = by_output.get(out, 0) + size
    total = sum(by_object.values())

    print('input sections by output section (bytes):',
          ', '.join(f'{name} {size}' for name, size in sorted(by_output.items(), key=lambda i: -i[1])))
    print(f'\n{"library":<36} {"bytes":>8} {"share":>6}')
    for library, size in sorted(by_library.items(), key=lambda i: -i[1]):
        print(f'{library:<36} {size:>8} {size * 100 / total:>5.1f}%')
    print(f'\n{"object file (library)":<58} {"bytes":>8}')
    for (library, obj), size in sorted(by_object.items(), key=lambda i: -i[1])[:top]:
        label = f'{obj} ({library})'
        print(f'{label:<58} {size:>8}')
    rest = sorted(by_object.items(), key=lambda i: -i[1])[top:]
    if rest:
        print(f'{f"{len(rest)} more objects":<58} {sum(size for _, size in rest):>8}')
    print(f'{"sum of the input sections":<58} {total:>8}')
    print(f'\n{"largest functions and data":<58} {"bytes":>8}')
    largest = sorted(by_symbol.items(), key=lambda i: -i[1])[:top // 2]
    for (symbol, size), name in zip(largest, demangle([symbol for symbol, _ in largest])):
        print(f'{name[:58]:<58} {size:>8}')


def demangle(symbols):
    try:
        result = subprocess.run(['c++filt'], input='\n'.join(symbols), capture_output=True, text=True)
        names = result.stdout.splitlines()
        if len(names) == len(symbols):
            return [re.sub(r'std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >',
                           'std::string', name) for name in names]
    except OSError:
        pass
    return symbols


if __name__ == '__main__':
    main()
