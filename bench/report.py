#!/usr/bin/python3
"""Turns the benchmark's results into the report's tables and plot.

usage: report.py RESULTS_DIR REPORT.md PLOT.png

Replaces what stands between the results markers of REPORT.md; the prose
around them stays.
"""
import fractions
import json
import os
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

BEGIN = "<!-- results begin -->"
END = "<!-- results end -->"
ORDER = ["ours", "ours_default_offset", "direct_start", "direct_return",
         "floor_once", "floor_chunked", "floor_bare", "nsis_peer"]
LABELS = {
    "ours": "our finished image, whole launch",
    "ours_default_offset": "the same, resource at a 0x200 offset",
    "direct_start": "direct start (load DLL, call run_code)",
    "direct_return": "direct start that returns at once",
    "floor_once": "floor: one write per file, DeleteFileW",
    "floor_chunked": "floor: 32 KiB chunks, SHFileOperationW",
    "floor_bare": "floor: bare start, same image size",
    "nsis_peer": "peer self-extractor (NSIS)",
}


def scale_of(tag):
    return fractions.Fraction(tag.replace("-", "/"))


def read_phases(path):
    rows = []
    if not os.path.exists(path):
        return rows
    # Wine's console ends the driver's line with a carriage return.
    for line in open(path, newline="").read().replace("\r", "").split("\n"):
        if not line.strip():
            continue
        row = {}
        for pair in line.split():
            key, _, value = pair.partition("=")
            row[key] = float(value)
        rows.append(row)
    return rows


def read_rounds(directory):
    """Every contender's times in milliseconds, merged over the rounds."""
    times = {}
    for name in sorted(os.listdir(directory)):
        if name.startswith("hyperfine") and name.endswith(".json"):
            for result in json.load(open(os.path.join(directory, name)))["results"]:
                times.setdefault(result["command"], []).extend(t * 1000 for t in result["times"])
    return times


def phase_rows(rows):
    """Our launch's phases in milliseconds. Files carry their last change as
    their time (Wine 8.0 has no birth time here), so the unpack's start is
    the first file's time less its own writing, taken at the rate of the
    rest."""
    phases = {k: [] for k in ["parent start", "unpack", "child start to run_code",
                              "of which process creation", "wait (run_code to child exit)",
                              "of which the probe's own recording",
                              "cleanup (child exit to parent exit)", "whole"]}
    for r in rows:
        rest = r["payload"] - r["dll_size"]
        rate = (r["last_file_written"] - r["first_file_created"]) / rest if rest else 0
        unpack_start = r["first_file_created"] - rate * r["dll_size"]
        phases["parent start"].append(unpack_start)
        phases["unpack"].append(r["last_file_written"] - unpack_start)
        phases["child start to run_code"].append(r["run_code"] - r["last_file_written"])
        phases["of which process creation"].append(r["child_created"] - r["last_file_written"])
        phases["wait (run_code to child exit)"].append(r["child_exited"] - r["run_code"])
        phases["of which the probe's own recording"].append(r["recorded"] - r["run_code"])
        phases["cleanup (child exit to parent exit)"].append(r["parent_exited"] - r["child_exited"])
        phases["whole"].append(r["parent_exited"])
    return phases


def fmt(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}..{max(values):.1f})"


