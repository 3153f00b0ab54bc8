"""Figures of the Python module (docs/python.md). A benchmark, not a test: run it by hand.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/bench_python.py build/bin/phonarium-render

Prints: the module against phonarium-render on the same job (interleaved runs, best of each), two
threads against one, the per-job overhead of a corpus on a two-worker LocalCluster, and
one-second 1D physical renders per processor second at 44.1 kHz.
"""

import os
import resource
import subprocess
import sys
import tempfile
import threading
import time

import phonarium


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def module_vs_renderer(renderer, rounds=5):
    say = "A:1.0, i:1.0, u:1.0"
    synth = phonarium.Synth(acoustics="physical")
    best = {"module": (1e9, 1e9), "renderer": (1e9, 1e9)}
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(rounds):
            wall, cpu = time.perf_counter(), time.process_time()
            synth.say(say)
            m = (time.perf_counter() - wall, time.process_time() - cpu)
            wall, cpu = time.perf_counter(), children_cpu()
            subprocess.run([renderer, "-q", "--acoustics", "physical", "--say", say, "-o",
                            os.path.join(folder, "r.wav")], check=True)
            r = (time.perf_counter() - wall, children_cpu() - cpu)
            best["module"] = min(best["module"], m)
            best["renderer"] = min(best["renderer"], r)
    (mw, mc), (rw, rc) = best["module"], best["renderer"]
    print(f"same job (3 s of 1D physical, 3 vowels), best of {rounds} interleaved runs:")
    print(f"  module   {mw * 1e3:7.1f} ms wall, {mc * 1e3:7.1f} ms processor")
    print(f"  renderer {rw * 1e3:7.1f} ms wall, {rc * 1e3:7.1f} ms processor (process start and WAV file included)")
    print(f"  module speed / renderer speed: {rw / mw:.2f}x wall, {rc / mc:.2f}x processor")


def threads(rounds=3):
    sequence = [("A", 1.0), ("i", 1.0), ("u", 1.0)]
    synths = [phonarium.Synth(acoustics="physical") for _ in range(2)]
    serial = parallel = 1e9
    for _ in range(rounds):
        began = time.perf_counter()
        for s in synths:
            s.say(sequence)
        serial = min(serial, time.perf_counter() - began)
        workers = [threading.Thread(target=s.say, args=(sequence,)) for s in synths]
        began = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        parallel = min(parallel, time.perf_counter() - began)
    print(f"two 3 s renders: {serial:.3f} s one after the other, {parallel:.3f} s in two threads: "
          f"{serial / parallel:.2f}x")


def _nothing(_):
    return None


def corpus_overhead(count=400):
    from distributed import Client, LocalCluster

    from phonarium.corpus import render_corpus

    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None)
    client = Client(cluster)
    try:
        with tempfile.TemporaryDirectory() as folder:
            jobs = [{"id": f"w{k}", "say": "A:0.01"} for k in range(count)]
            render_corpus(jobs[:20], folder + "/warm", client=client, progress=False)
            began = time.perf_counter()
            manifest = render_corpus(jobs, folder + "/c", client=client, progress=False)
            wall = time.perf_counter() - began
        # Dask's own cost of a task on this machine: the same number of tasks that do nothing.
        began = time.perf_counter()
        client.gather(client.map(_nothing, range(count), pure=False))
        empty = time.perf_counter() - began
    finally:
        client.close()
        cluster.close()
    inside = sum(r["render_seconds"] for r in manifest)
    print(f"corpus of {count} jobs of 10 ms on 2 workers: {wall:.2f} s, {wall / count * 1e3:.2f} ms a job; "
          f"in the job (render, WAV and record synced): {inside / count * 1e3:.2f} ms; outside it "
          f"(scheduling, transfer, manifest): {(2 * wall - inside) / count * 1e3:.2f} ms a job a worker")
    print(f"{count} tasks that do nothing on the same cluster: {empty / count * 1e3:.2f} ms a task")


def renders_per_core_second(count=20):
    synth = phonarium.Synth(acoustics="physical")
    synth.say([("A", 1.0)])
    began = time.process_time()
    for k in range(count):
        synth.say([("A", 1.0)], seed=k)
    cpu = time.process_time() - began
    print(f"one-second 1D physical renders at 44.1 kHz: {count / cpu:.0f} per processor second")


if __name__ == "__main__":
    renderer = sys.argv[1] if len(sys.argv) > 1 else "build/bin/phonarium-render"
    print(f"load average at start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores (a shared machine)")
    module_vs_renderer(renderer)
    threads()
    renders_per_core_second()
    corpus_overhead()
