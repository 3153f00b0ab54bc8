"""Phonarium: a physical model of the human vocal tract, from Python.

The synthesizer is the one the control panel plays and phonarium-render renders: a 1D
Kelly-Lochbaum chain or a 2D waveguide mesh, in a classic or a physical acoustics, with a nose and
a live voice. Audio is ``y``, a 1-D numpy float array at the rate ``sr``.

Quick start::

    import phonarium
    synth = phonarium.Synth(sr=44100, dimension=1, acoustics="physical")
    y = synth.say([("A", 0.5), ("i", 0.5)], seed=0)
    shape = phonarium.shapes()["i"]
    f, H = phonarium.transfer_function(shape, sr=44100)
    freqs, bandwidths = phonarium.formants(shape)

Main names:

- ``shapes()``: the shapes the renderer knows, by symbol ("A", "i", "u", "QWR", "m", ...).
- ``Shape``: an area function (``.areas`` in cm², glottis to lips; ``.length`` in cm).
- ``read_area_file(path)``: a Shape from an area file.
- ``Synth``: renders sequences (``say``), trajectories (``render``) and speech with consonants
  (``speak("A s A")``, ``score(text)`` or ``score(file=...)``).
- ``transfer_function(shape, ...)`` and ``formants(shape, ...)``: the tract's response.
- ``phonarium.corpus.render_corpus(jobs, outdir)``: many renders on a Dask cluster.

Errors the user can act on are raised as ``ValueError`` (bad arguments) or ``RuntimeError``
(the run cannot go on, e.g. missing input files) with the renderer's one-line message.
"""

import os as _os

import numpy as _np

from . import _data

# The input files (area functions, glottal recordings) are looked up below the working directory
# first, then in the data directory named here.
_os.environ.setdefault("PHONARIUM_DATA_DIR", _data.DATA_DIR)

from . import _phonarium  # noqa: E402  (needs the data directory above)
from ._phonarium import Synth  # noqa: E402

__version__ = _phonarium.__version__
TRACT_LENGTH_CM = _phonarium.TRACT_LENGTH_CM

__all__ = ["Shape", "Synth", "shapes", "read_area_file", "transfer_function", "formants", "write_wav"]


class Shape:
    """An area function of the vocal tract.

    Attributes
    ----------
    areas : numpy.ndarray
        Cross-sectional areas in cm², glottis to lips (float32).
    length : float
        Length of the tract in cm. The model spreads any number of sections over its 17.5 cm
        tract, so this is 17.5 for every shape it renders.
    name : str
        File name of the shape ("A-bart"), or the name given.
    caption : str
        How the panel calls it ("bart - A"), or "".
    """

    def __init__(self, areas, length=TRACT_LENGTH_CM, name="", caption=""):
        """Make a shape from an array of areas in cm² (glottis to lips, at least one open)."""
        values = _np.asarray(areas, dtype=_np.float32).reshape(-1)
        problem = _phonarium._check_areas(values.tolist())
        if problem:
            raise ValueError("areas: " + problem)
        if not length > 0:
            raise ValueError("length must be above 0 cm")
        self.areas = values
        self.length = float(length)
        self.name = name
        self.caption = caption

    @property
    def section_length(self):
        """Length of one section in cm (the tract's length over the number of areas)."""
        return self.length / len(self.areas)

    def __repr__(self):
        label = self.name or "areas"
        return f"Shape({label!r}, {len(self.areas)} sections, {self.length:g} cm)"


def shapes():
    """The shapes the renderer knows: a dict from symbol ("A", "i", "u", "QWR", "m", ...) to Shape.

    Every name here is accepted by ``Synth.say`` (so are the captions, words and file names that
    phonarium-render --list-vowels shows). Raises RuntimeError when a shape's file cannot be read.
    """
    table = {}
    for symbol, stem, caption, _index, path in _phonarium._shape_table():
        try:
            areas = _phonarium._read_area_file(path)
        except ValueError as error:
            raise RuntimeError(str(error)) from None
        table[symbol] = Shape(areas, name=stem, caption=caption)
    return table


def read_area_file(path):
    """Read an area file (white-space separated areas in cm², glottis to lips) into a Shape.

    Raises ValueError with the reason, naming the line, when the file cannot be used.
    """
    path = _os.fspath(path)
    stem = _os.path.splitext(_os.path.basename(path))[0]
    return Shape(_phonarium._read_area_file(path), name=stem)


def _areas_of(shape):
    if isinstance(shape, str):
        table = shapes()
        if shape not in table:
            raise ValueError(f"unknown shape {shape!r}; phonarium.shapes() lists the names")
        shape = table[shape]
    if isinstance(shape, Shape):
        return shape.areas
    return Shape(shape).areas


def _measure(shape, sr, dimension, acoustics, lip_filter, piriform, speaker):
    return _phonarium._measure(_areas_of(shape).tolist(), sr, dimension, acoustics, lip_filter,
                               piriform=piriform, speaker=speaker)


def transfer_function(shape, *, sr=44100, dimension=1, acoustics="classic", lip_filter=True, piriform=False,
                      speaker="man"):
    """The tract's frequency response from the glottis to the radiated output.

    The model is driven by its noise source with the shape held still; once it has settled, the
    output over one whole period of the (repeating) noise table divided by the table's spectrum is
    the response at every bin, without window or leakage (0.5 Hz bins), as phonarium-formants
    measures it.

    Parameters
    ----------
    shape : Shape, array_like of areas (cm²) or a name from shapes()
    sr : int
        22050, 44100, 88200 or 176400.
    dimension : int
        1 (waveguide chain) or 2 (waveguide mesh).
    acoustics : str
        "classic" or "physical".
    lip_filter : bool
        The classic chain's lip filter.
    piriform : bool
        The piriform fossae beside the larynx tube (physical acoustics), as phonarium-formants
        --piriform on.
    speaker : str
        "man" (default), "woman" or "child": whose tract, as phonarium-formants --speaker; the
        shape's areas are scaled to that speaker's tract as the renderer scales them.

    Returns
    -------
    f : numpy.ndarray
        Frequencies in Hz, 0 .. sr / 2.
    H : numpy.ndarray
        The complex response at f.
    """
    f, h, _freqs, _widths = _measure(shape, sr, dimension, acoustics, lip_filter, piriform, speaker)
    return f, h


def formants(shape, *, sr=44100, dimension=1, acoustics="classic", lip_filter=True, piriform=False,
             speaker="man"):
    """The resonances of a shape between 150 and 5000 Hz, from its transfer function.

    Same parameters as transfer_function. Returns ``(frequencies, bandwidths)`` in Hz, two
    numpy arrays, lowest first, as phonarium-formants reports them ("transfer function" column).
    """
    _f, _h, freqs, widths = _measure(shape, sr, dimension, acoustics, lip_filter, piriform, speaker)
    return freqs, widths


def write_wav(path, y, sr):
    """Write y as a 16-bit mono WAV file, as phonarium-render does (truncated, clipped).

    The file is written through a temporary file in the same folder, synced and renamed, so a
    crash never leaves half a file under the name.
    """
    from .corpus import _write_wav_atomic

    _write_wav_atomic(_os.fspath(path), y, sr)
