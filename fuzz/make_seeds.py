#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/). Run it again after
changing a seed; the files it writes are committed so that the fuzzers start from them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def wav(channels, bits, frames, fmt_size=16, extra=b"", data_size=None, sample_bytes=None, rate=22050):
    block = channels * (bits // 8)
    data = sample_bytes if sample_bytes is not None else bytes((i * 37) & 0xFF for i in range(block * frames))
    size = len(data) if data_size is None else data_size
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits) + bytes(fmt_size - 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", fmt_size) + fmt + extra + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(target, name, content):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


# --- WAV reader ------------------------------------------------------------------------------
write("wav_reader", "mono8", wav(1, 8, 6))
write("wav_reader", "mono16", wav(1, 16, 8))
write("wav_reader", "stereo16", wav(2, 16, 5))
write("wav_reader", "mono24", wav(1, 24, 4))
write("wav_reader", "stereo32", wav(2, 32, 3))
write("wav_reader", "list-chunk", wav(1, 16, 4, extra=b"LIST" + struct.pack("<I", 4) + b"INFO"))
write("wav_reader", "fmt18", wav(1, 16, 4, fmt_size=18))
write("wav_reader", "fmt20", wav(1, 16, 4, fmt_size=20))
write("wav_reader", "lying-size", wav(1, 16, 3, data_size=0xFFFFFFF0))
write("wav_reader", "zero-channels", wav(0, 16, 0, sample_bytes=bytes(8)))
write("wav_reader", "twelve-bit", wav(1, 12, 0, sample_bytes=bytes(8)))
write("wav_reader", "truncated-header", wav(1, 16, 4)[:30])
write("wav_reader", "empty", b"")

# --- Area loader: first byte = section count, then the text of the area file ----------------
areas = os.path.join(ROOT, "InputFiles", "VowelAreaFunctions")
for count, relative in ((11, "MRI/Additional/A-bart.txt"), (89, "MRI/JASAPaper/k-cat.txt"),
                        (63, "MRI/JASAPaper/ae-bat.txt"), (7, "XRay/Nasal.txt")):
    with open(os.path.join(areas, relative), "rb") as f:
        write("area_loader", os.path.basename(relative), bytes([count]) + f.read())
write("area_loader", "three-numbers", bytes([2]) + b"1.5\n2.0\n3.25\n")
write("area_loader", "no-final-line-end", bytes([3]) + b"1.5\n2.0\n3.25")
write("area_loader", "text-inside", bytes([22]) + b"1.5\nx\n2.0\n")
write("area_loader", "zero-negative", bytes([15]) + b"2\n4\n1\n0\n-3\n1e-30\n3e38\n")
write("area_loader", "exponents", bytes([44]) + b" 2e0\t325e-2\r\n.5 +7 -0 1e39\n")
write("area_loader", "single", bytes([31]) + b"4\n")
write("area_loader", "wrapping-count", bytes([255]) + b"1\n2\n")
