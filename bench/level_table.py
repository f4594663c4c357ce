#!/usr/bin/env python3
"""Frames, memory, load and headless speed of every level, for several builds in one run.

Runs each build's game binary as a player would, from outside, and prints each figure of the
last build as a ratio against the first build measured in the same run that has the level. With
--out it writes the table into docs/performance.md between its markers.

  bench/level_table.py --build before=OLD_BIN:OLD_CONTENT [--build ...] \
      --build after=NEW_BIN:NEW_CONTENT [--out FILE]

The levels are the Level*.json scenes of the last build's content; a build whose content does
not have a level is left out of its rows. Every figure is the median of --runs runs.

What each figure is:
- fps, p99, max, draw calls, triangles: from --frame-stats (frame to frame, after the first
  second) while the autopilot drives, offscreen and in an X11 window on Xvfb, 1280 x 720.
- ms/frame (outside): (wall of an N-frame run - wall of a 60-frame run) / (N - 60), process
  wall times: the only frame figure a build without --frame-stats gives, taken for both builds.
- peak RSS: the process's ru_maxrss (wait4), offscreen driving; and with the level's complete
  page shown over it where the build can show pages.
- start to first frame: process wall of a one-frame run (start, scene load, one frame), headless
  and offscreen.
- headless x: game seconds / wall seconds of a whole autopilot drive, for a new player (with the
  guided tour on Level 1) and for one who has driven the level before.
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SEED = 1


class Build:
    """A game binary and its content folder (bench/headless.py uses it too)."""

    @classmethod
    def parse(cls, spec):
        name, _, spec = spec.partition("=")
        binary, _, rest = spec.partition(":")
        content, _, extra = rest.partition(":")
        if not name or not binary or not content:
            sys.exit(f"--build {name}={spec}: expected NAME=BINARY:CONTENT_DIR[:ARGS]")
        return cls(name, binary, content, extra.split())

    def __init__(self, name, binary, content, extra_args=()):
        self.name = name
        self.extra_args = list(extra_args)  # given to every run of this build
        self.binary = os.path.abspath(binary)
        self.content = os.path.abspath(content)
        if not os.access(self.binary, os.X_OK):
            sys.exit(f"{name}: {self.binary} is not an executable")
        if not os.path.isdir(os.path.join(self.content, "scenes")):
            sys.exit(f"{name}: {self.content} has no scenes folder")
        helptext = subprocess.run([self.binary, "--help"], capture_output=True, text=True).stdout
        self.frame_stats = "--frame-stats" in helptext
        self.show_page = "--show-page" in helptext

    def levels(self):
        found = []
        for f in os.listdir(os.path.join(self.content, "scenes")):
            m = re.fullmatch(r"Level(\d+)\.json", f)
            if m:
                found.append(int(m.group(1)))
        return sorted(found)


def run(build, args, env_extra, data_dir):
    """Runs the game; returns (stdout, wall seconds, peak RSS in MB)."""
    env = dict(os.environ, ALSOFT_DRIVERS="null", **env_extra)
    cmd = [build.binary, "--content-dir", build.content, "--data-dir", data_dir,
           "--seed", str(SEED), "--log-level", "warn"] + build.extra_args + args
    with tempfile.TemporaryFile("w+") as out:
        start = time.monotonic()
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.monotonic() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read()
    if p.returncode != 0:
        raise RuntimeError(f"{build.name}: {' '.join(cmd)} exited {p.returncode}\n{text[-2000:]}")
    return text, wall, usage.ru_maxrss / 1024.0


def json_line(text, key):
    for line in text.splitlines():
        if line.startswith("{") and key in line:
            return json.loads(line)
    return None


class Player:
    """Data folders: a new player's, and a returning one's (the level driven once before)."""

    def __init__(self, root, build, level):
        self.new = os.path.join(root, f"{build.name}-L{level}-new")
        self.returning = os.path.join(root, f"{build.name}-L{level}-returning")
        os.makedirs(self.new)
        os.makedirs(self.returning)

    def fresh(self):
        shutil.rmtree(self.new)
        os.makedirs(self.new)
        return self.new


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def prepare(build, level, root):
    """The player folders, the returning one made by a first headless drive."""
    player = Player(root, build, level)
    run(build, ["--headless", "--autopilot", "--level", str(level)], {}, player.returning)
    return player


def measure_once(build, level, player, frames, display):
    """One run of every measurement; medians are taken over several."""
    lv = ["--level", str(level)]
    r = {}
    o = json_line(run(build, ["--headless", "--autopilot"] + lv, {}, player.fresh())[0], "outcome")
    r["headless_new_x"] = o["game_seconds"] / max(o["wall_seconds"], 1e-9)
    o = json_line(run(build, ["--headless", "--autopilot"] + lv, {}, player.returning)[0],
                  "outcome")
    r["headless_back_x"] = o["game_seconds"] / max(o["wall_seconds"], 1e-9)
    r["start_headless_ms"] = run(build, ["--headless", "--frames", "1"] + lv, {},
                                 player.returning)[1] * 1000
    paths = {"offscreen": {"SDL_VIDEODRIVER": "offscreen"}}
    if display:
        paths["x11"] = {"SDL_VIDEODRIVER": "x11", "DISPLAY": display}
    for path, env in paths.items():
        t1 = run(build, ["--autopilot", "--frames", "1"] + lv, env, player.returning)[1]
        t0 = run(build, ["--autopilot", "--frames", "60"] + lv, env, player.returning)[1]
        args = ["--autopilot", "--frames", str(frames)] + lv
        if build.frame_stats:  # measured uncapped
            args += ["--frame-stats", "--max-fps", "0", "--vsync", "off"]
        text, t, peak = run(build, args, env, player.returning)
        s = (json_line(text, "frame_stats") or {}).get("frame_stats", {})
        r[path] = {"fps": s.get("mean_fps"), "p99": s.get("p99_ms"), "max": s.get("max_ms"),
                   "calls": s.get("draw_calls"), "tris": s.get("triangles"), "rss": peak,
                   "outside_ms": (t - t0) * 1000 / (frames - 60), "first_ms": t1 * 1000}
    if build.show_page:
        r["rss_page"] = run(build, ["--autopilot", "--frames", "300", "--show-page",
                                    "LevelComplete"] + lv, paths["offscreen"],
                            player.returning)[2]
    return r


def medians(samples):
    """The median of each figure over the runs' results (nested as they are)."""
    first = samples[0]
    if isinstance(first, dict):
        return {k: medians([x.get(k) for x in samples]) for k in first}
    return median(samples)


