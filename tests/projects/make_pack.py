#!/usr/bin/env python3
"""Writes a resource pack of the files of a folder, for the end-to-end cases.

    make_pack.py <folder> <output.pck>               a pack file on its own
    make_pack.py --append <folder> <executable>      the pack appended to an executable, with the
                                                     trailer (pack length, magic) that finds it

Every file under <folder> is stored as "res://<relative path>"; MD5 fields are zeros.
"""
import os
import struct
import sys

MAGIC = b"VXPC"


def pack_bytes(folder, base):
    """The pack for the files of folder, its data offsets counted from base."""
    files = []
    for root, _dirs, names in os.walk(folder):
        for name in sorted(names):
            full = os.path.join(root, name)
            rel = os.path.relpath(full, folder).replace(os.sep, "/")
            with open(full, "rb") as f:
                files.append(("res://" + rel, f.read()))
    files.sort()

    header = MAGIC + struct.pack("<IIII", 1, 3, 5, 0) + b"\0" * 64 + struct.pack("<I", len(files))
    directory_size = sum(4 + len(p.encode()) + 8 + 8 + 16 for p, _ in files)
    offset = base + len(header) + directory_size
    directory = b""
    data = b""
    for path, content in files:
        encoded = path.encode()
        directory += struct.pack("<I", len(encoded)) + encoded
        directory += struct.pack("<QQ", offset, len(content)) + b"\0" * 16
        data += content
        offset += len(content)
    return header + directory + data


def main(argv):
    if len(argv) == 4 and argv[1] == "--append":
        folder, executable = argv[2], argv[3]
        base = os.path.getsize(executable)
        pack = pack_bytes(folder, base)
        with open(executable, "ab") as f:
            f.write(pack)
            f.write(struct.pack("<Q", len(pack)) + MAGIC)
        return 0
    if len(argv) == 3:
        with open(argv[2], "wb") as f:
            f.write(pack_bytes(argv[1], 0))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
