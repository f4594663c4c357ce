#!/usr/bin/env python3
"""Headless autopilot drives of two builds side by side: the same drive, and how fast.

  bench/headless.py --base OLD_BIN:OLD_CONTENT --new NEW_BIN:NEW_CONTENT \
      [--levels 1,2,5] [--seeds 1,5,9] [--runs 3] [--same-only | --speed-only] [--out FILE]

Same drive: for every level and seed, each build drives a new player's level headless
(`--headless --autopilot --level N --seed S`), and the same for the walk through the menus, the
race and the race through the menus; everything the run prints (the scenes, the
progress line every ten game seconds with speed, phase, points, station and time left, the
outcome line) must be the same but for the wall seconds. Any difference is printed and the
script exits 1.

Speed: game seconds / wall seconds of a whole drive (the outcome line's figures), for a new
player (Level 1 with the guided tour) and for one who has driven the level before (seed 1),
the median (or with --statistic best the fastest) of --runs runs, each run going over every level
with the builds taking turns; the new build's figure also as a ratio to
the base build's of the same run. With --out the table replaces the one between the markers
`<!-- headless: begin -->` and `<!-- headless: end -->` of FILE.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from level_table import Build, loadavg, write_between_markers

unrepeatable = 0
WALL = re.compile(r'("wall_seconds": )[0-9.]+|( in )[0-9.]+( s; scene)')


def build(name, spec):
    binary, _, content = spec.partition(":")
    if not binary or not content:
        sys.exit(f"--{name} {spec}: expected BINARY:CONTENT_DIR")
    return Build(name, binary, content)


def drive(build, level, seed, data_dir):
    """One headless autopilot drive; returns (stdout, outcome as a dict). `level` is a level
    number, or a list of arguments instead of --level N (the race, the walk through the menus)."""
    where = ["--level", str(level)] if isinstance(level, int) else list(level)
    cmd = [build.binary, "--content-dir", build.content, "--data-dir", data_dir, "--seed",
           str(seed), "--log-level", "warn", "--headless", "--autopilot"] + where
    p = subprocess.run(cmd, capture_output=True, text=True,
                       env=dict(os.environ, ALSOFT_DRIVERS="null"))
    if p.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} exited {p.returncode}\n{p.stderr[-2000:]}")
    outcome = None
    for line in p.stdout.splitlines():
        if line.startswith("{") and '"outcome"' in line:
            outcome = json.loads(line)
    if outcome is None:
        raise RuntimeError(f"{' '.join(cmd)} printed no outcome line\n{p.stdout[-2000:]}")
    return p.stdout, outcome


def without_wall(text):
    return WALL.sub(lambda m: (m.group(1) or m.group(2)) + "WALL" + (m.group(3) or ""), text)


# Beside the levels: a new player's walk from the start-up scene through the menus into Level 1
# and back, the race, and the race reached through the menus.
OTHER_DRIVES = [("the walk through the menus", []), ("the race", ["--race"]),
                ("the race through the menus", ["--race", "--scene", "Startup"])]


def same_drive(builds, levels, seeds, root):
    global unrepeatable
    differences = 0
    for level in levels + [args for _, args in OTHER_DRIVES]:
        name = f"Level {level}" if isinstance(level, int) else \
            next(n for n, a in OTHER_DRIVES if a == level)
        for seed in seeds:
            texts = []
            for b in builds:
                d = tempfile.mkdtemp(dir=root)
                texts.append(without_wall(drive(b, level, seed, d)[0]))
            if texts[0] == texts[1]:
                last = [l for l in texts[1].splitlines() if '"outcome"' in l][-1]
                print(f"{name} seed {seed}: same  {last}", flush=True)
                continue
            # A drive that does not repeat on one build says nothing about the other: the
            # walks through the menus load scenes in slices of wall time, so a busy machine can
            # shift them by a frame.
            again = without_wall(drive(builds[0], level, seed, tempfile.mkdtemp(dir=root))[0])
            if again != texts[0]:
                unrepeatable += 1
                print(f"{name} seed {seed}: {builds[0].name} does not repeat itself (wall-time "
                      f"dependent); not counted", flush=True)
                continue
            differences += 1
            print(f"{name} seed {seed}: DIFFERENT", flush=True)
            a, b = texts[0].splitlines(), texts[1].splitlines()
            for i in range(max(len(a), len(b))):
                la = a[i] if i < len(a) else "<none>"
                lb = b[i] if i < len(b) else "<none>"
                if la != lb:
                    print(f"  line {i + 1}:\n    {builds[0].name}: {la}\n    {builds[1].name}: {lb}")
                    break
    return differences


def ratio(o):
    return o["game_seconds"] / max(o["wall_seconds"], 1e-9)


# A figure of several runs. "best" is the fastest run: a drive costs the same work each time, and
# a shared machine only ever slows one down (back to back on an idle machine one level's drives
# ran from 1,129x to 2,403x).
STATISTICS = {"median": statistics.median, "best": max}


def speed(builds, levels, runs, root, statistic="median"):
    pick = STATISTICS[statistic]
    # Each run goes over every level, so a level's runs are spread over the whole measurement
    # and a slow spell of the machine falls on many levels once instead of on a few each time.
    returning = {(level, b.name): tempfile.mkdtemp(dir=root) for level in levels for b in builds}
    for level in levels:
        for b in builds:
            drive(b, level, 1, returning[level, b.name])  # the level driven once before
    samples = {level: {b.name: {"new": [], "back": []} for b in builds} for level in levels}
    for run in range(runs):
        for level in levels:
            for b in builds:
                s = samples[level][b.name]
                s["new"].append(ratio(drive(b, level, 1, tempfile.mkdtemp(dir=root))[1]))
                s["back"].append(ratio(drive(b, level, 1, returning[level, b.name])[1]))
        print(f"run {run + 1} of {runs} done", flush=True)
    results = {}
    base, new = builds[0].name, builds[1].name
    for level in levels:
        results[level] = r = {n: {k: pick(v) for k, v in s.items()}
                              for n, s in samples[level].items()}
        print(f"Level {level}: new player {r[base]['new']:,.0f}x -> {r[new]['new']:,.0f}x "
              f"({r[new]['new'] / r[base]['new']:.2f}), returning {r[base]['back']:,.0f}x -> "
              f"{r[new]['back']:,.0f}x ({r[new]['back'] / r[base]['back']:.2f})", flush=True)
    return results


def table(results, builds):
    base, new = builds[0].name, builds[1].name
    lines = [f"| level | {base}, new player | {new}, new player | ratio | {base}, returning | "
             f"{new}, returning | ratio |", "|---|---|---|---|---|---|---|"]
    for level, r in sorted(results.items()):
        lines.append(f"| Level {level} | {r[base]['new']:,.0f} | {r[new]['new']:,.0f} | "
                     f"{r[new]['new'] / r[base]['new']:.2f}x | {r[base]['back']:,.0f} | "
                     f"{r[new]['back']:,.0f} | {r[new]['back'] / r[base]['back']:.2f}x |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--base", required=True, help="BINARY:CONTENT_DIR of the baseline build")
    ap.add_argument("--new", required=True, help="BINARY:CONTENT_DIR of the build measured")
    ap.add_argument("--levels", help="comma-separated levels (default: every level of --new)")
    ap.add_argument("--seeds", default="1,5,9", help="seeds of the same-drive check")
    ap.add_argument("--same-levels", default="1,2,5,13,14,21,30",
                    help="levels of the same-drive check (those --new has)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--statistic", choices=sorted(STATISTICS), default="median",
                    help="each figure of the runs: their median or the fastest (best)")
    ap.add_argument("--same-only", action="store_true")
    ap.add_argument("--speed-only", action="store_true")
    ap.add_argument("--out")
    a = ap.parse_args()
    builds = [build("base", a.base), build("new", a.new)]
    have = [l for l in builds[1].levels() if l in builds[0].levels()]
    root = tempfile.mkdtemp(prefix="headless.")
    try:
        differences = 0
        if not a.speed_only:
            levels = [int(x) for x in a.same_levels.split(",") if int(x) in have]
            seeds = [int(x) for x in a.seeds.split(",")]
            differences = same_drive(builds, levels, seeds, root)
            total = (len(levels) + len(OTHER_DRIVES)) * len(seeds)
            print(f"same drive: {differences} of {total} drives differ"
                  + (f" ({unrepeatable} did not repeat on {builds[0].name} itself)"
                     if unrepeatable else ""))
        if not a.same_only:
            levels = [int(x) for x in a.levels.split(",")] if a.levels else have
            started, load_before = time.time(), loadavg()
            results = speed(builds, levels, a.runs, root, a.statistic)
            md = table(results, builds)
            note = (f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(started))} "
                    f"over {(time.time() - started) / 60:.0f} min, "
                    f"{'the fastest' if a.statistic == 'best' else 'median'} of {a.runs} runs "
                    f"(each run over every level, the builds taking turns); load average "
                    f"{load_before} at the start and "
                    f"{loadavg()} at the end ({os.cpu_count()} CPUs, shared). Game seconds "
                    f"per wall second; ratio: {builds[1].name} / {builds[0].name}.")
            print()
            print(md)
            print()
            print(note)
            if a.out:
                write_between_markers(a.out, "headless", md + "\n\n" + note)
        sys.exit(1 if differences else 0)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
