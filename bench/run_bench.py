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
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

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
# With --floor: the ratio ours/floor not to be exceeded, floor measured in the same rounds.
# Extraction goes through directory handles (nothing below the target is followed); it must
# cost no more host work than the format's least.
FLOOR_GOALS = {
    ("extract", "small"): 1.1,
}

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
            head += " floor (s) | floor/tar | ours/floor |"
            rule += "---:|---:|---:|"
        head += " peak tar (MiB) | peak ours (MiB) |"
        rule += "---:|---:|"
        lines = [head, rule]
        for r in self.rows:
            goal = GOALS.get((r["operation"], r["tree"]))
            goal_text = "" if goal is None else f"≤ {goal:.1f}: {'met' if r['ratio'] <= goal else 'not met'}"
            line = (f"| {r['operation']} | {TREES[r['tree']][0]} | {r['tar']:.3f} | {r['ours']:.3f} | "
                    f"{r['ratio']:.2f} | {goal_text} |")
            if floor:
                floor_goal = FLOOR_GOALS.get((r["operation"], r["tree"]))
                floor_text = "" if floor_goal is None else \
                    f" (≤ {floor_goal:.1f}: {'met' if r['ours'] <= floor_goal * r['floor'] else 'not met'})"
                line += f" {r['floor']:.3f} | {r['floor'] / r['tar']:.2f} | {r['ours'] / r['floor']:.2f}{floor_text} |"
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


# Hostile shapes: archives whose bytes are arranged to make the reader do the most work per
# byte. Each is run through the tools as they come (success or the error the format gives);
# the figures are time and peak memory per MiB of archive, against the goals below.

HOSTILE_SECONDS_PER_MIB = 0.1
# Shapes whose work per byte is host work that cannot be avoided: the deep shape makes 100,000
# directories out of 0.9 MiB, which must cost one host call per directory, never a walk of
# the whole path per directory.
HOSTILE_SECONDS_PER_MIB_BY_SHAPE = {"deep-directories": 3.0}
HOSTILE_MEMORY_FACTOR = 3
HOSTILE_MEMORY_BASE_MIB = 16


def _u32(value):
    return value.to_bytes(4, "big")


def _section(tag, payload):
    return tag + _u32(len(payload)) + payload


def _image(sections, count=None):
    header = b"OMIVRAVM" + bytes([1, 0, 0, 0, 0]) + bytes([1, 0, 0, 0, 0])
    return header + _u32(len(sections) if count is None else count) + b"".join(sections)


def _big_string_table():
    return _section(b"STRS", _u32(1) + _u32(8 * MIB) + b"n" * (8 * MIB))


def hostile_names():
    """20,000 NAME sections naming one 8 MiB string."""
    return _image([_big_string_table()] + [_section(b"NAME", _u32(0))] * 20000)


def hostile_empty_strings():
    """A string table of 10 MB of empty strings."""
    count = 2_500_000
    return _image([_section(b"STRS", _u32(count) + b"\0\0\0\0" * count)])


def hostile_tree_names():
    """A tree whose root has 200,000 children of an unknown kind, each named by one 8 MiB string."""
    children = 200_000
    tree = b"\x01" + _u32(children) + (_u32(0) + b"\x02") * children
    return _image([_big_string_table(), _section(b"ARCV", tree)])


def hostile_empty_sections():
    """1,000,000 sections of an unknown tag, each of size 0."""
    return _image([b"ZZZZ" + _u32(0)] * 1_000_000)


def hostile_deep_directories():
    """A chain of 1,000 directories, the deepest holding 100,000 empty directories of one name."""
    depth, children = 1000, 100_000
    tree = (b"\x01" + _u32(1) + _u32(0)) * depth + b"\x01" + _u32(children) + (_u32(0) + b"\x01" + _u32(0)) * children
    return _image([_section(b"STRS", _u32(1) + _u32(1) + b"d"), _section(b"ARCV", tree)])


def hostile_empty_resources():
    """100,000 empty resources that no tree entry claims."""
    return _image([b"RESO" + _u32(0)] * 100_000)


def hostile_long_names():
    """1,000 levels of directories, each named by the same 4 KiB string."""
    depth = 1000
    name = b"n" * 4096
    tree = (b"\x01" + _u32(1) + _u32(0)) * depth + b"\x01" + _u32(0)
    return _image([_section(b"STRS", _u32(1) + _u32(len(name)) + name), _section(b"ARCV", tree)])


