#!/usr/bin/env python3
"""Whole-process benchmark of quib-inline against the cost of copying the same bytes.

Generates corpora with the corpus generator into a temporary directory, runs the
release build of the tool on each (median of several runs: wall time and peak
resident memory) and, side by side, the floor for the same bytes: `cp` of the
input for a run with -o into a file, `cat` of every file the run reads to
/dev/null for a run whose standard output goes to /dev/null. Prints the figures
and their ratios, and checks them against the targets.

    bench/run_bench.py                  # full sizes (needs a few GB of disk)
    bench/run_bench.py --quick          # tiny corpora: only shows that it works
"""

import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20
REFERENCE = re.compile(rb"\(QUIB((?:[\t\n\v\f\r ]*[0-9]+)+)[\t\n\v\f\r ]*\)")


TIME = "/usr/bin/time"


def run_measured(argv, stdout_path=None):
    """Runs argv once; returns (wall seconds, peak RSS bytes, exit status)."""
    # A child forked straight from this script starts with the script's own
    # peak RSS (hundreds of MiB after reading a corpus), and keeps it across
    # exec; the small time(1) in between makes the figure the tool's alone.
    wrapped = os.access(TIME, os.X_OK)
    with tempfile.NamedTemporaryFile("r") as rss_file:
        if wrapped:
            argv = [TIME, "-f", "%M", "-o", rss_file.name, *argv]
        out = open(stdout_path or os.devnull, "wb")
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, LC_ALL="C.UTF-8"))
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        out.close()
        rss = usage.ru_maxrss * 1024
        if wrapped:
            # time(1) writes "Command exited with non-zero status N" first then.
            rss = int(rss_file.read().split()[-1]) * 1024
    return wall, rss, os.waitstatus_to_exitcode(status)


def median_run(argv, runs, stdout_path=None):
    results = [run_measured(argv, stdout_path) for _ in range(runs)]
    return (statistics.median(r[0] for r in results),
            statistics.median(r[1] for r in results),
            results[0][2])


def generate(generator, directory, mode, **options):
    argv = [sys.executable, generator, directory, "--mode", mode]
    for key, value in options.items():
        argv += ["--" + key.replace("_", "-"), str(value)]
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(directory, "corpus.json")) as f:
        return json.load(f)


def files_read(corpus_dir, manifest):
    """The input and every referenced file, once per time it is named."""
    main = os.path.join(corpus_dir, manifest["input"])
    database = os.path.join(corpus_dir, manifest["database"])
    with open(main, "rb") as f:
        text = f.read()
    paths = [main]
    for match in REFERENCE.finditer(text):
        for digits in match.group(1).split():
            paths.append(os.path.join(database, str(int(digits)) + ".trs"))
    return paths


def cat_floor(paths, runs):
    # One cat over all files; xargs keeps very long lists within the argument limit.
    listing = "\0".join(paths).encode()
    def once():
        start = time.perf_counter()
        subprocess.run(["xargs", "-0", "cat"], input=listing, stdout=subprocess.DEVNULL,
                       check=True)
        return time.perf_counter() - start
    return statistics.median(once() for _ in range(runs))


