"""A corpus on a LocalCluster of two worker processes: resumable, atomic, and safe when a worker dies."""

import json
import os
import signal
import threading
import time

import numpy as np
import pytest

import phonarium
from conftest import as_pcm, read_wav
from phonarium.corpus import read_jobs, render_corpus, render_job

distributed = pytest.importorskip("distributed")


def _jobs(count):
    vowels = ["A", "i", "u", "E", "O"]
    jobs = [{"id": f"job-{k:03d}", "shape": vowels[k % 5], "seconds": 1.0, "acoustics": "physical", "seed": k}
            for k in range(count)]
    jobs.append({"id": "broken", "say": "Z:0.2"})
    jobs.append({"id": "../outside", "shape": "A", "seconds": 0.1})  # an id that is no file name
    return jobs


@pytest.fixture(scope="module")
def cluster():
    from distributed import Client, LocalCluster

    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None)
    client = Client(cluster)
    yield client
    client.close()
    cluster.close()


def test_a_worker_killed_mid_run_loses_nothing_and_duplicates_nothing(cluster, tmp_path):
    jobs = _jobs(40)
    outdir = tmp_path / "corpus"
    pids = list(cluster.run(os.getpid).values())
    result = {}

    def run():
        result["manifest"] = render_corpus(jobs, outdir, client=cluster, progress=False)

    began = time.perf_counter()
    runner = threading.Thread(target=run)
    runner.start()
    records = outdir / ".records"
    while runner.is_alive() and (not records.exists() or len(os.listdir(records)) < 3):
        time.sleep(0.01)
    finished_at_kill = len(os.listdir(records)) if records.exists() else 0
    os.kill(pids[0], signal.SIGKILL)  # a worker dies with jobs in hand
    runner.join(timeout=120)
    assert not runner.is_alive()
    elapsed = time.perf_counter() - began
    manifest = result["manifest"]

    ids = [record["id"] for record in manifest]
    assert ids == [job["id"] for job in jobs]  # every job once, in the table's order
    lines = (outdir / "manifest.jsonl").read_text().splitlines()
    assert [json.loads(line)["id"] for line in lines] == ids
    good = manifest[:-2]
    assert all(r["error"] is None for r in good), [r["error"] for r in good if r["error"]]
    broken, outside = manifest[-2:]
    assert "unknown vowel" in broken["error"] and not (outdir / "broken.wav").exists()
    assert "id must be" in outside["error"] and not (tmp_path / "outside.wav").exists()
    # One WAV per job, nothing half-written left behind, each the module's own render.
    names = sorted(os.listdir(outdir))
    assert names == sorted([".records", "manifest.jsonl"] + [f"{r['id']}.wav" for r in good])
    assert not [n for n in os.listdir(records) if n.endswith(".tmp")]
    for record, job in list(zip(manifest, jobs))[:40:9]:
        pcm, rate = read_wav(str(outdir / record["file"]))
        y = phonarium.Synth(acoustics="physical").say([(job["shape"], 1.0)], seed=job["seed"], dtype="float64")
        np.testing.assert_array_equal(pcm, as_pcm(y))
        assert record["formants"][job["shape"]]["frequencies"][0] > 150
    print(f"\n42 jobs on two workers, one killed after {finished_at_kill} had finished: {elapsed:.2f} s")

    # A rerun renders nothing: every finished job is skipped (the records are untouched).
    stamps = {n: os.stat(records / n).st_mtime_ns for n in os.listdir(records)}
    again = render_corpus(jobs, outdir, client=cluster, progress=False)
    assert [r["id"] for r in again] == ids
    changed = [n for n in os.listdir(records) if os.stat(records / n).st_mtime_ns != stamps[n]]
    assert changed == ["broken.json"]  # only the failed job was tried again


def test_job_tables_in_csv_and_json_lines_read_alike(tmp_path):
    (tmp_path / "jobs.csv").write_text("id,shape,seconds,pitch,seed\na,A,0.5,,\nb,i,0.25,\"110:0, 220:0.25\",3\n")
    (tmp_path / "jobs.jsonl").write_text('{"id": "a", "shape": "A", "seconds": "0.5"}\n'
                                         '{"id": "b", "shape": "i", "seconds": "0.25", "pitch": "110:0, 220:0.25",'
                                         ' "seed": "3"}\n')
    assert read_jobs(tmp_path / "jobs.csv") == read_jobs(tmp_path / "jobs.jsonl")


def test_speech_jobs_hold_what_speak_and_score_render(tmp_path):
    (tmp_path / ".records").mkdir()  # render_corpus makes it before the jobs run
    score = tmp_path / "asa.score"
    score.write_text("0 shape A 0\n0.25 shape s 0.05\n0.27 glottis spread\n0.45 glottis voiced\n"
                     "0.45 shape A 0.06\n0.8 end\n")
    cases = [
        ({"id": "asa", "speak": "A s A", "seed": "2", "speaker": "child", "lung_pressure": "900"},
         lambda: phonarium.Synth(speaker="child", lung_pressure=900).speak("A s A", seed=2, dtype="float64")),
        ({"id": "score", "score": str(score), "piriform": "on"},
         lambda: phonarium.Synth(piriform=True).score(file=score, dtype="float64")),
        ({"id": "air", "say": "A:0.2, i:0.2", "airflow": "true"},
         lambda: phonarium.Synth(airflow=True).say("A:0.2, i:0.2", dtype="float64")),
    ]
    for job, call in cases:
        record = render_job(job, str(tmp_path))
        assert record["error"] is None, record["error"]
        pcm, _rate = read_wav(str(tmp_path / record["file"]))
        np.testing.assert_array_equal(pcm, as_pcm(call()))
    refused = render_job({"id": "classic", "speak": "A s A", "acoustics": "classic"}, str(tmp_path))
    assert "needs acoustics" in refused["error"] and not (tmp_path / "classic.wav").exists()
