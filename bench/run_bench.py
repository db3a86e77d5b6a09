#!/usr/bin/env python3
"""Side-by-side timing of mivraarchiveextract / mivraarchivecreate against GNU tar.

Builds deterministic source trees in a scratch directory, packs each with `tar -cf` and with
`mivraarchivecreate`, then times extraction into an empty folder and creation, with the tools
alternating (tar, ours, tar, ours, ...) so that whatever else loads the machine weighs on both
alike. Prints a Markdown table of medians, the ratio ours/tar and the peak memory (max RSS of
the child, from wait4) over every run.

With --floor, a third contender runs in the same alternation: host_call_floor, which makes only
the system calls our tools' fixed sequence of filesystem calls requires, with no other work.
Its time is the least the tools could take on this machine.

Standard library only. Run it through scripts/bench.sh, which builds the tools and helpers.
"""

import argparse
import hashlib
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

KIB = 1024
MIB = 1024 * KIB

# Every builder is deterministic: the same names and bytes on every run and machine.


def build_small(root):
    """20,000 files of 0..8 KiB spread over 400 folders (50 per folder)."""
    rng = random.Random(20000)
    for d in range(400):
        folder = os.path.join(root, f"dir{d:03d}")
        os.mkdir(folder)
        for f in range(50):
            size = rng.randint(0, 8 * KIB)
            with open(os.path.join(folder, f"file{f:02d}.dat"), "wb") as out:
                out.write(rng.randbytes(size))


def build_large(root):
    """Three files of 128 MiB each."""
    rng = random.Random(128)
    for i in range(3):
        with open(os.path.join(root, f"large{i}.bin"), "wb") as out:
            for _ in range(128):
                out.write(rng.randbytes(MIB))


def make_wide(count):
    def build(root):
        """`count` one-byte files with distinct names, all in one folder."""
        folder = os.path.join(root, "flat")
        os.mkdir(folder)
        for i in range(count):
            # Names differ in more than a counter, so they neither sort nor hash trivially.
            name = f"n{i:06d}-{hashlib.blake2s(str(i).encode(), digest_size=4).hexdigest()}"
            with open(os.path.join(folder, name), "wb") as out:
                out.write(bytes([i & 0xFF]))
    return build


TREES = {
    "small": ("20,000 files of 0–8 KiB in 400 folders", build_small),
    "large": ("3 files of 128 MiB", build_large),
    "wide25k": ("25,000 one-byte files in one folder", make_wide(25000)),
    "wide50k": ("50,000 one-byte files in one folder", make_wide(50000)),
    "wide100k": ("100,000 one-byte files in one folder", make_wide(100000)),
}

# The goals, as the ratio ours/tar not to be exceeded.
GOALS = {
    ("extract", "small"): 0.6,
    ("extract", "large"): 0.8,
    ("create", "small"): 1.2,
    ("create", "wide100k"): 1.3,
}
MEMORY_GOAL_MIB = 32

MEASURE = None  # the measure_child helper, set in main()