class Report:
    def __init__(self):
        self.failures = []

    def line(self, text):
        print(text, flush=True)

    def check(self, label, value, limit, earlier=None):
        ok = value <= limit
        was = f", earlier target <= {earlier:.2f}" if earlier is not None else ""
        self.line(f"  {label}: {value:.2f} (target <= {limit:.2f}{was}) "
                  f"{'ok' if ok else 'MISSED'}")
        if not ok:
            self.failures.append(label)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build-release", "quib-inline"))
    parser.add_argument("--generator",
                        default=os.path.join(ROOT, "..", "shared", "bench", "gen_corpus.py"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="tiny corpora, one run each")
    parser.add_argument("--keep", help="generate into this directory and keep it")
    args = parser.parse_args()
    if not os.path.exists(args.generator):
        # Not an error: the generator lives beside the repository, not in it.
        # Said loudly, so that a passing run is not taken for a measured one.
        print("*" * 72)
        print("* BENCHMARK NOT RUN: NOTHING WAS MEASURED")
        print(f"* corpus generator not found: {args.generator}")
        print("* (put it there, or pass --generator PATH)")
        print("*" * 72)
        return 0
    if not os.access(args.tool, os.X_OK):
        sys.exit(f"tool not found: {args.tool} (run `make release`, or pass --tool)")

    runs = 1 if args.quick else args.runs
    scale = 1 / 128 if args.quick else 1
    work = args.keep or tempfile.mkdtemp(prefix="quib-bench-")
    os.makedirs(work, exist_ok=True)
    report = Report()
    tool = os.path.abspath(args.tool)

    def corpus(name, mode, **options):
        directory = os.path.join(work, name)
        return directory, generate(args.generator, directory, mode, **options)

    def tool_argv(directory, manifest, *extra):
        return [tool, os.path.join(directory, manifest["input"]),
                "-d", os.path.join(directory, manifest["database"]), *extra]

    try:
        megabytes = max(1, int(256 * scale))
        # Throughput against copying the same bytes.
        for mode in ("big-input", "realistic"):
            directory, manifest = corpus(mode, mode, megabytes=megabytes)
            paths = files_read(directory, manifest)
            read_bytes = sum(os.path.getsize(p) for p in paths)
            report.line(f"{mode} {megabytes} MiB: {len(paths)} file reads, "
                        f"{read_bytes / MIB:.1f} MiB read")
            wall, rss, status = median_run(tool_argv(directory, manifest), runs)
            floor = cat_floor(paths, runs)
            report.line(f"  stdout to /dev/null: {wall:.3f} s, cat floor {floor:.3f} s, "
                        f"peak RSS {rss / MIB:.1f} MiB, status {status}")
            if mode == "big-input":
                report.check(f"{mode} stdout time / cat", wall / floor, 6)
            else:
                report.check(f"{mode} stdout time / cat", wall / floor, 2.5, earlier=3)
            report.check(f"{mode} peak RSS / (read + 16 MiB)", rss / (1.25 * read_bytes + 16 * MIB),
                         1.0)
            if mode == "big-input":
                out = os.path.join(directory, "out.trs")
                wall_o, _, _ = median_run(tool_argv(directory, manifest, "-o", out), runs)
                copy = os.path.join(directory, "copy.trs")
                cp_wall, _, _ = median_run(["cp", paths[0], copy], runs)
                report.line(f"  -o into a file: {wall_o:.3f} s, cp floor {cp_wall:.3f} s")
                report.check("big-input -o time / cp", wall_o / cp_wall, 3)
                os.remove(out)
                os.remove(copy)
            shutil.rmtree(directory)

        # Time and memory per declaration.
        tiny = max(1, int(64 * scale))
        directory, manifest = corpus("tiny", "tiny-decls", megabytes=tiny)
        main = os.path.join(directory, manifest["input"])
        size = os.path.getsize(main)
        with open(main, "rb") as f:
            declarations = f.read().count(b")")  # one each: tiny declarations nest nothing
        wall, rss, status = median_run(tool_argv(directory, manifest), runs)
        report.line(f"tiny-decls {tiny} MiB, {declarations} declarations: {wall:.3f} s, "
                    f"peak RSS {rss / MIB:.1f} MiB, status {status}")
        report.check("tiny-decls ns per declaration", wall / declarations * 1e9, 60)
        report.check("tiny-decls peak RSS / size", rss / size, 8)
        report.check("tiny-decls peak RSS / (3 x read + 16 MiB)", rss / (3 * size + 16 * MIB), 1.0)
        out = os.path.join(directory, "out.trs")
        wall_o, _, _ = median_run(tool_argv(directory, manifest, "-o", out), runs)
        copy = os.path.join(directory, "copy.trs")
        cp_wall, _, _ = median_run(["cp", main, copy], runs)
        report.line(f"  -o into a file: {wall_o:.3f} s, cp floor {cp_wall:.3f} s")
        report.check("tiny-decls -o time / cp", wall_o / cp_wall, 15)
        shutil.rmtree(directory)

        # Doubling the size at most doubles the time.
        scaling = [
            ("deep", "deep", "depth", int(1_000_000 * scale), {}),
            ("many-numbers", "many-numbers", "count", int(1_000_000 * scale), {"files": 1000}),
            ("long-numbers", "long-numbers", "max_digits", int(1_000_000 * scale),
             {"min_digits": max(255, int(10_000 * scale))}),
            ("tiny-decls", "tiny-decls", "megabytes", tiny, {}),
            ("big-input", "big-input", "megabytes", max(1, int(64 * scale)), {}),
            ("realistic", "realistic", "megabytes", max(1, int(64 * scale)), {}),
        ]
        for name, mode, key, base, options in scaling:
            times = []
            for factor in (1, 2):
                directory, manifest = corpus(f"{name}-{factor}", mode,
                                             **{key: base * factor}, **options)
                wall, rss, status = median_run(tool_argv(directory, manifest), runs)
                expected = 0 if manifest.get("expect", "success") == "success" else 1
                report.line(f"{name} {key}={base * factor}: {wall:.3f} s, "
                            f"peak RSS {rss / MIB:.1f} MiB, status {status}")
                if status != expected:
                    report.failures.append(f"{name} status {status}")
                times.append(wall)
                shutil.rmtree(directory)
            report.check(f"{name} time x2 / time", times[1] / max(times[0], 1e-9), 2.3)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    if args.quick:
        # Tiny corpora time mostly process start-up: the ratios say nothing there.
        print("quick run finished")
        return 0
    if report.failures:
        print("targets missed: " + ", ".join(report.failures))
        return 1
    print("all targets met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