def fmt(v, digits=0):
    if v is None:
        return "-"
    return f"{v:,.{digits}f}"


def ratio(new, old, higher_is_better):
    if new is None or old is None or old == 0 or new == 0:
        return ""
    k = new / old if higher_is_better else old / new
    return f" ({k:.2f}x)"


def table(results, builds, paths):
    """Markdown: a row per level and build, the last build's with ratios to the first there."""
    head = ["level", "build"]
    for p in paths:
        head += [f"{p} FPS", f"{p} p99 ms", f"{p} max ms", f"{p} ms/frame (outside)"]
    head += ["draw calls", "triangles", "peak RSS MB", "RSS, complete page MB",
             "start to 1st frame, headless ms", "start to 1st frame, offscreen ms",
             "headless x (new player)", "headless x (returning)"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for level in sorted(results):
        for b in builds:
            r = results[level].get(b.name)
            if r is None:
                continue
            present = [x for x in builds if x.name in results[level]]
            base = (results[level][present[0].name]
                    if b is builds[-1] and present[0] is not b else None)

            def cell(get, digits=0, higher=True):
                v = get(r)
                old = get(base) if base else None
                return fmt(v, digits) + (ratio(v, old, higher) if base else "")

            row = [f"Level {level}", b.name]
            for p in paths:
                row += [cell(lambda x: x.get(p, {}).get("fps"), 1),
                        cell(lambda x: x.get(p, {}).get("p99"), 1, False),
                        cell(lambda x: x.get(p, {}).get("max"), 1, False),
                        cell(lambda x: x.get(p, {}).get("outside_ms"), 1, False)]
            row += [cell(lambda x: x["offscreen"]["calls"], 0, False),
                    cell(lambda x: x["offscreen"]["tris"], 0, False),
                    cell(lambda x: x["offscreen"]["rss"], 0, False),
                    cell(lambda x: x.get("rss_page"), 0, False),
                    cell(lambda x: x["start_headless_ms"], 0, False),
                    cell(lambda x: x["offscreen"]["first_ms"], 0, False),
                    cell(lambda x: x["headless_new_x"], 0),
                    cell(lambda x: x["headless_back_x"], 0)]
            lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def write_between_markers(path, marker, text):
    """Replaces what stands between `<!-- MARKER: begin -->` and `<!-- MARKER: end -->`."""
    with open(path) as f:
        doc = f.read()
    begin, end = f"<!-- {marker}: begin -->", f"<!-- {marker}: end -->"
    if begin not in doc or end not in doc:
        sys.exit(f"{path} has no {begin} ... {end} markers")
    pre, rest = doc.split(begin, 1)
    _, post = rest.split(end, 1)
    with open(path, "w") as f:
        f.write(pre + begin + "\n" + text + "\n" + end + post)


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", action="append", required=True,
                    help="NAME=BINARY:CONTENT_DIR[:ARGS] (ARGS, space-separated, go to every "
                    "run of that build), the baseline first, the build measured last")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--frames", type=int, default=1500)
    ap.add_argument("--levels", help="comma-separated level numbers (default: every level)")
    ap.add_argument("--no-x11", action="store_true", help="skip the Xvfb window path")
    ap.add_argument("--out", help="markdown file whose table (between markers) is replaced")
    ap.add_argument("--marker", default="level table",
                    help="the markers' name: <!-- NAME: begin --> ... <!-- NAME: end -->")
    a = ap.parse_args()
    builds = [Build.parse(spec) for spec in a.build]
    if len(builds) < 2:
        sys.exit("give at least two builds: a baseline and the build measured")
    levels = builds[-1].levels()
    if a.levels:
        levels = [int(x) for x in a.levels.split(",")]

    xvfb, display = None, None
    if not a.no_x11:
        if not shutil.which("Xvfb"):
            sys.exit("Xvfb is missing: scripts/install-deps installs it (or pass --no-x11)")
        display = ":%d" % (90 + os.getpid() % 9)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten",
                                 "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
    paths = ["offscreen"] + (["x11"] if display else [])
    load_before = loadavg()
    started = time.time()
    results = {}
    root = tempfile.mkdtemp(prefix="level_table.")
    # The builds take turns run by run, so a machine that grows busier or quieter meanwhile
    # weighs on each of them alike.
    try:
        for level in levels:
            present = [b for b in builds if level in b.levels()]
            for b in builds:
                if b not in present:
                    print(f"Level {level}: {b.name} has no such level", flush=True)
            players = {b.name: prepare(b, level, root) for b in present}
            samples = {b.name: [] for b in present}
            for i in range(a.runs):
                for b in present:
                    print(f"Level {level}: {b.name}, run {i + 1} of {a.runs} "
                          f"(load {loadavg()})", flush=True)
                    samples[b.name].append(
                        measure_once(b, level, players[b.name], a.frames, display))
            results[level] = {name: medians(runs) for name, runs in samples.items()}
            for name, r in results[level].items():
                print(f"  {name}: " + json.dumps(r), flush=True)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    minutes = (time.time() - started) / 60
    load_after = loadavg()
    md = table(results, builds, paths)
    note = (f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(started))} over "
            f"{minutes:.0f} min, median of {a.runs} runs (the builds taking turns), {a.frames} frames "
            f"a drawn run; "
            f"load average {load_before} at the start and {load_after} at the end "
            f"({os.cpu_count()} CPUs, shared with other builds). Ratios in brackets: "
            f"{builds[-1].name} against the first of "
            f"{', '.join(b.name for b in builds[:-1])} that has the level; above 1 is better.")
    print()
    print(md)
    print()
    print(note)
    if a.out:
        write_between_markers(a.out, a.marker, md + "\n\n" + note)

if __name__ == "__main__":
    main()
