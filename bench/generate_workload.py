#!/usr/bin/python3
"""Writes a deterministic application folder shaped like the reference data.

usage: generate_workload.py APP_DLL SCALE OUTPUT_DIR

The reference shape: 43 files, 65,256,072 data bytes, 21 at the top level
(the DLL first, a name of 24 characters) and 22 in 8 subfolders, at most 4
backslashes in a name, the longest name 48 characters, sizes 33,136 to
10,486,584 bytes, content that does not compress. SCALE multiplies every size
(1/16, 1/4, 1 and 4 are used). The DLL is padded with random bytes after its
last section (an overlay the loader never maps), so its file has the shape's
size while it stays a working DLL.
"""
import fractions
import os
import random
import shutil
import sys

DLL_NAME = "bench_probe_app_main.dll"  # 24 characters
REFERENCE_TOTAL = 65_256_072
DLL_SIZE = 6_173_184
SMALLEST = 33_136
LARGEST = 10_486_584

# 20 more files at the top level, 22 in 8 directories (intermediate ones
# included); the deepest has 4 backslashes and gives the 48-character name.
TOP_LEVEL = [f"companion_{i:02d}.dll" for i in range(1, 17)] + [
    "python311.zip", "resources.pak", "icudtl.dat", "app_settings.json"]
NESTED = (
    [f"data\\table_{i}.bin" for i in range(1, 4)]
    + [f"plugins\\plugin_{i}.dll" for i in range(1, 4)]
    + [f"plugins\\codecs\\codec_{i}.dll" for i in range(1, 4)]
    + [f"platforms\\platform_{i}.dll" for i in range(1, 4)]
    + ["resources\\strings.bin", "resources\\images.bin", "resources\\fonts.bin"]
    + ["resources\\locale\\catalog.idx", "resources\\locale\\catalog.bin"]
    + ["resources\\locale\\de\\glossary.txt", "resources\\locale\\de\\notes.txt"]
    + ["resources\\locale\\de\\LC_MESSAGES\\application_1.mo",
       "resources\\locale\\de\\LC_MESSAGES\\application_2.mo",
       "resources\\locale\\de\\LC_MESSAGES\\application_3.mo"]
)


def reference_sizes():
    """41 sizes besides the DLL: the extremes, then a fixed spread whose sum
    brings the whole to the reference total."""
    count = len(TOP_LEVEL) + len(NESTED)  # 42
    rest = REFERENCE_TOTAL - DLL_SIZE - LARGEST - SMALLEST
    spread = count - 2
    weights = [1 + (i * 7919) % 23 for i in range(spread)]
    scale = rest / sum(weights)
    sizes = [int(w * scale) for w in weights]
    sizes[0] += rest - sum(sizes)
    assert all(SMALLEST <= s <= LARGEST for s in sizes)
    return [LARGEST, SMALLEST] + sizes


def main():
    app_dll, scale_text, output = sys.argv[1], sys.argv[2], sys.argv[3]
    scale = fractions.Fraction(scale_text)
    names = [DLL_NAME] + TOP_LEVEL + NESTED
    sizes = [DLL_SIZE] + reference_sizes()
    assert len(names) == 43 and sum(sizes) == REFERENCE_TOTAL
    assert len(TOP_LEVEL) + 1 == 21 and len(NESTED) == 22
    assert max(len(n) for n in names) == 48
    assert max(n.count("\\") for n in names) == 4
    sizes = [max(1, int(s * scale)) for s in sizes]

    shutil.rmtree(output, ignore_errors=True)
    with open(app_dll, "rb") as f:
        dll = f.read()
    if len(dll) > sizes[0]:
        sys.exit(f"generate_workload: {app_dll} is larger than {sizes[0]} bytes")
    for index, (name, size) in enumerate(zip(names, sizes)):
        path = os.path.join(output, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        content = random.Random(index).randbytes(size)
        if index == 0:
            content = dll + content[len(dll):]
        with open(path, "wb") as f:
            f.write(content)
    print(f"{output}: {len(names)} files, {sum(sizes)} bytes")


if __name__ == "__main__":
    main()
