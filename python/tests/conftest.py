"""Shared helpers of the module's tests: the renderer beside the module, WAV reading."""

import os
import shutil
import subprocess
import wave

import numpy as np
import pytest


def _build_tool(name):
    variable = "PHONARIUM_" + name.split("-")[-1].upper()
    path = os.environ.get(variable)
    if not path:
        # The build tree: build/python is on PYTHONPATH, the tools are in build/bin.
        import phonarium

        path = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(phonarium.__file__))), "bin", name)
    if not os.path.exists(path):
        path = shutil.which(name) or path
    return path


@pytest.fixture(scope="session")
def renderer():
    """Runs phonarium-render with arguments into a WAV file and returns its samples as int16."""
    path = _build_tool("phonarium-render")
    assert os.path.exists(path), f"phonarium-render not found at {path}"

    def run(arguments, folder):
        output = os.path.join(folder, "render.wav")
        done = subprocess.run([path, "-q", "-o", output, *arguments], capture_output=True, text=True)
        if done.returncode != 0:
            return None, done.stderr.strip()
        return read_wav(output), ""

    return run


def read_wav(path):
    with wave.open(path, "rb") as stream:
        assert stream.getsampwidth() == 2 and stream.getnchannels() == 1
        return np.frombuffer(stream.readframes(stream.getnframes()), dtype="<i2"), stream.getframerate()


def as_pcm(y):
    """The 16-bit samples the renderer writes for y (truncated, clipped)."""
    return np.clip(np.trunc(np.asarray(y, dtype=np.float64) * 32767.0), -32767, 32767).astype(np.int16)
