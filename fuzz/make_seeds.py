#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora.

    fuzz/make_seeds.py            rewrites the committed seeds in fuzz/seeds/
    fuzz/make_seeds.py --large D  also writes seeds too big to commit into D

Each seed is a small, well-formed or deliberately damaged input that gives
the fuzzer a start past the checks a random input rarely passes.
"""
import argparse
import pathlib
import struct

SEEDS = pathlib.Path(__file__).resolve().parent / "seeds"


def name(text):
    return text.encode("utf-16-le") + b"\0\0"


def entry(path, data):
    return name(path) + struct.pack("<Q", len(data)) + data


END = b"\0\0"


def attached_data_seeds():
    header = b"KAX"
    two = entry("app.dll", b"MZ") + entry("lib\\data\\x.txt", b"hello\n")
    return {
        "empty": header + END,
        "one_entry": header + entry("app.dll", b"MZ\x90\0") + END,
        "two_entries_subdirectory": header + two + END,
        "empty_entry": header + entry("a", b"") + entry("b", b"z") + END,
        "non_ascii_name": header + entry("d\u00e9j\u00e0\\\u65e5\u672c", b"x") + END,
        # Seven zero bytes and the field holding its own offset, as the tool
        # writes them after the end marker.
        "tail": header + two + END + b"\0" * 7 + struct.pack("<Q", 3 + len(two) + 2 + 7),
        "bad_header": b"KAY" + END,
        "no_end_marker": header + two,
        "cut_in_name": header + name("app.dll")[:5],
        "cut_in_size": header + name("a") + b"\x01\0\0",
        "size_too_large": header + name("a") + struct.pack("<Q", 3) + b"xy",
        "size_maximum": header + name("a") + b"\xff" * 8 + b"x",
        "name_without_terminator": header + "abc".encode("utf-16-le"),
        "name_1023_units": header + entry("n" * 1023, b"") + END,
        "name_1024_units": header + entry("n" * 1024, b"") + END,
    }


def large_attached_data_seeds():
    # Entries that take one and two 32 KiB chunks, the second one exactly.
    return {
        "two_chunks": b"KAX" + entry("big", b"\xa5" * 32769) + entry("full", b"\x5a" * 32768) + END,
    }


def argument_vector(*arguments, capacity_pick=0):
    """Byte 0 picks the capacity of the too-small buffer; arguments are
    separated by 0x00; a unit that is not one byte is 0x01 and two bytes."""
    out = bytearray([capacity_pick])
    for i, argument in enumerate(arguments):
        if i > 0:
            out.append(0)
        # surrogatepass: a lone surrogate is a valid code unit on Windows.
        units = argument.encode("utf-16-le", "surrogatepass")
        for unit in struct.unpack("<%dH" % (len(units) // 2), units):
            if 2 <= unit <= 0xFF:
                out.append(unit)
            else:
                out += b"\x01" + struct.pack("<H", unit)
    return bytes(out)


def argument_quoting_seeds():
    return {
        "program_only": argument_vector(r"C:\Program Files\app.exe"),
        "plain": argument_vector("app.exe", "one", "two", capacity_pick=5),
        "empty_arguments": argument_vector("app", "", "", "x", capacity_pick=0x81),
        "spaces_and_tabs": argument_vector("a b", "c\td", " ", "\t", capacity_pick=9),
        "line_feed_vertical_tab": argument_vector("p", "a\nb", "\v", capacity_pick=0x83),
        "trailing_backslashes": argument_vector("p", "dir with space\\", "x\\\\", "a b\\\\\\"),
        "backslash_quote": argument_vector("p", 'a\\"b', '\\\\"', '"', '""', 'x"y z"'),
        "wildcards": argument_vector("p", "*.txt", '"*.c"', "a?b"),
        "non_ascii": argument_vector("pr\u00f6g", "\u65e5\u672c \u8a9e", "\U0001F600", "\ud800 lone", capacity_pick=0x90),
    }


def write(directory, seeds):
    directory.mkdir(parents=True, exist_ok=True)
    for seed_name, data in seeds.items():
        (directory / seed_name).write_bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--large", metavar="DIRECTORY", type=pathlib.Path,
                        help="also write the large attached-data seeds here")
    options = parser.parse_args()
    write(SEEDS / "attached_data_reader", attached_data_seeds())
    write(SEEDS / "argument_quoting", argument_quoting_seeds())
    if options.large:
        write(options.large, large_attached_data_seeds())


if __name__ == "__main__":
    main()
