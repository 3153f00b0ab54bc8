"""The module renders what the renderer renders, raises what the tools say, and repeats itself."""

import os
import threading
import time

import numpy as np
import pytest

import phonarium
from conftest import as_pcm

# The same run through phonarium-render's options and through the module's arguments.
CASES = [
    ("1d-classic-vowels", ["--say", "A:0.3, i:0.3, u:0.3"], {}, dict(sequence="A:0.3, i:0.3, u:0.3"), {}),
    ("1d-physical-live-voice", ["--acoustics", "physical", "--say", "A:0.25, i:0.25", "--pitch", "110:0, 220:0.5",
                                "--voice-quality", "0.8", "--jitter", "1", "--shimmer", "2"],
     dict(acoustics="physical"),
     dict(sequence=[("A", 0.25), ("i", 0.25)]),
     dict(pitch=[(110, 0), (220, 0.5)], voice_quality=0.8, jitter=1, shimmer=2)),
    ("1d-nasal-noise-22k", ["--rate", "22050", "--noise", "on", "--balance", "70", "--sinuses", "on",
                            "--say", "A:0.2, m-mit+velum=1.0:0.2, A+velum=0:0.2", "--glide", "0.1"],
     dict(sr=22050, noise=True, balance=70, sinuses=True, glide=0.1),
     dict(sequence=[("A", 0.2), ("m-mit", 0.2, 1.0), ("A", 0.2, 0.0)]), {}),
    ("1d-unnormalised", ["--no-normalise", "--volume", "30", "--fade-out", "20", "--say", "O:0.3"],
     dict(normalise=False, volume=30, fade_out=0.02), dict(sequence=[("O", 0.3)]), {}),
    ("2d-classic", ["--dimension", "2", "--say", "i:0.08, A:0.08", "--glide", "0.05"],
     dict(dimension=2, glide=0.05), dict(sequence=[("i", 0.08), ("A", 0.08)]), {}),
    ("1d-airflow-vowels", ["--airflow", "on", "--lung-pressure", "1000", "--say", "A:0.2, i:0.2"],
     dict(airflow=True, lung_pressure=1000), dict(sequence="A:0.2, i:0.2"), {}),
    ("1d-piriform-woman", ["--acoustics", "physical", "--piriform", "on", "--speaker", "woman",
                           "--say", "A:0.2, u:0.2", "--voice-quality", "1.2"],
     dict(acoustics="physical", piriform=True, speaker="woman"), dict(sequence="A:0.2, u:0.2"),
     dict(voice_quality=1.2)),
    ("2d-child", ["--dimension", "2", "--speaker", "child", "--say", "i:0.08"],
     dict(dimension=2, speaker="child"), dict(sequence=[("i", 0.08)]), {}),
]


@pytest.mark.parametrize("name,arguments,synth,call,voice", CASES, ids=[c[0] for c in CASES])
def test_module_equals_renderer_sample_for_sample(renderer, tmp_path, name, arguments, synth, call, voice):
    expected, error = renderer(arguments, str(tmp_path))
    assert error == ""
    pcm, rate = expected
    y = phonarium.Synth(**synth).say(call["sequence"], dtype="float64", **voice)
    assert rate == phonarium.Synth(**synth).sr
    assert len(y) == len(pcm)
    mismatched = np.flatnonzero(as_pcm(y) != pcm)
    assert mismatched.size == 0, f"{mismatched.size} samples differ, first at {mismatched[:5]}"
    assert np.max(np.abs(pcm)) > 1000  # not silence on both sides
    # float32 is the same render, rounded.
    y32 = phonarium.Synth(**synth).say(call["sequence"], **voice)
    assert y32.dtype == np.float32 and y32.ndim == 1
    np.testing.assert_array_equal(y32, y.astype(np.float32))


SCORE = """# /asa/ with a pitch fall and a breathy end
0.00 shape A 0
0.00 pitch 130
0.25 shape s 0.05
0.27 glottis spread
0.45 glottis voiced
0.45 shape A 0.06
0.50 pitch 100
0.60 quality 1.8
0.60 lung 600
0.80 end
"""


