"""Reads the renderer's WAV files (16/24/32-bit PCM or 32-bit float) as float arrays."""
import struct
import numpy as np


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    code, channels, rate, _, _, bits = fmt
    if code == 3 or (code == 0xFFFE and bits == 32 and False):
        x = np.frombuffer(samples, "<f4").astype(float)
    elif bits == 16:
        x = np.frombuffer(samples, "<i2").astype(float) / 32768.0
    elif bits == 24:
        b = np.frombuffer(samples, np.uint8).reshape(-1, 3)
        v = (b[:, 0].astype(np.int32) | (b[:, 1].astype(np.int32) << 8) | (b[:, 2].astype(np.int32) << 16))
        v = np.where(v & 0x800000, v - 0x1000000, v)
        x = v.astype(float) / 8388608.0
    elif bits == 32:
        x = np.frombuffer(samples, "<i4").astype(float) / 2147483648.0
    else:
        raise ValueError(path + ": unsupported sample format")
    return x.reshape(-1, channels)[:, 0], rate
