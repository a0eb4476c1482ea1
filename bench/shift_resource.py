#!/usr/bin/python3
"""Copies a finished image with its resource section moved off the page
boundary: 0x200 bytes of padding before the section's raw data, which is
where a linker with FileAlignment 0x200 may put it. Nothing else changes (the
resource directory uses RVAs, which stay).

usage: shift_resource.py IMAGE.exe OUTPUT.exe
"""
import struct
import sys

SHIFT = 0x200


def main():
    data = bytearray(open(sys.argv[1], "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    headers = [table + 40 * i for i in range(sections)]
    rsrc = next(h for h in headers if data[h:h + 8].rstrip(b"\0") == b".rsrc")
    raw = struct.unpack_from("<I", data, rsrc + 20)[0]
    later = [h for h in headers if struct.unpack_from("<I", data, h + 20)[0] > raw]
    if later:
        sys.exit("shift_resource: .rsrc is not the last section in the file")
    struct.pack_into("<I", data, rsrc + 20, raw + SHIFT)
    data[raw:raw] = bytes(SHIFT)
    open(sys.argv[2], "wb").write(data)


if __name__ == "__main__":
    main()
