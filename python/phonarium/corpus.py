"""Render a corpus: a table of jobs into WAV files and a manifest, on a Dask cluster.

Each job is a dict (a row of a CSV file or a line of a JSON-lines file):

==============  ==========================================================================
key             meaning
==============  ==========================================================================
id              required; the output is OUTDIR/<id>.wav (letters, digits, ``-``, ``_``, ``.``)
say             a sequence as phonarium-render --say takes it: ``"A:0.5, i:0.5"``
shape           or: one shape from phonarium.shapes() held for ``seconds`` (default 1)
trajectory      or: a .npy file of areas, frames x sections (cm²), at ``frame_rate`` (100)
speak           or: phonemes as phonarium-render --speak takes them: ``"A s A"`` (Synth.speak)
score           or: a score file as phonarium-render --score reads it (Synth.score)
sr              22050, 44100 (default), 88200 or 176400
dimension       1 (default) or 2
acoustics       "classic" or "physical"; absent: classic, or physical when the air flows
airflow         true / false: air from the lungs (speak and score jobs always)
lung_pressure   Pa, 0 .. 3000 (default 800)
piriform        true / false: the piriform fossae (physical acoustics)
speaker         "man" (default), "woman" or "child"
velum           0 .. 2 cm² at the start (trajectories: the whole render)
sinuses, noise  true / false
pitch           Hz, or a contour "110:0, 220:1" (the live voice)
voice_quality   Rd, 0.3 .. 2.7 (the live voice)
seed            integer seed of the noise and the voice; empty: the renderer's own
==============  ==========================================================================

Empty CSV cells count as absent. Finished jobs (OUTDIR/<id>.wav and its record) are skipped on a
rerun; failed ones are tried again. Every file is written through a temporary file in OUTDIR,
synced and renamed, so a worker that dies mid-job leaves no partial file: Dask runs the job again
on another worker. The manifest OUTDIR/manifest.jsonl holds one line per job: its parameters,
duration, the resonances of its shapes (shape and say jobs) or its error.
"""

import csv
import json
import os
import re
import sys
import tempfile
import time
import wave

import numpy as np

__all__ = ["read_jobs", "render_corpus", "render_job"]

_ID = re.compile(r"^[A-Za-z0-9_.-]{1,200}$")
_RECORDS = ".records"
_KNOWN = {
    "id", "say", "shape", "seconds", "trajectory", "frame_rate", "sr", "dimension", "acoustics",
    "velum", "sinuses", "noise", "pitch", "voice_quality", "seed", "speak", "score", "airflow",
    "lung_pressure", "piriform", "speaker",
}


def read_jobs(path):
    """Read a job table: a .csv file (a header row of keys) or a .jsonl file (one JSON object a line)."""
    path = os.fspath(path)
    if path.endswith(".jsonl") or path.endswith(".json"):
        jobs = []
        with open(path, encoding="utf-8") as stream:
            for number, line in enumerate(stream, 1):
                if line.strip():
                    try:
                        jobs.append(json.loads(line))
                    except json.JSONDecodeError as error:
                        raise ValueError(f"{path}: line {number}: {error.msg}") from None
        return jobs
    with open(path, newline="", encoding="utf-8") as stream:
        return [{k: v for k, v in row.items() if v not in (None, "")} for row in csv.DictReader(stream)]