def run_child(argv):
    """Runs argv through the measuring helper; returns (wall seconds, max RSS KiB).
    The program's output is discarded; a failure ends the benchmark."""
    proc = subprocess.run([MEASURE] + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    fields = proc.stdout.split()
    if proc.returncode != 0 or len(fields) != 5:
        sys.exit(f"bench: could not measure {' '.join(argv)}: {proc.stderr.decode(errors='replace')}")
    status, rss, wall = int(fields[0]), int(fields[1]), float(fields[2])
    if status != 0:
        sys.exit(f"bench: {' '.join(argv)} failed with status {status}: {proc.stderr.decode(errors='replace')}")
    return wall, rss


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def tree_digest(root):
    """Names, kinds and contents of a tree, independent of listing order."""
    h = hashlib.sha256()
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        rel = os.path.relpath(dirpath, root)
        h.update(b"D" + rel.encode() + b"\0")
        for name in sorted(filenames):
            h.update(b"F" + os.path.join(rel, name).encode() + b"\0")
            with open(os.path.join(dirpath, name), "rb") as f:
                for block in iter(lambda: f.read(MIB), b""):
                    h.update(block)
    return h.hexdigest()


def write_manifest(source, path):
    """The tree as the create tool packs it: depth first, children in byte order of their names."""
    lines = []

    def walk(relative):
        for name in sorted(os.listdir(os.path.join(source, relative)), key=os.fsencode):
            child = os.path.join(relative, name) if relative else name
            full = os.path.join(source, child)
            if os.path.isdir(full):
                lines.append(f"D {child}")
                walk(child)
            elif os.path.isfile(full):
                lines.append(f"F {child} {os.path.getsize(full)}")

    walk("")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


class Bench:
    def __init__(self, args):
        self.args = args
        self.extract_tool = os.path.join(args.tools, "mivraarchiveextract")
        self.create_tool = os.path.join(args.tools, "mivraarchivecreate")
        self.floor_tool = os.path.join(os.path.dirname(MEASURE), "host_call_floor")
        needed = [self.extract_tool, self.create_tool] + ([self.floor_tool] if args.floor else [])
        for tool in needed:
            if not os.access(tool, os.X_OK):
                sys.exit(f"bench: {tool} is missing; build it first (scripts/bench.sh does)")
        self.rows = []

    def alternate(self, contenders, prepare, cleanup):
        """Runs each contender once per round, in turn, `rounds` times; returns
        {name: (seconds list, rss list)}."""
        results = {name: ([], []) for name, _ in contenders}
        for _ in range(self.args.rounds):
            for name, argv in contenders:
                prepare()
                # Dirty pages of the previous run are written out first, so no run pays for
                # the writeback of another.
                os.sync()
                seconds, rss = run_child(argv)
                results[name][0].append(seconds)
                results[name][1].append(rss)
                cleanup()
        return results

    def record(self, operation, tree, results):
        row = {"operation": operation, "tree": tree}
        for name, (seconds, rss) in results.items():
            row[name] = statistics.median(seconds)
            row[name + "_rss"] = max(rss) / KIB
        row["ratio"] = row["ours"] / row["tar"]
        self.rows.append(row)
        floor = f"  floor {row['floor']:.3f}s" if "floor" in row else ""
        print(f"  {operation:8s} {tree:9s} tar {row['tar']:.3f}s  ours {row['ours']:.3f}s  ratio {row['ratio']:.2f}"
              f"{floor}  peak tar {row['tar_rss']:.1f} MiB ours {row['ours_rss']:.1f} MiB",
              file=sys.stderr, flush=True)

    def run(self):
        parent = self.args.scratch or tempfile.gettempdir()
        self.scratch = tempfile.mkdtemp(prefix="mivra-bench-", dir=parent)
        try:
            for name in self.args.trees:
                self.run_tree(name)
        finally:
            if self.args.keep:
                print(f"bench: scratch kept in {self.scratch}", file=sys.stderr)
            else:
                shutil.rmtree(self.scratch, ignore_errors=True)

    def run_tree(self, name):
        description, builder = TREES[name]
        print(f"bench: {name}: {description}", file=sys.stderr, flush=True)
        source = os.path.join(self.scratch, f"{name}-src")
        os.mkdir(source)
        builder(source)
        tar_archive = os.path.join(self.scratch, f"{name}.tar")
        our_archive = os.path.join(self.scratch, f"{name}.mivm")
        run_child(["tar", "-cf", tar_archive, "-C", source, "."])
        run_child([self.create_tool, source, our_archive, name, "1.0.0.0-dev"])
        manifest = os.path.join(self.scratch, f"{name}.manifest")
        if self.args.floor:
            write_manifest(source, manifest)

        out = os.path.join(self.scratch, "out")
        if self.args.verify:
            # Both tools must give the same tree, or the timing would compare different work.
            os.mkdir(out)
            run_child(["tar", "-xf", tar_archive, "-C", out])
            expected = tree_digest(out)
            remove(out)
            os.mkdir(out)
            run_child([self.extract_tool, our_archive, out])
            if tree_digest(out) != expected:
                sys.exit(f"bench: {name}: the two tools extract different trees")
            remove(out)

        if "extract" in self.args.operations:
            contenders = [("tar", ["tar", "-xf", tar_archive, "-C", out]),
                          ("ours", [self.extract_tool, our_archive, out])]
            if self.args.floor:
                contenders.append(("floor", [self.floor_tool, "extract", our_archive, manifest, out]))
            results = self.alternate(contenders, prepare=lambda: os.mkdir(out), cleanup=lambda: remove(out))
            self.record("extract", name, results)

        if "create" in self.args.operations:
            created = os.path.join(self.scratch, "created")
            contenders = [("tar", ["tar", "-cf", created, "-C", source, "."]),
                          ("ours", [self.create_tool, source, created, name, "1.0.0.0-dev"])]
            if self.args.floor:
                contenders.append(("floor", [self.floor_tool, "create", source, created]))
            results = self.alternate(contenders, prepare=lambda: None, cleanup=lambda: remove(created))
            self.record("create", name, results)

        for path in (source, tar_archive, our_archive, manifest):
            remove(path)

    def table(self):
        floor = self.args.floor
        head = "| operation | tree | tar (s) | ours (s) | ours/tar | goal |"
        rule = "|---|---|---:|---:|---:|---|"
        if floor:
            head += " floor (s) | floor/tar |"
            rule += "---:|---:|"
        head += " peak tar (MiB) | peak ours (MiB) |"
        rule += "---:|---:|"
        lines = [head, rule]
        for r in self.rows:
            goal = GOALS.get((r["operation"], r["tree"]))
            goal_text = "" if goal is None else f"≤ {goal:.1f}: {'met' if r['ratio'] <= goal else 'not met'}"
            line = (f"| {r['operation']} | {TREES[r['tree']][0]} | {r['tar']:.3f} | {r['ours']:.3f} | "
                    f"{r['ratio']:.2f} | {goal_text} |")
            if floor:
                line += f" {r['floor']:.3f} | {r['floor'] / r['tar']:.2f} |"
            line += f" {r['tar_rss']:.1f} | {r['ours_rss']:.1f} |"
            lines.append(line)
        peak = max((r["ours_rss"] for r in self.rows), default=0.0)
        lines.append("")
        lines.append(f"Peak memory of ours over every run: {peak:.1f} MiB "
                     f"(goal < {MEMORY_GOAL_MIB} MiB: {'met' if peak < MEMORY_GOAL_MIB else 'not met'}).")
        for operation in ("create", "extract"):
            wide = sorted((r for r in self.rows if r["operation"] == operation and r["tree"].startswith("wide")),
                          key=lambda r: int(r["tree"][4:-1]))
            if len(wide) > 1:
                per_file = ", ".join(f"{r['tree'][4:]}: ours {r['ours'] / (int(r['tree'][4:-1]) * 1000) * 1e6:.1f}, "
                                     f"tar {r['tar'] / (int(r['tree'][4:-1]) * 1000) * 1e6:.1f}" for r in wide)
                lines.append(f"Scaling, {operation} of one wide folder, µs per file: {per_file}.")
        return "\n".join(lines)

    def context(self):
        load = os.getloadavg()
        tar_version = subprocess.run(["tar", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        floor_rss = run_child(["true"])[1] / KIB
        return (f"{os.cpu_count()} CPUs, {platform.platform()}, {tar_version}; medians of "
                f"{self.args.rounds} alternating rounds; load average at the end {load[0]:.2f} {load[1]:.2f} "
                f"{load[2]:.2f}. Peak memory includes the {floor_rss:.1f} MiB that `true` shows when measured "
                f"the same way.")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tools", default="build-bench/src/tool", help="folder holding the built tools")
    parser.add_argument("--measure", default="build-bench/bench/measure_child",
                        help="the measuring helper (bench/measure_child.cpp); host_call_floor is looked for beside it")
    parser.add_argument("--scratch", help="parent of the scratch folder (default: the temporary folder)")
    parser.add_argument("--rounds", type=int, default=7, help="alternating rounds per figure (default 7)")
    parser.add_argument("--trees", nargs="+", choices=list(TREES), default=list(TREES))
    parser.add_argument("--operations", nargs="+", choices=["extract", "create"], default=["extract", "create"])
    parser.add_argument("--floor", action="store_true", help="also time host_call_floor, the least the tools could take")
    parser.add_argument("--no-verify", dest="verify", action="store_false",
                        help="skip checking that both tools extract the same tree")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    global MEASURE
    MEASURE = os.path.abspath(args.measure)
    if not os.access(MEASURE, os.X_OK):
        sys.exit(f"bench: {MEASURE} is missing; build it first (scripts/bench.sh does)")

    bench = Bench(args)
    bench.run()
    print(bench.table())
    print()
    print(bench.context())


if __name__ == "__main__":
    main()