# Speech: the same phonemes or score through --speak / --score and through the module.
def _speech_cases(folder):
    score = os.path.join(folder, "asa.score")
    with open(score, "w") as stream:
        stream.write(SCORE)
    return {
        "speak-asa": (["--speak", "A s A"], lambda: phonarium.Synth().speak("A s A", dtype="float64")),
        "speak-stops-vot": (["--speak", "A:0.3 t A p:0.12 i", "--vot", "40,55,70", "--lung-pressure", "1000"],
                            lambda: phonarium.Synth(lung_pressure=1000).speak(
                                "A:0.3 t A p:0.12 i", vot=(40, 55, 70), dtype="float64")),
        "speak-nasal-woman-duration": (["--speak", "A m i z", "--speaker", "woman", "--duration", "0.7"],
                                       lambda: phonarium.Synth(speaker="woman").speak(
                                           "A m i z", duration=0.7, dtype="float64")),
        "score-file": (["--score", score], lambda: phonarium.Synth().score(file=score, dtype="float64")),
        "score-text-22k": (["--rate", "22050", "--score", score],
                           lambda: phonarium.Synth(sr=22050).score(SCORE, dtype="float64")),
        "speak-mesh": (["--dimension", "2", "--speak", "A:0.15 t:0.08 i:0.15"],
                       lambda: phonarium.Synth(dimension=2).speak("A:0.15 t:0.08 i:0.15", dtype="float64")),
    }


@pytest.mark.parametrize("name", ["speak-asa", "speak-stops-vot", "speak-nasal-woman-duration", "score-file",
                                  "score-text-22k", "speak-mesh"])
def test_speech_equals_the_renderers_sample_for_sample(renderer, tmp_path, name):
    arguments, call = _speech_cases(str(tmp_path))[name]
    expected, error = renderer(arguments, str(tmp_path))
    assert error == ""
    pcm, _rate = expected
    y = call()
    assert len(y) == len(pcm)
    mismatched = np.flatnonzero(as_pcm(y) != pcm)
    assert mismatched.size == 0, f"{mismatched.size} samples differ, first at {mismatched[:5]}"
    assert np.max(np.abs(pcm)) > 1000


def test_a_fricative_hisses_where_the_vowels_do_not():
    # /s/'s turbulence: in the middle of "A s:0.3 A" most energy lies above 3 kHz, in /A/ below.
    y = phonarium.Synth().speak("A:0.3 s:0.3 A:0.3", seed=0, dtype="float64")
    sr = 44100

    def high_share(start, seconds):
        part = y[int(start * sr):int((start + seconds) * sr)]
        power = np.abs(np.fft.rfft(part * np.hanning(len(part)))) ** 2
        f = np.fft.rfftfreq(len(part), 1 / sr)
        return power[f > 3000].sum() / power.sum()

    assert high_share(0.42, 0.1) > 0.5
    assert high_share(0.1, 0.1) < 0.1


def test_speech_seeds_draw_the_turbulence():
    synth = phonarium.Synth()
    first = synth.speak("A s A", seed=3)
    np.testing.assert_array_equal(first, synth.speak("A s A", seed=3))
    assert not np.array_equal(first, synth.speak("A s A", seed=4))
    np.testing.assert_array_equal(synth.speak("A s A"), synth.speak("A s A"))


def test_speech_mistakes_carry_the_renderers_message(renderer, tmp_path):
    bad = tmp_path / "bad.score"
    bad.write_text("0 shape A 0\n0.1 shape Q9 0.05\n")
    cases = [
        (["--speak", "A q7 A"], lambda: phonarium.Synth().speak("A q7 A")),
        (["--score", str(bad)], lambda: phonarium.Synth().score(file=bad)),
        (["--speak", "A s A", "--vot", "40,50,900"], lambda: phonarium.Synth().speak("A s A", vot=(40, 50, 900))),
    ]
    for arguments, call in cases:
        result, stderr = renderer(arguments, str(tmp_path))
        assert result is None
        message = stderr.splitlines()[0].split(": ", 1)[1].replace("--speak: ", "").replace("--vot: ", "")
        with pytest.raises(ValueError) as raised:
            call()
        assert message.split(" (")[0].split('"')[-1] in str(raised.value), (message, str(raised.value))
    # What the renderer refuses as option combinations, refused in the module's own words.
    with pytest.raises(ValueError, match="needs acoustics=\"physical\""):
        phonarium.Synth(acoustics="classic").speak("A s A")
    with pytest.raises(ValueError, match="needs acoustics=\"physical\""):
        phonarium.Synth(airflow=True, dimension=2, acoustics="classic")
    with pytest.raises(ValueError, match="text or file"):
        phonarium.Synth().score(SCORE, file=bad)
    with pytest.raises(ValueError, match="man, woman or child"):
        phonarium.Synth(speaker="giant")
    with pytest.raises(ValueError, match="0 to 3000"):
        phonarium.Synth(lung_pressure=-1)