def _fsync_folder(folder):
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _write_atomic(path, write, sync_folder=True):
    """Write through a temporary file in the destination's folder, synced, then renamed.

    With sync_folder the rename itself is made durable at once; a corpus syncs its folders once
    at the end instead (a rename lost in a crash only means the job is rendered again).
    """
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as stream:
            write(stream)
            stream.flush()
            os.fsync(stream.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    if sync_folder:
        _fsync_folder(folder)


def _write_wav_atomic(path, y, sr, sync_folder=True):
    samples = np.clip(np.trunc(np.asarray(y, dtype=np.float64) * 32767.0), -32767, 32767).astype("<i2")

    def write(stream):
        with wave.open(stream, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(int(sr))
            out.writeframes(samples.tobytes())

    _write_atomic(path, write, sync_folder)


def _flag(value):
    if isinstance(value, str):
        if value.lower() in ("1", "true", "yes", "on"):
            return True
        if value.lower() in ("0", "false", "no", "off"):
            return False
        raise ValueError(f"{value!r} is not true or false")
    return bool(value)


def _number(value, kind=float):
    return kind(float(value)) if kind is int else kind(value)


def _pitch(value):
    if value is None or isinstance(value, (int, float, list)):
        return value
    text = str(value)
    return float(text) if ":" not in text else text


_formant_cache = {}
_shapes = None


def _shape_table():
    global _shapes
    if _shapes is None:
        import phonarium

        _shapes = phonarium.shapes()
    return _shapes


def _formants_of(name, synth_settings):
    import phonarium

    key = (name,) + tuple(sorted(synth_settings.items()))
    if key not in _formant_cache:
        freqs, widths = phonarium.formants(name, **synth_settings)
        _formant_cache[key] = ([round(float(f), 1) for f in freqs], [round(float(b), 1) for b in widths])
    return _formant_cache[key]


def render_job(job, outdir):
    """Render one job into OUTDIR/<id>.wav and return its manifest record (never raises)."""
    import phonarium

    record = {"id": str(job.get("id", "")), "job": job}
    started = time.perf_counter()
    try:
        unknown = sorted(set(job) - _KNOWN)
        if unknown:
            raise ValueError("unknown key " + ", ".join(repr(k) for k in unknown))
        if not _ID.match(record["id"]):
            raise ValueError("id must be 1 to 200 letters, digits, '-', '_' or '.'")
        # Rendered in double precision, so that the file holds the very samples phonarium-render
        # writes for the same settings.
        sr = _number(job.get("sr", 44100), int)
        dimension = _number(job.get("dimension", 1), int)
        acoustics = job.get("acoustics")
        acoustics = None if acoustics is None else str(acoustics)
        velum = _number(job.get("velum", 0.0))
        seed = job.get("seed")
        seed = None if seed is None else _number(seed, int)
        synth = phonarium.Synth(sr=sr, dimension=dimension, acoustics=acoustics, velum=velum,
                                sinuses=_flag(job.get("sinuses", False)), noise=_flag(job.get("noise", False)),
                                airflow=_flag(job.get("airflow", False)),
                                lung_pressure=_number(job.get("lung_pressure", 800.0)),
                                piriform=_flag(job.get("piriform", False)),
                                speaker=str(job.get("speaker", "man")))
        voice = {}
        if job.get("pitch") is not None:
            voice["pitch"] = _pitch(job["pitch"])
        if job.get("voice_quality") is not None:
            voice["voice_quality"] = _number(job["voice_quality"])
        kinds = [k for k in ("say", "shape", "trajectory", "speak", "score") if k in job]
        if len(kinds) != 1:
            raise ValueError("a job needs exactly one of say, shape, trajectory, speak or score")
        names = []
        if "speak" in job:
            y = synth.speak(str(job["speak"]), seed=seed, dtype="float64", **voice)
        elif "score" in job:
            y = synth.score(file=str(job["score"]), seed=seed, dtype="float64", **voice)
        elif "say" in job:
            y = synth.say(str(job["say"]), seed=seed, dtype="float64", **voice)
            names = [item.split(":")[0].split("+")[0].strip() for item in str(job["say"]).split(",") if item.strip()]
        elif "shape" in job:
            seconds = _number(job.get("seconds", 1.0))
            y = synth.say([(str(job["shape"]), seconds)], seed=seed, dtype="float64", **voice)
            names = [str(job["shape"])]
        else:
            areas = np.load(str(job["trajectory"]), allow_pickle=False)
            y = synth.render(areas, frame_rate=_number(job.get("frame_rate", 100.0)), velum=velum,
                             pitch=voice.get("pitch"), voice_quality=voice.get("voice_quality"), seed=seed,
                             dtype="float64")
        settings = {"sr": sr, "dimension": dimension, "acoustics": synth.acoustics}
        record["formants"] = {}
        table = None
        for name in dict.fromkeys(names):
            if table is None:
                table = _shape_table()
            key = name if name in table else next((s for s, v in table.items()
                                                  if name in (v.name, v.caption, v.caption.split(" - ")[0])), None)
            if key is not None:
                freqs, widths = _formants_of(key, settings)
                record["formants"][name] = {"frequencies": freqs, "bandwidths": widths}
        path = os.path.join(outdir, record["id"] + ".wav")
        _write_wav_atomic(path, y, sr, sync_folder=False)
        record.update(file=record["id"] + ".wav", sr=sr, seconds=len(y) / sr, error=None)
    except Exception as error:  # a failed job is reported in the manifest; the others go on
        record["error"] = f"{type(error).__name__}: {error}"
    record["render_seconds"] = round(time.perf_counter() - started, 4)
    # The record is the job's "done" mark: written after the sound, atomically. A job whose id
    # names no file of its own gets no record (it fails again on a rerun).
    if _ID.match(record["id"]):
        _write_atomic(os.path.join(outdir, _RECORDS, record["id"] + ".json"),
                      lambda stream: stream.write(json.dumps(record).encode()), sync_folder=False)
    return record


def _finished(outdir, job_id):
    try:
        with open(os.path.join(outdir, _RECORDS, job_id + ".json"), encoding="utf-8") as stream:
            record = json.load(stream)
    except (OSError, ValueError):
        return None
    if record.get("error") is None and not os.path.exists(os.path.join(outdir, job_id + ".wav")):
        return None
    return record if record.get("error") is None else None


def _remove_stale_temporaries(outdir):
    for folder in (outdir, os.path.join(outdir, _RECORDS)):
        for name in os.listdir(folder):
            if name.startswith(".") and name.endswith(".tmp"):
                try:
                    os.unlink(os.path.join(folder, name))
                except OSError:
                    pass


class _Progress:
    def __init__(self, total, stream):
        self.total, self.done, self.stream = total, 0, stream
        self.began = time.monotonic()

    def step(self, count=1):
        self.done += count
        if self.stream is None:
            return
        width = 30
        filled = int(width * self.done / max(self.total, 1))
        elapsed = time.monotonic() - self.began
        self.stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total} jobs, {elapsed:.1f} s")
        if self.done >= self.total:
            self.stream.write("\n")
        self.stream.flush()


def render_corpus(jobs, outdir, scheduler=None, *, n_workers=None, progress=True, client=None):
    """Render every job of `jobs` into `outdir` on Dask and return the manifest (a list of records).

    Parameters
    ----------
    jobs : list of dict, or a path to a .csv / .jsonl job table (see the module's help)
    outdir : str or path
        Created if missing. Holds <id>.wav, manifest.jsonl and the per-job records (.records/).
    scheduler : str or None
        Address of an existing Dask scheduler ("tcp://host:8786"); None starts a LocalCluster of
        worker processes on this machine (one per core, one thread each) for this call.
    n_workers : int or None
        Workers of the LocalCluster (default: the number of cores).
    progress : bool
        A progress bar on the error stream.
    client : distributed.Client or None
        An existing client to use instead (scheduler and n_workers are then ignored).

    Jobs already finished in `outdir` are skipped; a failed job has its error in the manifest and
    the rest are still rendered. A worker that dies loses nothing: its jobs run again elsewhere.
    """
    from distributed import Client, LocalCluster, as_completed

    if not isinstance(jobs, (list, tuple)):
        jobs = read_jobs(jobs)
    outdir = os.path.abspath(os.fspath(outdir))
    os.makedirs(os.path.join(outdir, _RECORDS), exist_ok=True)
    ids = [str(job.get("id", "")) for job in jobs]
    seen = set()
    for job_id in ids:
        if job_id in seen:
            raise ValueError(f"job id {job_id!r} appears more than once")
        seen.add(job_id)
    _remove_stale_temporaries(outdir)

    records = {}
    pending = []
    for job, job_id in zip(jobs, ids):
        finished = _finished(outdir, job_id) if _ID.match(job_id) else None
        if finished is not None:
            records[job_id] = finished
        else:
            pending.append(job)

    bar = _Progress(len(jobs), sys.stderr if progress else None)
    bar.step(len(records))
    if pending:
        cluster = own_client = None
        try:
            if client is None:
                if scheduler is None:
                    cluster = LocalCluster(n_workers=n_workers or os.cpu_count(), threads_per_worker=1,
                                           processes=True, dashboard_address=None)
                    own_client = client = Client(cluster)
                else:
                    own_client = client = Client(scheduler)
            # pure=False: every job runs; Dask reruns a job whose worker died (allowed-failures).
            futures = client.map(render_job, pending, outdir=outdir, key=[f"phonarium-job-{j['id']}-{k}"
                                 for k, j in enumerate(pending)], pure=False, retries=2)
            owner = {future.key: str(job.get("id", "")) for future, job in zip(futures, pending)}
            for future in as_completed(futures):
                try:
                    record = future.result()
                except Exception as error:  # the job could not even be run (its workers kept dying)
                    record = {"id": owner[future.key], "error": f"{type(error).__name__}: {error}"}
                records[record["id"]] = record
                bar.step()
        finally:
            if own_client is not None:
                own_client.close()
            if cluster is not None:
                cluster.close()
    _remove_stale_temporaries(outdir)
    # The renames of this run made durable, before the manifest that lists them.
    _fsync_folder(outdir)
    _fsync_folder(os.path.join(outdir, _RECORDS))
    manifest = [records.get(job_id, {"id": job_id, "error": "not rendered"}) for job_id in ids]
    _write_atomic(os.path.join(outdir, "manifest.jsonl"),
                  lambda stream: stream.write("".join(json.dumps(r) + "\n" for r in manifest).encode()))
    return manifest