def main():
    results, report, plot = sys.argv[1], sys.argv[2], sys.argv[3]
    tags = sorted((t for t in os.listdir(results) if t not in ("entry_sizes", "fixed_steps")),
                  key=scale_of)
    lines = []
    curves = {}
    for tag in tags:
        data = read_rounds(os.path.join(results, tag))
        if "ours" not in data:
            continue
        phases = read_phases(os.path.join(results, tag, "phases.txt"))
        payload = phases[0]["payload"] if phases else 0
        runs = len(data["ours"])
        rounds = len([n for n in os.listdir(os.path.join(results, tag)) if n.startswith("hyperfine")])
        lines.append(f"### Workload × {scale_of(tag)} ({payload / 1e6:.1f} MB of files)\n")
        lines.append(f"hyperfine, {runs} runs of each contender in {rounds} rounds (every round "
                     "times all contenders, in a rotated order, after warm-up); milliseconds, "
                     "median (min..max).\n")
        median = {k: statistics.median(v) for k, v in data.items()}
        lines.append("| contender | median (min..max) ms | × our launch |")
        lines.append("|---|---|---|")
        for name in ORDER:
            if name not in data:
                continue
            times = data[name]
            lines.append(f"| {LABELS[name]} | {fmt(times)} | {median[name] / median['ours']:.2f} |")
            curves.setdefault(name, []).append((payload / 1e6, median[name]))
        # The floor the launcher's mechanisms impose: chunked write and shell
        # removal, a second start of the image, the DLL's load and run_code.
        if all(k in median for k in ["floor_chunked", "floor_bare", "direct_start", "direct_return"]):
            imposed = (median["floor_chunked"] + median["floor_bare"]
                       + median["direct_start"] - median["direct_return"])
            lines.append("")
            lines.append(f"Imposed floor = floor_chunked + floor_bare + (direct_start − direct_return) "
                         f"= {imposed:.1f} ms; our launch / imposed floor = "
                         f"**{median['ours'] / imposed:.2f}**; resource at 0x200 / page-aligned = "
                         f"**{median['ours_default_offset'] / median['ours']:.2f}**; "
                         f"our launch / direct start = {median['ours'] / median['direct_start']:.2f}; "
                         f"chunked+SHFileOperationW / one write+DeleteFileW = "
                         f"{median['floor_chunked'] / median['floor_once']:.2f}"
                         + (f"; our launch / peer self-extractor = **{median['ours'] / median['nsis_peer']:.2f}**"
                            if "nsis_peer" in median else "") + ".")
        if "nsis_peer" in median and "floor_once" in median:
            # What the fixed mechanisms cost over the peer's: a second start
            # of the launcher's own image rather than a small host, and 32 KiB
            # chunks with one SHFileOperationW rather than plain writes and
            # deletes.
            gap = median["ours"] - median["nsis_peer"]
            removal = median["floor_chunked"] - median["floor_once"]
            second = median["floor_bare"] - median["direct_return"]
            lines.append("")
            lines.append(f"Against the peer, our launch takes {gap:.1f} ms more. The mechanisms the "
                         f"launcher must keep account for {removal + second:.1f} ms of it: 32 KiB "
                         f"chunks and SHFileOperationW instead of one write per file and "
                         f"DeleteFileW (floor_chunked − floor_once) {removal:.1f} ms, the second "
                         f"process being a start of the launcher's image instead of a small host "
                         f"(floor_bare − direct_return) {second:.1f} ms. Rest: "
                         f"{gap - removal - second:.1f} ms; our launch less those two / peer = "
                         f"**{(median['ours'] - removal - second) / median['nsis_peer']:.2f}**.")
        for variant, file in [("page-aligned resource", "phases.txt"),
                              ("resource at 0x200", "phases_default_offset.txt")]:
            rows = read_phases(os.path.join(results, tag, file))
            if not rows:
                continue
            lines.append("")
            lines.append(f"Phases of our launch, {variant} (bench_driver, {len(rows)} runs; ms, "
                         "median (min..max)):\n")
            lines.append("| phase | ms |")
            lines.append("|---|---|")
            for name, values in phase_rows(rows).items():
                lines.append(f"| {name} | {fmt(values)} |")
            mib = 1 << 20
            lines.append(f"| child peak working set at run_code (MiB) | "
                         f"{fmt([r['child_peak_working_set_at_run_code'] / mib for r in rows])} |")
            lines.append(f"| target folders left behind (all runs) | "
                         f"{int(max(r['leftover_folders'] for r in rows))} |")
        memory = read_phases(os.path.join(results, tag, "memory.txt"))
        if memory:
            mib = 1 << 20
            lines.append("")
            lines.append(f"The parent's peak memory, page-aligned resource ({len(memory)} launches of "
                         f"their own: sampling it slows a launch; MiB): working set "
                         f"{fmt([r['parent_peak_working_set'] / mib for r in memory])}, commit charge "
                         f"{fmt([r['parent_peak_pagefile'] / mib for r in memory])}.")
        floor_phases = read_phases(os.path.join(results, tag, "floor_phases.txt"))
        if floor_phases and phases:
            ours = phase_rows(phases)
            unpack = statistics.median(ours["unpack"])
            cleanup = statistics.median(ours["cleanup (child exit to parent exit)"])
            write = [r["write_by_file_times"] for r in floor_phases]
            clock = [r["write"] for r in floor_phases]
            remove = [r["remove"] for r in floor_phases]
            lines.append("")
            lines.append(f"Unpack against the floor's chunked write of the same bytes, both read from "
                         f"the files' times ({len(floor_phases)} runs): ours {unpack:.1f} ms, floor "
                         f"{fmt(write)} ms (by its own clock {fmt(clock)} ms); ours / floor = "
                         f"**{unpack / statistics.median(write):.2f}**. Cleanup: ours (child exit "
                         f"to parent exit) {cleanup:.1f} ms, the floor's one SHFileOperationW "
                         f"call {fmt(remove)} ms.")
        bare = read_phases(os.path.join(results, tag, "bare_from_windows.txt"))
        after_reading = read_phases(os.path.join(results, tag, "bare_after_reading.txt"))
        if bare and after_reading and phases:
            # The probe's recording is the benchmark's work, not the launch's.
            second = [r["child_exited"] - r["last_file_written"] - (r["recorded"] - r["run_code"])
                      for r in phases]
            dll_load = (median["direct_start"] - median["direct_return"]
                        if "direct_start" in median else 0.0)
            bare_ms = [r["whole"] for r in bare]
            after_ms = [r["whole"] for r in after_reading]
            least = statistics.median(after_ms) + dll_load
            lines.append("")
            lines.append(f"Second process (ms, median (min..max), {len(phases)} runs each): our child "
                         f"from the parent's last write to its exit, the probe's recording taken "
                         f"out, {fmt(second)}; a start of the same-size image that does nothing, "
                         f"created the way the launcher creates its child, from a small parent "
                         f"{fmt(bare_ms)} and from a parent that has first read its whole payload "
                         f"{fmt(after_ms)}; the latter plus the DLL's load and run_code "
                         f"({dll_load:.1f}) = {least:.1f}; ours / that = "
                         f"**{statistics.median(second) / least:.2f}**.")
        attempts_path = os.path.join(results, tag, "cleanup_attempts.txt")
        if os.path.exists(attempts_path):
            attempts = [int(x) for x in open(attempts_path).read().split()]
            lines.append("")
            lines.append(f"Removal attempts (SHFileOperationW calls) per cleanup, from Wine's relay "
                         f"trace of {len(attempts)} launches: {', '.join(map(str, attempts))}.")
        lines.append("")

    entry_dir = os.path.join(results, "entry_sizes")
    if os.path.isdir(entry_dir):
        mib = 1 << 20
        lines.append("### Memory against the size of one entry\n")
        lines.append("The probe application and one file of the given size; 3 launches each; MiB, "
                     "median (min..max). Commit charge is the process's own memory; the working "
                     "set adds the image pages the walk reads in place.\n")
        lines.append("| entry | parent commit charge | child commit charge at run_code | parent working set | "
                     "child working set at run_code |")
        lines.append("|---|---|---|---|---|")
        for size in (1, 256):
            rows = read_phases(os.path.join(entry_dir, f"entry_{size}.txt"))
            if not rows:
                continue
            lines.append(f"| {size} MiB | {fmt([r['parent_peak_pagefile'] / mib for r in rows])} | "
                         f"{fmt([r['child_peak_pagefile_at_run_code'] / mib for r in rows])} | "
                         f"{fmt([r['parent_peak_working_set'] / mib for r in rows])} | "
                         f"{fmt([r['child_peak_working_set_at_run_code'] / mib for r in rows])} |")
        lines.append("")

    steps = read_phases(os.path.join(results, "fixed_steps", "steps.txt"))
    if steps:
        lines.append("### The launcher's fixed start steps\n")
        lines.append(f"Timed in a fresh process (`bench_fixed_steps`, {len(steps)} runs; ms, "
                     "median (min..max)): the first two are the parent's, the last the child's. "
                     "The access list and the role check are the launcher's own code.\n")
        lines.append("| step | ms |")
        lines.append("|---|---|")
        for key, label in [("home", "profile folder (SHGetFolderPathW), seeds the known directories"),
                           ("access_list", "private access list of the created directories"),
                           ("parent_check", "role check: the parent's module name and two "
                                            "canonical path treatments")]:
            lines.append(f"| {label} | {fmt([r[key] for r in steps])} |")
        parent = statistics.median([r["home"] + r["access_list"] for r in steps])
        child = statistics.median([r["parent_check"] for r in steps])
        lines.append("")
        lines.append(f"In all: {parent:.1f} ms in the parent and {child:.1f} ms in the child.")
        lines.append("")

    fig, axis = plt.subplots(figsize=(6.4, 4), dpi=80)
    for name in ORDER:
        if name in curves and name != "direct_return":
            xs, ys = zip(*sorted(curves[name]))
            axis.plot(xs, ys, marker="o", label=name)
    axis.set_xlabel("payload (MB)")
    axis.set_ylabel("median launch time (ms)")
    axis.set_xscale("log")
    axis.set_yscale("log")
    axis.grid(True, which="both", alpha=0.3)
    axis.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(plot)

    text = open(report).read() if os.path.exists(report) else f"{BEGIN}\n{END}\n"
    head, _, rest = text.partition(BEGIN)
    _, _, tail = rest.partition(END)
    open(report, "w").write(head + BEGIN + "\n\n" + "\n".join(lines) + "\n" + END + tail)


if __name__ == "__main__":
    main()
