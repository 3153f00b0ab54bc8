"""phonarium-corpus JOBS OUTDIR [--scheduler ADDRESS] [--workers N] [--quiet]"""

import argparse
import sys


def main(argv=None):
    """Render a job table into OUTDIR on Dask; exit status 1 when any job failed."""
    parser = argparse.ArgumentParser(
        prog="phonarium-corpus",
        description="Render a table of jobs (.csv or .jsonl; see 'python3 -m pydoc phonarium.corpus') into "
        "WAV files and OUTDIR/manifest.jsonl, on a local Dask cluster or an existing scheduler. "
        "Finished jobs are skipped on a rerun.")
    parser.add_argument("jobs", help="the job table: a .csv file with a header row, or a .jsonl file")
    parser.add_argument("outdir", help="folder for the WAV files and the manifest (created if missing)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="an existing Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, metavar="N", help="worker processes of the local cluster")
    parser.add_argument("--quiet", action="store_true", help="no progress bar")
    options = parser.parse_args(argv)
    from .corpus import read_jobs, render_corpus

    try:
        jobs = read_jobs(options.jobs)
        manifest = render_corpus(jobs, options.outdir, scheduler=options.scheduler, n_workers=options.workers,
                                 progress=not options.quiet)
    except (OSError, ValueError) as error:
        print(f"phonarium-corpus: {error}", file=sys.stderr)
        return 2
    failed = [r for r in manifest if r.get("error")]
    for record in failed:
        print(f"phonarium-corpus: job {record['id']}: {record['error']}", file=sys.stderr)
    if not options.quiet:
        print(f"{len(manifest) - len(failed)} of {len(manifest)} jobs rendered into {options.outdir}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