def hostile_chains():
    """300 chains of 1,000 directories each: every chain its own top name, the levels below "d"."""
    chains, depth = 300, 1000
    strings = [b"d"] + [b"c%d" % i for i in range(chains)]
    table = _u32(len(strings)) + b"".join(_u32(len(text)) + text for text in strings)
    chain = (b"\x01" + _u32(1) + _u32(0)) * (depth - 2) + b"\x01" + _u32(0)
    tree = b"\x01" + _u32(chains) + b"".join(_u32(i + 1) + b"\x01" + _u32(1) + _u32(0) + chain for i in range(chains))
    return _image([_section(b"STRS", table), _section(b"ARCV", tree)])


HOSTILE_SHAPES = {
    "names": ("20,000 NAME sections naming one 8 MiB string", hostile_names),
    "empty-strings": ("STRS of 10 MB of empty strings", hostile_empty_strings),
    "tree-names": ("200,000 tree children named by one 8 MiB string", hostile_tree_names),
    "empty-sections": ("1,000,000 unknown sections of size 0", hostile_empty_sections),
    "deep-directories": ("100,000 directories 1,000 levels down", hostile_deep_directories),
    "empty-resources": ("100,000 empty resources, none claimed", hostile_empty_resources),
    "long-names": ("1,000 levels each named by one 4 KiB string", hostile_long_names),
    "chains": ("300 chains of 1,000 levels", hostile_chains),
}


