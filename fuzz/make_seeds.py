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

# Encodings the reader decodes, and arrangements of the chunks RIFF allows.
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


GUID_TAIL = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])


def fmt(tag, channels, bits, rate=22050, extensible_subtype=None):
    block = channels * (bits // 8)
    body = struct.pack("<HHIIHH", tag if extensible_subtype is None else 0xFFFE, channels, rate, rate * block, block, bits)
    if extensible_subtype is not None:
        body += struct.pack("<HHI", 22, bits, 4) + struct.pack("<H", extensible_subtype) + GUID_TAIL
    return chunk(b"fmt ", body)


floats32 = struct.pack("<4f", 0.5, -1.0, 0.25, 1e-3)
write("wav_reader", "float32", riff(fmt(3, 1, 32), chunk(b"data", floats32)))
write("wav_reader", "float64", riff(fmt(3, 1, 64), chunk(b"data", struct.pack("<3d", 0.5, -0.75, 1.0))))
write("wav_reader", "extensible-pcm24", riff(fmt(1, 1, 24, extensible_subtype=1), chunk(b"data", bytes(range(9)))))
write("wav_reader", "extensible-float", riff(fmt(3, 1, 32, extensible_subtype=3), chunk(b"data", floats32)))
write("wav_reader", "fmt-after-data", riff(chunk(b"data", bytes(range(6))), fmt(1, 1, 16)))
write("wav_reader", "odd-list", riff(chunk(b"LIST", b"INFOx"), fmt(1, 1, 8), chunk(b"data", bytes(range(3)))))
write("wav_reader", "data-inside-list", riff(fmt(1, 1, 16), chunk(b"LIST", b"INFO" + chunk(b"data", bytes(4)))))

# --- Recorded glottal source: rate byte, stretch byte, then the file ---------------------------
write("glottal_source", "mono16-44100", bytes([1, 0]) + wav(1, 16, 64, rate=44100))
write("glottal_source", "float32-22050", bytes([0, 0]) + riff(fmt(3, 1, 32, rate=22050), chunk(b"data", floats32)))
write("glottal_source", "stereo-88200", bytes([2, 0]) + wav(2, 16, 16, rate=88200))
write("glottal_source", "other-rate", bytes([3, 0]) + wav(1, 16, 16, rate=44100))
write("glottal_source", "cut-short", bytes([1, 0]) + wav(1, 16, 16, rate=44100, data_size=65750))
# Headers claiming all of a stretched file: a million frames at 22050 Hz (45 s, read), and
# 0xFFFFFFFF bytes in 16 MiB at 22050 Hz (380 s, refused before anything is allocated).
write("glottal_source", "stretched-45s", bytes([0, 21]) + wav(1, 16, 0, rate=22050, data_size=(1 << 21) - 44, sample_bytes=b""))
write("glottal_source", "sparse-claim", bytes([0, 24]) + wav(1, 16, 0, rate=22050, data_size=0xFFFFFFFF, sample_bytes=b""))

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
write("area_loader", "byte-order-mark", bytes([11]) + b"\xef\xbb\xbf" + b"1.5\n2\n3\n")
write("area_loader", "comma-decimals", bytes([11]) + b"1,5\n2,25\n")
write("area_loader", "nan-part-way", bytes([11]) + b"2\n3\nnan\n4\n")
write("area_loader", "all-zeros", bytes([11]) + b"0\n0\n0\n")
