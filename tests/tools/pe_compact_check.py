#!/usr/bin/env python3
"""Checks the setup engine that pe_compact wrote against the linker's program.

usage: pe_compact_check.py LINKED.EXE COMPACTED.EXE

Maps both files as a loader does (each section's file bytes at its address,
zeros up to its virtual size) and wants the same image in memory, but for
the import lookup tables pe_compact dropped (with their descriptors' links). It also wants the headers' other fields unchanged, the checksum right,
the loaders' limits kept, and binutils' objdump to read the same imports from
both files. Exits 1 with the reasons.
"""
import re
import struct
import subprocess
import sys

OBJDUMP = 'i686-w64-mingw32-objdump'


class Image:
    def __init__(self, path):
        self.path = path
        self.data = open(path, 'rb').read()
        d = self.data
        self.pe = struct.unpack_from('<I', d, 0x3C)[0]
        if d[:2] != b'MZ' or d[self.pe:self.pe + 4] != b'PE\0\0':
            raise SystemExit('%s: not a PE file' % path)
        self.coff = self.pe + 4
        count, = struct.unpack_from('<H', d, self.coff + 2)
        optional_size, = struct.unpack_from('<H', d, self.coff + 16)
        self.optional = self.coff + 20
        self.table = self.optional + optional_size
        self.sections = [struct.unpack_from('<8sIIII12xI', d, self.table + 40 * i) for i in range(count)]

    def field(self, offset, form='<I'):
        return struct.unpack_from(form, self.data, self.optional + offset)[0]

    def directory(self, index):
        return struct.unpack_from('<II', self.data, self.optional + 96 + 8 * index)

    def memory(self):
        """The sections as the loader maps them, by address."""
        size = self.field(56)
        image = bytearray(size)
        for _, vsize, rva, raw_size, raw_at, _ in self.sections:
            kept = min(raw_size, vsize) if vsize else raw_size
            image[rva:rva + kept] = self.data[raw_at:raw_at + kept]
        return image

    def checksum(self):
        d = bytearray(self.data)
        at = self.optional + 64
        d[at:at + 4] = bytes(4)
        if len(d) % 2:
            d.append(0)
        total = 0
        for (word,) in struct.iter_unpack('<H', d):
            total += word
            total = (total & 0xFFFF) + (total >> 16)
        return ((total & 0xFFFF) + (total >> 16)) + len(self.data)


def read_text(memory, at):
    return bytes(memory[at:memory.index(0, at)]).decode('latin-1')


def read_imports(image, memory):
    """Each import descriptor: its address, its lookup table's range (or None),
    the DLL's name, and its address table's slots with the names they import;
    and the ranges the names fill."""
    rva, _ = image.directory(1)
    descriptors, names = [], []
    while True:
        lookup, _, _, name, address = struct.unpack_from('<IIIII', memory, rva)
        if name == 0:
            return descriptors, names
        names.append((name, name + len(read_text(memory, name)) + 1))
        end = lookup
        while lookup and struct.unpack_from('<I', memory, end)[0]:
            end += 4
        slots = []
        while struct.unpack_from('<I', memory, address + 4 * len(slots))[0]:
            entry = struct.unpack_from('<I', memory, address + 4 * len(slots))[0]
            if entry & 0x80000000:
                slots.append((address + 4 * len(slots), '#%d' % (entry & 0xFFFF)))
                continue
            text = read_text(memory, entry + 2)
            names.append((entry, entry + 2 + len(text) + 1))
            slots.append((address + 4 * len(slots), text))
        descriptors.append((rva, (lookup, end + 4) if lookup else None, read_text(memory, name), slots))
        rva += 20


def relocation_targets(image, memory):
    rva, size = image.directory(5)
    targets, done = set(), 0
    while done + 8 <= size:
        page, block = struct.unpack_from('<II', memory, rva + done)
        for i in range(8, block, 2):
            entry, = struct.unpack_from('<H', memory, rva + done + i)
            if entry >> 12:
                site = page + (entry & 0xFFF)
                targets.add(struct.unpack_from('<I', memory, site)[0] - image.field(28))
        done += block
    return targets