def run_hostile_child(argv, timeout):
    """Runs argv through the measuring helper; returns (status, wall seconds, max RSS KiB, CPU
    seconds: user and system), or
    None when it ran longer than `timeout` seconds (it is then killed with its whole group).
    Unlike run_child, a non-zero status is a result here: a hostile archive may end with its error."""
    proc = subprocess.Popen([MEASURE] + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        stdout, stderr = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return None
    fields = stdout.split()
    if proc.returncode != 0 or len(fields) != 5:
        sys.exit(f"bench: could not measure {' '.join(argv)}: {stderr.decode(errors='replace')}")
    return int(fields[0]), float(fields[2]), int(fields[1]), float(fields[3]) + float(fields[4])


def tar_to_mivm_rows(args, scratch):
    """Converting a tar of about 128 MiB to .mivm against `bsdtar -cf out.tar @in.tar`, both
    with their output on disk (the converter syncs its output; bsdtar is followed by sync)."""
    source = os.path.join(scratch, "tar-source")
    generator = random.Random(22)
    total = 0
    index = 0
    while total < 128 * MIB:
        size = generator.choice([0, 100, 4 * KIB, 60 * KIB, 1 * MIB, 4 * MIB])
        path = os.path.join(source, f"d{index % 37}", f"f{index}.bin")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(generator.randbytes(size))
        total += size
        index += 1
    tar = os.path.join(scratch, "in.tar")
    subprocess.run(["tar", "-cf", tar, "-C", source, "."], check=True)
    shutil.rmtree(source)
    mib = os.path.getsize(tar) / MIB
    converter = os.path.join(args.tools, "mivraarchiveconvert")
    out_mivm = os.path.join(scratch, "out.mivm")
    out_tar = os.path.join(scratch, "out.tar")
    runs = {
        "mivraarchiveconvert in.tar out.mivm": [converter, tar, out_mivm],
        "bsdtar -cf out.tar @in.tar; sync out.tar": ["/bin/sh", "-c", f"bsdtar -cf {shlex.quote(out_tar)} @{shlex.quote(tar)} "
                                                     f"&& sync {shlex.quote(out_tar)}"],
    }
    seconds = {name: [] for name in runs}
    for _ in range(args.rounds):
        for name, argv in runs.items():
            remove(out_mivm)
            remove(out_tar)
            result = run_hostile_child(argv, args.hostile_timeout)
            if result is None or result[0] != 0:
                sys.exit(f"bench: {name} failed on the generated tar")
            seconds[name].append(result[1])
    remove(out_mivm)
    remove(out_tar)
    remove(tar)
    ours = statistics.median(seconds["mivraarchiveconvert in.tar out.mivm"])
    theirs = statistics.median(seconds["bsdtar -cf out.tar @in.tar; sync out.tar"])
    print(f"  tar to .mivm {mib:.1f} MiB: convert {ours:.3f}s, bsdtar {theirs:.3f}s", file=sys.stderr, flush=True)
    return ["", "| conversion | input (MiB) | time (s) | bsdtar -cf out.tar @in.tar; sync (s) | ratio | goal |",
            "|---|---:|---:|---:|---:|---|",
            f"| tar to .mivm | {mib:.1f} | {ours:.3f} | {theirs:.3f} | {ours / theirs:.2f} | "
            f"{'met' if ours <= 2 * theirs else 'not met'} (within 2 ×) |"]


def run_hostile(args):
    """Times extraction and listing of every hostile shape; prints one table row per tool and shape."""
    tools = [("extract", os.path.join(args.tools, "mivraarchiveextract")),
             ("list", os.path.join(args.tools, "mivraarchivelist")),
             ("cat", os.path.join(args.tools, "mivraarchivecat")),
             ("convert", os.path.join(args.tools, "mivraarchiveconvert"))]
    for _, tool in tools:
        if not os.access(tool, os.X_OK):
            sys.exit(f"bench: {tool} is missing; build it first (scripts/bench.sh does)")
    parent = args.scratch or tempfile.gettempdir()
    scratch = tempfile.mkdtemp(prefix="mivra-hostile-", dir=parent)
    # CPU time beside wall time: on a loaded machine the wall time also counts the waits for a core.
    lines = ["| tool | shape | archive (MiB) | status | time (s) | s per MiB | CPU (s) | peak (MiB) | peak per MiB | goal |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    try:
        for name in args.shapes:
            description, builder = HOSTILE_SHAPES[name]
            archive = os.path.join(scratch, f"{name}.mivm")
            with open(archive, "wb") as out:
                out.write(builder())
            mib = os.path.getsize(archive) / MIB
            out_dir = os.path.join(scratch, "out")
            for tool_name, tool in tools:
                statuses, seconds, peaks, cpus = [], [], [], []
                for _ in range(args.rounds):
                    remove(out_dir)
                    # cat asks for a name no shape holds: the figure is the index and the lookup.
                    # convert writes a tar, what every path of the tree costs there.
                    argv = {"extract": [tool, archive, out_dir], "list": [tool, archive],
                            "cat": [tool, archive, "no such file"],
                            "convert": [tool, archive, out_dir + ".tar"]}[tool_name]
                    result = run_hostile_child(argv, args.hostile_timeout)
                    remove(out_dir)
                    remove(out_dir + ".tar")
                    if result is None:
                        break
                    statuses.append(result[0])
                    seconds.append(result[1])
                    peaks.append(result[2] / KIB)
                    cpus.append(result[3])
                if not seconds:
                    lines.append(f"| {tool_name} | {description} | {mib:.1f} | killed | > {args.hostile_timeout:g} | "
                                 f"> {args.hostile_timeout / mib:.2f} | | | | not met |")
                    print(f"  {tool_name:8s} {name:15s} {mib:6.1f} MiB  killed after {args.hostile_timeout:g}s",
                          file=sys.stderr, flush=True)
                    continue
                wall = statistics.median(seconds)
                peak = max(peaks)
                seconds_goal = HOSTILE_SECONDS_PER_MIB_BY_SHAPE.get(name, HOSTILE_SECONDS_PER_MIB) \
                    if tool_name == "extract" else HOSTILE_SECONDS_PER_MIB
                met = (wall / mib < seconds_goal and
                       peak < HOSTILE_MEMORY_FACTOR * mib + HOSTILE_MEMORY_BASE_MIB)
                status_text = "/".join(str(s) for s in sorted(set(statuses)))
                cpu = statistics.median(cpus)
                lines.append(f"| {tool_name} | {description} | {mib:.1f} | {status_text} | {wall:.3f} | "
                             f"{wall / mib:.4f} | {cpu:.3f} | {peak:.1f} | {peak / mib:.2f} | {'met' if met else 'not met'} |")
                print(f"  {tool_name:8s} {name:15s} {mib:6.1f} MiB  status {status_text}  {wall:.3f}s "
                      f"({wall / mib:.4f} s/MiB, CPU {cpu:.3f}s)  peak {peak:.1f} MiB", file=sys.stderr, flush=True)
            remove(archive)
        lines.extend(tar_to_mivm_rows(args, scratch) if shutil.which("bsdtar") else
                     ["", "tar to .mivm against bsdtar: not run, bsdtar is missing (Debian: libarchive-tools)"])
    finally:
        if args.keep:
            print(f"bench: scratch kept in {scratch}", file=sys.stderr)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    lines.append("")
    lines.append("Extraction of " + ", ".join(f"{shape} under {goal:g} s per MiB" for shape, goal in HOSTILE_SECONDS_PER_MIB_BY_SHAPE.items())
                 + " (host work, one call per directory); otherwise:")
    lines.append(f"Goal for every shape: under {HOSTILE_SECONDS_PER_MIB} s per MiB of archive and peak memory under "
                 f"{HOSTILE_MEMORY_FACTOR} × the archive's size + {HOSTILE_MEMORY_BASE_MIB} MiB; medians of "
                 f"{args.rounds} runs, peak over all of them.")
    return "\n".join(lines)


# One file out of a large archive, and conversion to tar: a section of its own, with its own
# trees and table, so that it runs beside the rows above without touching them.
CAT_GOAL = 0.01         # cat of one small file / extraction of the whole archive
CONVERT_GOAL = 1.0      # conversion to tar / (extraction + GNU tar packing the result)


def build_large_with_note(root):
    """The three 128 MiB files, and one small text file to print out of them."""
    build_large(root)
    with open(os.path.join(root, "notes.txt"), "wb") as out:
        out.write(b"".join(b"line %d of the notes\n" % i for i in range(50)))


def run_cat_convert_section(args, scratch):
    """Times mivraarchivecat and mivraarchiveconvert against the work they save; returns the
    table's lines."""
    tools = {name: os.path.join(args.tools, name)
             for name in ("mivraarchiveextract", "mivraarchivecreate", "mivraarchivecat", "mivraarchiveconvert")}
    for tool in tools.values():
        if not os.access(tool, os.X_OK):
            sys.exit(f"bench: {tool} is missing; build it first (scripts/bench.sh does)")
    bench = Bench(args)  # for its alternating rounds
    out = os.path.join(scratch, "out")
    lines = ["| operation | tree | baseline | baseline (s) | ours (s) | ours/baseline | goal | "
             "peak baseline (MiB) | peak ours (MiB) |", "|---|---|---|---:|---:|---:|---|---:|---:|"]

    def row(operation, tree, baseline, results, goal):
        base, ours = statistics.median(results["base"][0]), statistics.median(results["ours"][0])
        ratio = ours / base
        verdict = f"< {goal:g}: {'met' if ratio < goal else 'not met'}"
        lines.append(f"| {operation} | {tree} | {baseline} | {base:.3f} | {ours:.4f} | {ratio:.4f} | {verdict} | "
                     f"{max(results['base'][1]) / KIB:.1f} | {max(results['ours'][1]) / KIB:.1f} |")
        print(f"  {operation}: baseline {base:.3f}s ours {ours:.4f}s ratio {ratio:.4f}", file=sys.stderr, flush=True)

    # Printing one small file against unpacking the whole archive.
    print("bench: cat: one small file of 3 × 128 MiB", file=sys.stderr, flush=True)
    source = os.path.join(scratch, "cat-src")
    os.mkdir(source)
    build_large_with_note(source)
    archive = os.path.join(scratch, "cat.mivm")
    run_child([tools["mivraarchivecreate"], source, archive, "cat", "1.0.0.0-dev"])
    remove(source)
    printed = subprocess.run([tools["mivraarchivecat"], archive, "notes.txt"], capture_output=True, check=True).stdout
    if not printed.startswith(b"line 0 of the notes"):
        sys.exit("bench: mivraarchivecat printed something else than notes.txt")
    results = bench.alternate([("base", [tools["mivraarchiveextract"], archive, out]),
                               ("ours", [tools["mivraarchivecat"], archive, "notes.txt"])],
                              prepare=lambda: os.mkdir(out), cleanup=lambda: remove(out))
    row("cat one 1 KiB file", "3 × 128 MiB + 1 KiB", "extract all", results, CAT_GOAL)
    remove(archive)

    # Converting to tar against unpacking and packing the result with GNU tar.
    print("bench: convert: 20,000 files to tar", file=sys.stderr, flush=True)
    source = os.path.join(scratch, "convert-src")
    os.mkdir(source)
    build_small(source)
    archive = os.path.join(scratch, "convert.mivm")
    run_child([tools["mivraarchivecreate"], source, archive, "convert", "1.0.0.0-dev"])
    remove(source)
    tar = os.path.join(scratch, "convert.tar")
    if args.verify:
        # Both ways must give the same tree, or the timing would compare different work.
        run_child([tools["mivraarchiveconvert"], archive, tar])
        os.mkdir(out)
        run_child(["tar", "-xf", tar, "-C", out])
        expected = tree_digest(out)
        remove(out)
        remove(tar)
        os.mkdir(out)
        run_child([tools["mivraarchiveextract"], archive, out])
        if tree_digest(out) != expected:
            sys.exit("bench: the converted tar and the extraction hold different trees")
        remove(out)
    unpack_and_pack = (f"{shlex.quote(tools['mivraarchiveextract'])} {shlex.quote(archive)} {shlex.quote(out)} >/dev/null"
                       f" && tar -cf {shlex.quote(tar)} -C {shlex.quote(out)} .")
    results = bench.alternate([("base", ["/bin/sh", "-c", unpack_and_pack]),
                               ("ours", [tools["mivraarchiveconvert"], archive, tar])],
                              prepare=lambda: None, cleanup=lambda: (remove(out), remove(tar)))
    row("convert to tar", "20,000 files 0–8 KiB, 400 folders", "extract + GNU tar -cf", results, CONVERT_GOAL)
    remove(archive)
    return lines


# The mount section: our FUSE mount against squashfuse on an uncompressed squashfs of the same
# tree and archivemount on its tar, timed from the shell as a user would run them.

MOUNT_GOALS = {
    # operation: (our time / squashfuse's time not to be exceeded, goal text)
    "mount ready": (2.0, "≤ 2× squashfuse"),
    "find -ls": (1.0, "≤ squashfuse"),
    "read every file": (0.7, "≤ 0.7× squashfuse"),
    "read 3 × 128 MiB": (1.0, "≤ squashfuse"),
}


def is_mounted(mountpoint):
    with open("/proc/mounts") as mounts:
        return any(line.split()[1] == mountpoint for line in mounts if len(line.split()) > 1)


def unmount(mountpoint):
    if not is_mounted(mountpoint):
        return
    if subprocess.run(["fusermount3", "-u", mountpoint], stderr=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["fusermount3", "-u", "-z", mountpoint], stderr=subprocess.DEVNULL)
    for _ in range(400):
        if not is_mounted(mountpoint):
            return
        time.sleep(0.025)
    sys.exit(f"bench: could not unmount {mountpoint}")


def can_drop_caches():
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as knob:
            knob.write("3\n")
        return True
    except OSError:
        return False


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as knob:
        knob.write("3\n")


def run_mount_section(args, scratch):
    """Times mount, listing and reading through our mount, squashfuse and archivemount; returns
    the table's lines."""
    tools = {name: os.path.join(args.tools, name) for name in ("mivraarchivecreate", "mivraarchivemount")}
    for tool in tools.values():
        if not os.access(tool, os.X_OK):
            sys.exit(f"bench: {tool} is missing; build it first (scripts/bench.sh does)")
    for program in ("squashfuse", "archivemount", "mksquashfs", "fusermount3"):
        if shutil.which(program) is None:
            sys.exit(f"bench: {program} is missing (scripts/setup.sh installs it)")
    dropping = can_drop_caches()
    timeout = args.mount_timeout
    mnt = os.path.join(scratch, "mnt")
    os.mkdir(mnt)
    quoted_mnt = shlex.quote(mnt)
    lines = ["| operation | tree | ours (s) | squashfuse (s) | archivemount (s) | ours/squashfuse | goal | "
             "ours without splice (s) | ours without readdirplus (s) |",
             "|---|---|---:|---:|---:|---:|---|---:|---:|"]

    def mount_commands(archives, extra=""):
        return {
            "ours": f"{shlex.quote(tools['mivraarchivemount'])} {extra} {shlex.quote(archives['mivm'])} {quoted_mnt}",
            "squashfuse": f"squashfuse {shlex.quote(archives['sqfs'])} {quoted_mnt}",
            "archivemount": f"archivemount -o ro {shlex.quote(archives['tar'])} {quoted_mnt}",
        }

    def timed(command):
        """Seconds of the shell command, or None when it ran past the timeout."""
        start = time.perf_counter()
        try:
            subprocess.run(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=timeout, check=True)
        except subprocess.TimeoutExpired:
            return None
        return time.perf_counter() - start

    def measure(operation, archives, command, mounted):
        """Alternating rounds of `command` against each contender's mount; `mounted` false
        means the command mounts itself (then it is the mount command followed by `command`)."""
        mounts = mount_commands(archives)
        mounts["ours without splice"] = mount_commands(archives, "-o no_splice_write,no_splice_move,no_splice_read")["ours"]
        mounts["ours without readdirplus"] = mount_commands(archives, "-o readdirplus=no")["ours"]
        results = {name: [] for name in mounts}
        gave_up = set()
        for _ in range(args.rounds):
            for name, mount in mounts.items():
                if name in gave_up:
                    continue
                seconds = None
                if not mounted or timed(mount) is not None:
                    if dropping:
                        drop_caches()
                    seconds = timed(command if mounted else f"{mount} && {command}")
                # A killed reader may leave the mount busy for a moment; the lazy unmount copes.
                unmount(mnt)
                if seconds is None:
                    gave_up.add(name)
                    results[name] = None
                else:
                    results[name].append(seconds)
        figures = {name: (None if times is None else statistics.median(times)) for name, times in results.items()}

        def cell(name):
            return f"did not finish in {timeout:g} s" if figures[name] is None else f"{figures[name]:.3f}"

        ratio_text, goal_text = "", ""
        if figures["ours"] is not None and figures["squashfuse"] is not None:
            ratio = figures["ours"] / figures["squashfuse"]
            goal, text = MOUNT_GOALS[operation]
            ratio_text = f"{ratio:.2f}"
            goal_text = f"{text}: {'met' if ratio <= goal else 'not met'}"
        lines.append(f"| {operation} | {archives['description']} | {cell('ours')} | {cell('squashfuse')} | "
                     f"{cell('archivemount')} | {ratio_text} | {goal_text} | {cell('ours without splice')} | "
                     f"{cell('ours without readdirplus')} |")
        print(f"  {operation}: " + ", ".join(f"{name} {cell(name)}" for name in mounts), file=sys.stderr, flush=True)

    def prepare(name, description, builder):
        source = os.path.join(scratch, f"{name}-src")
        os.mkdir(source)
        builder(source)
        archives = {"description": description, "mivm": os.path.join(scratch, f"{name}.mivm"),
                    "sqfs": os.path.join(scratch, f"{name}.sqfs"), "tar": os.path.join(scratch, f"{name}.tar")}
        run_child([tools["mivraarchivecreate"], source, archives["mivm"], name, "1.0.0.0-dev"])
        subprocess.run(["mksquashfs", source, archives["sqfs"], "-noI", "-noD", "-noF", "-noX", "-quiet", "-no-progress"],
                       stdout=subprocess.DEVNULL, check=True)
        subprocess.run(["tar", "-cf", archives["tar"], "-C", source, "."], check=True)
        if args.verify:
            # Every mount must show the same tree, or the timing would compare different work.
            expected = tree_digest(source)
            for contender, mount in mount_commands(archives).items():
                if contender == "archivemount":
                    continue  # its reads are what is slow; its tree is checked by its own users
                subprocess.run(["/bin/sh", "-c", mount], check=True, timeout=timeout)
                try:
                    if tree_digest(mnt) != expected:
                        sys.exit(f"bench: {contender} shows another tree than the source")
                finally:
                    unmount(mnt)
        remove(source)
        return archives

    def peak_memory(archives, command):
        """Max RSS (MiB) of each server in the foreground while `command` runs over its mount."""
        peaks = {}
        foreground = {
            "ours": [tools["mivraarchivemount"], "-f", archives["mivm"], mnt],
            "squashfuse": ["squashfuse", "-f", archives["sqfs"], mnt],
        }
        for name, argv in foreground.items():
            server = subprocess.Popen([MEASURE] + argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            for _ in range(400):
                if is_mounted(mnt):
                    break
                time.sleep(0.025)
            if dropping:
                drop_caches()
            subprocess.run(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL, check=True, timeout=timeout)
            unmount(mnt)
            out, _ = server.communicate(timeout=60)
            peaks[name] = int(out.split()[1]) / KIB
        return peaks

    read_all = f"tar -cf - -C {quoted_mnt} . | cat > /dev/null"
    print("bench: mount: 20,000 files", file=sys.stderr, flush=True)
    small = prepare("mount-small", TREES["small"][0], build_small)
    measure("mount ready", small, f"ls {quoted_mnt} > /dev/null", mounted=False)
    measure("find -ls", small, f"find {quoted_mnt} -ls > /dev/null", mounted=True)
    measure("read every file", small, read_all, mounted=True)
    peaks = peak_memory(small, read_all)
    for key in ("mivm", "sqfs", "tar"):
        remove(small[key])

    print("bench: mount: 3 × 128 MiB", file=sys.stderr, flush=True)
    large = prepare("mount-large", TREES["large"][0], build_large)
    measure("read 3 × 128 MiB", large, read_all, mounted=True)
    for key in ("mivm", "sqfs", "tar"):
        remove(large[key])

    lines.append("")
    lines.append(f"Peak memory of the server while every file of the 20,000-file tree is read: ours "
                 f"{peaks['ours']:.1f} MiB (goal < {MEMORY_GOAL_MIB} MiB: "
                 f"{'met' if peaks['ours'] < MEMORY_GOAL_MIB else 'not met'}), squashfuse {peaks['squashfuse']:.1f} MiB.")
    versions = []
    for program in ("squashfuse", "archivemount"):
        package = subprocess.run(["dpkg-query", "-W", "-f=${Version}", program], capture_output=True, text=True).stdout
        versions.append(f"{program} {package or 'unknown version'}")
    lines.append(f"Medians of {args.rounds} alternating rounds; {', '.join(versions)}; page cache "
                 f"{'dropped before every timed command' if dropping else 'not dropped (not permitted here)'}; "
                 f"archivemount given up after its first run past {timeout:g} s.")
    return lines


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
    parser.add_argument("--hostile", action="store_true",
                        help="run only the hostile shapes (time and peak memory per MiB of archive)")
    parser.add_argument("--shapes", nargs="+", choices=list(HOSTILE_SHAPES), default=list(HOSTILE_SHAPES),
                        help="hostile shapes to run with --hostile")
    parser.add_argument("--hostile-timeout", type=float, default=120,
                        help="seconds after which a hostile run is killed and reported as such (default 120)")
    parser.add_argument("--cat-convert", choices=["with", "only", "without"], default="with",
                        help="the section timing mivraarchivecat and mivraarchiveconvert: with the rest "
                             "(default), alone, or not at all")
    parser.add_argument("--mount", choices=["with", "only", "without"], default="without",
                        help="the section timing mivraarchivemount against squashfuse and archivemount "
                             "(needs FUSE and root to drop the page cache): with the rest, alone, or not at "
                             "all (default)")
    parser.add_argument("--mount-timeout", type=float, default=120,
                        help="seconds after which a run of the mount section is given up (default 120)")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    global MEASURE
    MEASURE = os.path.abspath(args.measure)
    if not os.access(MEASURE, os.X_OK):
        sys.exit(f"bench: {MEASURE} is missing; build it first (scripts/bench.sh does)")

    if args.hostile:
        # Removing the deep shape's output walks 1,000 levels of folders recursively.
        sys.setrecursionlimit(10_000)
        print(run_hostile(args))
        return

    if args.mount == "only":
        scratch = tempfile.mkdtemp(prefix="mivra-bench-", dir=args.scratch or tempfile.gettempdir())
        try:
            print("\n".join(run_mount_section(args, scratch)))
        finally:
            unmount(os.path.join(scratch, "mnt"))
            shutil.rmtree(scratch, ignore_errors=True)
        return

    bench = Bench(args)
    if args.cat_convert != "only":
        bench.run()
        print(bench.table())
        print()
    if args.mount == "with":
        scratch = tempfile.mkdtemp(prefix="mivra-bench-", dir=args.scratch or tempfile.gettempdir())
        try:
            print("\n".join(run_mount_section(args, scratch)))
            print()
        finally:
            unmount(os.path.join(scratch, "mnt"))
            shutil.rmtree(scratch, ignore_errors=True)
    if args.cat_convert != "without":
        scratch = tempfile.mkdtemp(prefix="mivra-bench-", dir=args.scratch or tempfile.gettempdir())
        try:
            print("\n".join(run_cat_convert_section(args, scratch)))
            print()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    print(bench.context())


if __name__ == "__main__":
    main()