# The tools' one-line messages, for the same mistakes.
ERRORS = [
    ("unknown-vowel", ["--say", "Z:0.5"], lambda: phonarium.Synth().say([("Z", 0.5)]), ValueError),
    ("bad-seconds", ["--say", "A:-1"], lambda: phonarium.Synth().say("A:-1"), ValueError),
    ("bad-velum", ["--say", "A+velum=3:0.5"], lambda: phonarium.Synth().say([("A", 0.5, 3.0)]), ValueError),
    ("bad-pitch", ["--pitch", "10:0"], lambda: phonarium.Synth().say("A:0.1", pitch=10), ValueError),
]


@pytest.mark.parametrize("name,arguments,call,kind", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_carry_the_renderers_message(renderer, tmp_path, name, arguments, call, kind):
    result, stderr = renderer(arguments, str(tmp_path))
    assert result is None
    message = stderr.splitlines()[0].split(": ", 1)[1]  # after "phonarium-render: "
    message = message.replace("--say: ", "").replace("--pitch: ", "")
    with pytest.raises(kind) as raised:
        call()
    assert message.split(" (")[0].split(": ")[-1] in str(raised.value)


@pytest.mark.parametrize("arguments,words", [
    (dict(sr=48000), "22050, 44100, 88200 or 176400"),
    (dict(dimension=3), "1 (the waveguide chain) or 2"),
    (dict(acoustics="quantum"), '"classic" or "physical"'),
    (dict(velum=2.5), "between 0 and 2"),
    (dict(glottis=False), "no excitation"),
])
def test_bad_synth_settings_are_refused_in_plain_words(arguments, words):
    with pytest.raises(ValueError, match=words.replace("(", r"\(").replace(")", r"\)")):
        phonarium.Synth(**arguments)


def test_bad_areas_and_area_files_are_refused_naming_the_problem(tmp_path):
    with pytest.raises(ValueError, match="negative area"):
        phonarium.Shape([1.0, -2.0, 3.0])
    with pytest.raises(ValueError, match="every area in it is zero"):
        phonarium.Shape(np.zeros(10))
    with pytest.raises(ValueError, match="frame 1: .*not a finite area"):
        phonarium.Synth().render(np.array([[1.0, 2.0], [1.0, np.nan]]), frame_rate=100)
    bad = tmp_path / "bad.txt"
    bad.write_text("1.0\n2,5\n")
    with pytest.raises(ValueError, match="line 2: .*comma as the decimal mark"):
        phonarium.read_area_file(bad)
    with pytest.raises(ValueError, match="missing|No such|does not exist|cannot"):
        phonarium.read_area_file(tmp_path / "absent.txt")


def test_a_seed_repeats_the_samples_and_another_seed_changes_them():
    synth = phonarium.Synth(noise=True, balance=50)
    first = synth.say([("A", 0.2)], seed=7)
    np.testing.assert_array_equal(first, synth.say([("A", 0.2)], seed=7))
    assert not np.array_equal(first, synth.say([("A", 0.2)], seed=8))
    # Without a seed: the renderer's own seeds, the same every time.
    np.testing.assert_array_equal(synth.say([("A", 0.2)]), synth.say([("A", 0.2)]))


def test_shapes_are_the_renderers_files():
    table = phonarium.shapes()
    assert {"QWR", "A", "i", "u", "I", "m", "n", "N"} <= set(table)
    root = os.path.join(os.environ.get("PHONARIUM_SOURCE_DIR", ""), "InputFiles", "VowelAreaFunctions")
    expected = np.loadtxt(os.path.join(root, "MRI", "Additional", "A-bart.txt"), dtype=np.float32)
    np.testing.assert_array_equal(table["A"].areas, expected)
    assert table["A"].name == "A-bart" and table["A"].caption == "bart - A"
    assert table["A"].length == pytest.approx(17.5)
    # Every name in the table is one say() accepts.
    for symbol in table:
        assert phonarium.Synth().say([(symbol, 0.02)]).size == 882


@pytest.mark.parametrize("speaker", ["man", "child"])
def test_a_trajectory_of_one_shape_is_that_shape_held(speaker):
    # The table's shapes are the man's, laid out as the speaker's tract; so are a trajectory's.
    shape = phonarium.shapes()["i"]
    frames = np.tile(shape.areas, (30, 1))
    held = phonarium.Synth(speaker=speaker).say([("i", 0.3)], dtype="float64")
    moved = phonarium.Synth(speaker=speaker).render(frames, frame_rate=100, dtype="float64")
    np.testing.assert_array_equal(moved, held)


def test_a_trajectory_moves_the_resonances():
    # From /A/ to /i/ over 0.4 s and held: the end sounds like /i/, F2 far above /A/'s.
    table = phonarium.shapes()
    a, i = table["A"].areas, table["i"].areas
    n = max(len(a), len(i))
    grid = np.linspace(0, 1, n)
    a = np.interp(grid, np.linspace(0, 1, len(a)), a)
    i = np.interp(grid, np.linspace(0, 1, len(i)), i)
    frames = np.array([a + (i - a) * min(k / 40, 1.0) for k in range(80)])
    y = phonarium.Synth(noise=True, balance=0).render(frames, frame_rate=100, velum=0.0, dtype="float64")
    tail = y[len(y) // 2:]
    spectrum = np.abs(np.fft.rfft(tail * np.hanning(len(tail))))
    f = np.fft.rfftfreq(len(tail), 1 / 44100)
    band = (f > 1500) & (f < 3000)
    low = (f > 800) & (f < 1400)
    assert spectrum[band].max() > spectrum[low].max()  # /i/'s F2 near 2.2 kHz, no /A/ F2 near 1.1 kHz


def test_transfer_function_of_the_uniform_tube_resonates_at_odd_quarter_waves():
    f, h = phonarium.transfer_function("QWR", sr=44100)
    assert f[1] == pytest.approx(0.5) and len(f) == len(h) and np.iscomplexobj(h)
    # Without the lip filter the chain's open end reflects with a constant: its resonances are the
    # quarter waves of its grid, 22 sections of c / sr (17.11 cm at 44.1 kHz).
    freqs, widths = phonarium.formants("QWR", sr=44100, lip_filter=False)
    quarter = 343.0 / (4 * 22 * 343.0 / 44100)  # 501 Hz
    for k, measured in enumerate(freqs[:3]):
        assert measured == pytest.approx((2 * k + 1) * quarter, rel=0.02)
    assert np.all(widths[:3] > 0)
    # |H| of the same tube peaks at each resonance.
    f, h = phonarium.transfer_function("QWR", sr=44100, lip_filter=False)
    for measured in freqs[:3]:
        near = (f > measured - 60) & (f < measured + 60)
        assert np.abs(h[near]).max() > 3 * np.median(np.abs(h[(f > 100) & (f < 4000)]))


@pytest.mark.parametrize("arguments,settings", [
    ([], {}),
    (["--acoustics", "physical", "--piriform", "on"], dict(acoustics="physical", piriform=True)),
    (["--speaker", "child"], dict(speaker="child")),
], ids=["classic", "physical-piriform", "child"])
def test_formants_match_the_formant_tool(tmp_path, arguments, settings):
    import subprocess
    from conftest import _build_tool

    tool = _build_tool("phonarium-formants")
    done = subprocess.run([tool, "--seconds", "0.2", *arguments], capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    # The tool's table row for /A/ ("bart"): its transfer-function resonances are the module's.
    freqs, _ = phonarium.formants("A", **settings)
    rows = [line for line in done.stdout.splitlines() if "(bart)" in line]
    assert rows, done.stdout[:500]
    numbers = [float(cell) for row in rows for cell in row.replace("|", " ").split() if cell.isdigit()]
    for value in np.round(freqs[:3]):
        assert value in numbers, (freqs[:4], rows)


def test_several_synths_render_at_once_in_threads():
    sequence = [("A", 0.5), ("i", 0.5), ("u", 0.5)]
    synths = [phonarium.Synth(acoustics="physical"), phonarium.Synth(acoustics="physical")]
    began = time.perf_counter()
    alone = [s.say(sequence) for s in synths]
    serial = time.perf_counter() - began
    results = [None, None]

    def work(k):
        results[k] = synths[k].say(sequence)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    began = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    parallel = time.perf_counter() - began
    for k in range(2):
        np.testing.assert_array_equal(results[k], alone[k])  # no shared state between runs
    print(f"\ntwo Synths: {serial:.3f} s one after the other, {parallel:.3f} s in two threads "
          f"({serial / parallel:.2f}x; machine shared, a figure, not a check)")