def objdump_imports(path):
    listing = subprocess.run([OBJDUMP, '-p', path], check=True, capture_output=True, text=True).stdout
    names, dll = [], None
    for line in listing.splitlines():
        m = re.match(r'\s*DLL Name: (\S+)', line)
        if m:
            dll = m.group(1)
        m = re.match(r'\s+[0-9a-f]+\s+\d+\s+(\S+)$', line)
        if dll and m:
            names.append((dll, m.group(1)))
    return names


def main():
    linked, compacted = Image(sys.argv[1]), Image(sys.argv[2])
    problems = []
    before, after = linked.memory(), compacted.memory()
    # The lookup tables and the names may go or move: the bytes must agree
    # elsewhere, and every address table slot must import what it did, but
    # for a slot no relocation reaches (an import nothing calls), which may
    # import any function its DLL imports anyway.
    old_imports, old_names = read_imports(linked, before)
    new_imports, new_names = read_imports(compacted, after)
    expected, got = bytearray(before), bytearray(after)
    for descriptor, table, _, slots in old_imports:
        if table and struct.unpack_from('<I', after, descriptor)[0] == 0:
            expected[descriptor:descriptor + 4] = bytes(4)
            expected[table[0]:table[1]] = bytes(table[1] - table[0])
        expected[descriptor + 12:descriptor + 16] = got[descriptor + 12:descriptor + 16] = bytes(4)
        for slot, _ in slots:
            expected[slot:slot + 4] = got[slot:slot + 4] = bytes(4)
    for start, end in old_names + new_names:
        expected[start:end] = got[start:end] = bytes(end - start)
    if expected != got:
        first = next(i for i in range(len(got)) if i >= len(expected) or expected[i] != got[i])
        problems.append('the image in memory differs at address 0x%x' % first)
    called = relocation_targets(linked, before)
    for (_, _, dll, slots), (_, _, new_dll, new_slots) in zip(old_imports, new_imports):
        live = {name for slot, name in slots if slot in called}
        for (slot, name), (_, new_name) in zip(slots, new_slots):
            if new_dll != dll or not (new_name == name or (slot not in called and new_name in live)):
                problems.append('slot 0x%x imports %s!%s instead of %s!%s' % (slot, new_dll, new_name, dll, name))
        if len(slots) != len(new_slots):
            problems.append('%s has other address table slots' % dll)
    if len(old_imports) != len(new_imports):
        problems.append('the DLLs imported changed')

    for name, offset, form in [('machine', -20, '<H'), ('characteristics', -2, '<H'), ('entry point', 16, '<I'),
                               ('image base', 28, '<I'), ('section alignment', 32, '<I'),
                               ('file alignment', 36, '<I'), ('image size', 56, '<I'), ('subsystem', 68, '<H'),
                               ('DLL characteristics', 70, '<H'), ('directory count', 92, '<I')]:
        if linked.field(offset, form) != compacted.field(offset, form):
            problems.append('the %s changed' % name)
    for index in range(16):
        if linked.directory(index)[:2 - (index == 1)] != compacted.directory(index)[:2 - (index == 1)]:
            problems.append('data directory %d changed' % index)
    if [s[:3] + s[5:] for s in linked.sections] != [s[:3] + s[5:] for s in compacted.sections]:
        problems.append("the sections' names, addresses, sizes in memory or kinds changed")
    # Windows 95 to NT 4 load only files with these alignments and all 16 directories.
    if compacted.field(36) < 512 or compacted.field(32) != 4096 or compacted.field(92) != 16:
        problems.append('the alignments or the directory count are beyond what old loaders take')
    headers = compacted.field(60)
    if headers % compacted.field(36) or headers < compacted.table + 40 * len(compacted.sections):
        problems.append('SizeOfHeaders does not cover the headers')
    for name, _, _, raw_size, raw_at, _ in compacted.sections:
        if raw_size and (raw_at % compacted.field(36) or raw_at < headers or raw_at + raw_size > len(compacted.data)):
            problems.append('section %s lies badly in the file' % name.rstrip(b'\0').decode())
    if compacted.field(64) != compacted.checksum():
        problems.append('the checksum is wrong')
    if objdump_imports(compacted.path) != [(dll, name) for _, _, dll, slots in new_imports for _, name in slots]:
        problems.append('objdump reads other imports than the address tables name')
    for problem in problems:
        print('%s: %s' % (compacted.path, problem))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
