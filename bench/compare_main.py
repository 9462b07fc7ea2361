"""The measurements behind bench/compare (which installs and builds first).

Times lumarix (in-process through IMessageProc, and the whole lumarix-host
process) side by side with Pygments, highlight.js, GNU source-highlight,
highlight and a tag-expanding floor program on the same Free Pascal source,
runs the scaling checks, prints one table and writes it, with the machine and
the versions, to bench/RESULTS.md (or --out).

Every figure is the median of --reps repetitions. MB means 2^20 bytes.
"""

import argparse
import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "bench"
BUILD = ROOT / "build" / "release"
CORPUS_DIR = BENCH / "corpus"
FPC_SOURCE = Path("/usr/share/fpcsrc/3.2.2")
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, where python3-pygments lives
KB = 1 << 10
MB = 1 << 20
OPEN, CLOSE = b"[delphi]", b"[/delphi]"
# The module keeps its last twenty results and builds each new one in storage
# that a dropped result gave up; after this many rewrites of a body the
# in-process timing sees the steady state of a running messenger rather than
# the first faults of fresh memory (those are in the whole-process figures).
WARMUP_REWRITES = 21
# Fresh 4 KB pages are dear on virtual machines like this one, so lumarix-host
# runs with glibc's allocator backing large blocks with transparent huge pages,
# set in its environment here; the floor runs with the same setting, so that it
# stays a floor. lumarix-host is timed once more without it. The peers are
# CPU-bound at a few MB/s and run as they come. A value of None removes the
# variable.
HUGE_PAGES = {"GLIBC_TUNABLES": "glibc.malloc.hugetlb=1"}
SMALL_PAGES = {"GLIBC_TUNABLES": None}

# The scaling runs: one block of growing size, and 1 MB of source cut into more
# and more blocks. Block sizes below the span are timed on the span's source
# cut into bodies of that size and rewritten in turn, so that every size covers
# the same source, and no small body is timed on the same text again and again
# (the processor's branch predictors learn a 64 KB text that is repeated, which
# makes it look faster than new text). The quick run keeps only enough to
# exercise every path.
FULL = {
    "sizes": [64 * KB, 1 * MB, 8 * MB],
    "one_block": [64 * KB, 256 * KB, 1 * MB, 4 * MB, 8 * MB, 16 * MB, 64 * MB],
    "one_block_span": 8 * MB,
    "blocks_source": 1 * MB,
    "blocks": [1, 10, 100, 1000, 10000, 100000],
    "memory_block": 64 * MB,
    "startup_reps": 20,
    "min_time": None,  # Google Benchmark's default, 0.5 s a repetition
}
QUICK = {
    "sizes": [64 * KB],
    "one_block": [64 * KB, 256 * KB],
    "one_block_span": 256 * KB,
    "blocks_source": 64 * KB,
    "blocks": [1, 100],
    "memory_block": 1 * MB,
    "startup_reps": 3,
    "min_time": "0.01",
}


def size_label(size):
    return f"{size // MB} MB" if size >= MB else f"{size // KB} KB"


def file_label(size):
    return f"{size // MB}M" if size >= MB else f"{size // KB}K"


# ---------------------------------------------------------------- the corpus


def pascal_files():
    """The fixed selection: every *.pas and *.pp under rtl/ and compiler/ of
    Free Pascal 3.2.2's sources, sorted by path (bytewise), as bench/corpus.cpp."""
    files = []
    for top in ("rtl", "compiler"):
        for folder, _, names in os.walk(FPC_SOURCE / top):
            files += [os.path.join(folder, n) for n in names if n.endswith((".pas", ".pp"))]
    if not files:
        sys.exit(f"no Pascal sources under {FPC_SOURCE}: install fpc-source-3.2.2")
    return sorted(files)


def pascal_corpus(size):
    """`size` bytes: the selection concatenated in order, NUL bytes removed,
    repeated from the first file when one pass is too short, cut at `size`."""
    texts = [Path(f).read_bytes().replace(b"\0", b"") for f in pascal_files()]
    one_pass = b"".join(texts)
    corpus = one_pass * (size // len(one_pass) + 1)
    corpus = corpus[:size]
    if OPEN in corpus or CLOSE in corpus:
        sys.exit("the corpus holds a block marker; choose another selection")
    return corpus


def write_if_changed(path, data):
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)
    return path


def one_block_body(source):
    return OPEN + source + CLOSE


def many_blocks_body(source, blocks):
    """`source` cut into `blocks` pieces of about equal size, each a block
    after a little plain text (as rewrite_bench's bodies)."""
    piece = len(source) // blocks
    parts = []
    for k in range(blocks):
        end = len(source) if k + 1 == blocks else (k + 1) * piece
        parts += [b"text ", OPEN, source[k * piece : end], CLOSE]
    return b"".join(parts)


def prepare_corpus(plan):
    """Writes the source files (for the peers), the one-block bodies and the
    many-block bodies (for lumarix) under bench/corpus/."""
    CORPUS_DIR.mkdir(exist_ok=True)
    largest = max(plan["sizes"] + plan["one_block"] + [plan["memory_block"], plan["blocks_source"]])
    corpus = pascal_corpus(largest)
    files = {"source": {}, "body": {}, "blocks": {}, "turns": {}}
    for size in plan["sizes"]:
        files["source"][size] = write_if_changed(
            CORPUS_DIR / f"source-{file_label(size)}.pas", corpus[:size]
        )
    for size in sorted(set(plan["sizes"] + plan["one_block"] + [plan["memory_block"]])):
        files["body"][size] = write_if_changed(
            CORPUS_DIR / f"body-{file_label(size)}.txt", one_block_body(corpus[:size])
        )
    span = plan["one_block_span"]
    for size in (s for s in plan["one_block"] if s < span):
        files["turns"][size] = write_turns(corpus[:span], size, f"{file_label(size)}-of-{file_label(span)}")
    for blocks in plan["blocks"]:
        files["blocks"][blocks] = write_if_changed(
            CORPUS_DIR / f"blocks-{file_label(plan['blocks_source'])}-{blocks}.txt",
            many_blocks_body(corpus[: plan["blocks_source"]], blocks),
        )
    return files


def write_turns(source, size, label):
    """`source` cut into one-block bodies of `size` bytes of source, and a list
    file naming them (compare_rewrite rewrites the bodies of a list in turn)."""
    folder = CORPUS_DIR / "turns"
    folder.mkdir(exist_ok=True)
    paths = [write_if_changed(folder / f"{label}-{k:04d}.txt", one_block_body(source[start : start + size]))
             for k, start in enumerate(range(0, len(source) - size + 1, size))]
    listing = "".join(f"{p}\n" for p in paths).encode()
    return write_if_changed(CORPUS_DIR / f"turns-{label}.list", listing)


def turn_count(list_path):
    return len(list_path.read_text().splitlines())


# ----------------------------------------------------------------- measuring


def environment(extra):
    """This process's environment with `extra` applied (None removes a variable)."""
    return {k: v for k, v in dict(os.environ, **extra).items() if v is not None}


def run(cmd, **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    result = subprocess.run(cmd, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, cmd))} failed ({result.returncode}):\n"
                 f"{result.stderr.decode(errors='replace')}")
    return result


def time_process(cmd, input_path, env):
    """Wall seconds of one whole run of `cmd` with `input_path` on standard
    input and standard output discarded, and its standard error."""
    with open(input_path, "rb") as stdin:
        start = time.perf_counter()
        result = subprocess.run(cmd, stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=env)
        seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, cmd))} failed:\n{result.stderr.decode(errors='replace')}")
    return seconds, result.stderr.decode()


def rewrite_in_process(paths, reps, min_time):
    """Median wall seconds per rewrite of each body file through IMessageProc,
    by Google Benchmark (compare_rewrite), keyed by path. Each body is first
    rewritten WARMUP_REWRITES times, so the steady state is timed. A path
    ending in .list names bodies that are rewritten in turn: its figure is the
    median seconds per body."""
    cmd = [BUILD / "compare_rewrite", "--benchmark_format=json",
           f"--benchmark_repetitions={reps}", "--benchmark_report_aggregates_only=true"]
    if min_time:
        cmd.append(f"--benchmark_min_time={min_time}")
    cmd.append(f"--warmup={WARMUP_REWRITES}")
    args = [f"@{p}" if p.suffix == ".list" else str(p) for p in paths]
    report = json.loads(run(cmd + args).stdout)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    by_name = {}
    for b in report["benchmarks"]:
        # With one repetition there are no aggregates, only the run itself.
        if reps == 1 or b.get("aggregate_name") == "median":
            name = b["run_name"].removesuffix("/real_time")
            by_name[name] = b["real_time"] * scale[b["time_unit"]]
    return {p: by_name[Path(p).name] for p in paths}


def runner_seconds(cmd):
    """Per-file lists of seconds from a peer's in-process runner (JSON)."""
    report = json.loads(run(cmd, cwd=BENCH).stdout)
    return report["seconds"], report["version"]


def check_output(name, cmd, input_path, marker, env):
    """One run whose output is kept: the tool must have produced markup, so
    that no failed or passed-through run is timed."""
    with open(input_path, "rb") as stdin:
        out = run(cmd, stdin=stdin, env=env).stdout
    size = input_path.stat().st_size
    if len(out) <= size or marker not in out:
        sys.exit(f"{name} wrote {len(out)} bytes for {size} without {marker!r}: not highlighting")


def peak_memory_kb(cmd, input_path, env):
    with open(input_path, "rb") as stdin:
        result = run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=stdin, stdout=subprocess.DEVNULL,
                     env=env)
    return int(result.stderr.decode().strip().splitlines()[-1])


# ------------------------------------------------------------------- the run


def whole_process_tools():
    """(name, command, marker in its output, extra environment) for every tool
    timed as a whole process, lumarix-host first: the whole-process reference."""
    return [
        ("lumarix-host", [BUILD / "lumarix-host"], b'face="Courier New"', HUGE_PAGES),
        ("lumarix-host, 4 KB pages", [BUILD / "lumarix-host"], b'face="Courier New"', SMALL_PAGES),
        ("Pygments", [SYSTEM_PYTHON, BENCH / "compare_pygments.py", "--whole", "/dev/stdin"],
         b'class="k"', {}),
        ("highlight.js", ["node", BENCH / "compare_hljs.mjs", "--whole", "/dev/stdin"],
         b"hljs-keyword", {}),
        ("source-highlight", ["source-highlight", "--src-lang=pascal", "--out-format=html"],
         b"<font", {}),
        # highlight 3.41 names its Pascal grammar "pas"; it refuses "pascal".
        ("highlight", ["highlight", "--syntax=pas", "--out-format=html", "--fragment"],
         b'class="hl kwa"', {}),
        ("floor", [BUILD / "compare_floor"], b"<i>x</i>", HUGE_PAGES),
    ]


def input_of(files, tool, size):
    """lumarix-host reads the one-block body, every other tool the bare source."""
    return files["body" if tool.startswith("lumarix-host") else "source"][size]


def measure_whole_processes(plan, files, reps):
    """Rows for every whole-process tool and size, and each tool's start-up on
    empty input. Repetitions go round all tools and sizes in turn, so that a
    burst of other work on the machine does not fall on one tool alone."""
    tools = whole_process_tools()
    envs = {name: environment(extra) for name, _, _, extra in tools}
    for name, cmd, marker, _ in tools:
        check_output(name, cmd, input_of(files, name, plan["sizes"][0]), marker, envs[name])
    startup = {name: [] for name, *_ in tools}
    seconds = {(name, size): [] for name, *_ in tools for size in plan["sizes"]}
    cold = {size: [] for size in plan["sizes"]}
    warm = {size: [] for size in plan["sizes"]}
    with tempfile.NamedTemporaryFile() as empty:
        for _ in range(plan["startup_reps"]):
            for name, cmd, _, _ in tools:
                startup[name].append(time_process(cmd, empty.name, envs[name])[0])
        for rep in range(reps):
            print(f"== whole processes, repetition {rep + 1} of {reps}", flush=True)
            for name, cmd, _, _ in tools:
                for size in plan["sizes"]:
                    seconds[(name, size)].append(
                        time_process(cmd, input_of(files, name, size), envs[name])[0])
            for size in plan["sizes"]:
                # The floor's own report: its first expansion (into fresh memory)
                # and the median of further ones into the same buffer.
                stderr = time_process([BUILD / "compare_floor", "5"], files["source"][size],
                                      envs["floor"])[1]
                first, again = map(float, stderr.split())
                cold[size].append(first)
                warm[size].append(again)
    rows = []
    for name, *_ in tools:
        for size in plan["sizes"]:
            nbytes = input_of(files, name, size).stat().st_size
            rows.append(dict(tool=name, mode="whole process", size=size, input_bytes=nbytes,
                             seconds=statistics.median(seconds[(name, size)])))
    for size in plan["sizes"]:
        nbytes = files["source"][size].stat().st_size
        rows.append(dict(tool="floor (expansion, warm)", mode="in-process", size=size,
                         input_bytes=nbytes, seconds=statistics.median(warm[size])))
        rows.append(dict(tool="floor (expansion, fresh memory)", mode="in-process", size=size,
                         input_bytes=nbytes, seconds=statistics.median(cold[size])))
    return rows, {name: statistics.median(s) for name, s in startup.items()}


def measure(plan, files, reps):
    rows = []  # dicts: tool, mode, size, seconds, input_bytes
    versions = {}
    sources = [files["source"][s] for s in plan["sizes"]]

    # lumarix in-process: the main sizes and the scaling bodies in one program run.
    bodies = sorted(set(files["body"].values()) | set(files["blocks"].values())
                    | set(files["turns"].values()))
    print(f"== lumarix in-process (Google Benchmark, {len(bodies)} bodies)", flush=True)
    inproc = rewrite_in_process(bodies, reps, plan["min_time"])
    for size in plan["sizes"]:
        rows.append(dict(tool="lumarix (IMessageProc)", mode="in-process", size=size,
                         seconds=inproc[files["body"][size]],
                         input_bytes=files["body"][size].stat().st_size))

    print("== Pygments in-process", flush=True)
    pyg, versions["Pygments"] = runner_seconds(
        [SYSTEM_PYTHON, BENCH / "compare_pygments.py", str(reps)] + [str(p) for p in sources])
    print("== highlight.js in-process", flush=True)
    hljs, versions["highlight.js"] = runner_seconds(
        ["node", BENCH / "compare_hljs.mjs", str(reps)] + [str(p) for p in sources])
    for size, path in zip(plan["sizes"], sources):
        for tool, seconds in (("Pygments", pyg), ("highlight.js", hljs)):
            rows.append(dict(tool=tool, mode="in-process", size=size,
                             seconds=statistics.median(seconds[str(path)]),
                             input_bytes=path.stat().st_size))

    whole_rows, startup = measure_whole_processes(plan, files, reps)
    rows += whole_rows

    print("== peak memory", flush=True)
    host, env = [BUILD / "lumarix-host"], environment(HUGE_PAGES)
    memory = {
        "body_bytes": files["body"][plan["memory_block"]].stat().st_size,
        "peak_kb": peak_memory_kb(host, files["body"][plan["memory_block"]], env),
        "empty_kb": peak_memory_kb(host, "/dev/null", env),
    }
    scaling = {
        "one_block": [one_block_point(s, files, inproc) for s in plan["one_block"]],
        "one_block_span": plan["one_block_span"],
        "one_block_turns": {s: turn_count(files["turns"][s]) if s in files["turns"] else 1
                            for s in plan["one_block"]},
        "blocks": [(n, files["blocks"][n].stat().st_size, inproc[files["blocks"][n]])
                   for n in plan["blocks"]],
    }
    return rows, startup, memory, scaling, versions


def one_block_point(size, files, inproc):
    """(size, body bytes, median seconds per body) of one block of `size`."""
    if size in files["turns"]:
        return size, size + len(OPEN) + len(CLOSE), inproc[files["turns"][size]]
    return size, files["body"][size].stat().st_size, inproc[files["body"][size]]


def add_ratios(rows):
    """Each row's seconds over lumarix's on the same source: the in-process
    rewrite for in-process rows, lumarix-host for whole-process rows."""
    reference = {}
    for r in rows:
        if r["tool"] == "lumarix (IMessageProc)":
            reference[("in-process", r["size"])] = r["seconds"]
        if r["tool"] == "lumarix-host":
            reference[("whole process", r["size"])] = r["seconds"]
    for r in rows:
        r["ratio"] = r["seconds"] / reference[(r["mode"], r["size"])]


# ------------------------------------------------------------------ reporting


def rate(nbytes, seconds):
    return nbytes / MB / seconds


def flatness(points):
    """Largest over smallest seconds per byte."""
    per_byte = [seconds / nbytes for _, nbytes, seconds in points]
    return max(per_byte) / min(per_byte)


TOOL_ORDER = ["lumarix (IMessageProc)", "lumarix-host", "lumarix-host, 4 KB pages",
              "floor (expansion, warm)", "floor (expansion, fresh memory)", "floor",
              "highlight.js", "Pygments", "source-highlight", "highlight"]


def speed_table(rows):
    lines = ["| tool | mode | input | median s | MB/s of input | ratio to lumarix | lumarix reference |",
             "|---|---|---|---:|---:|---:|---|"]
    order = {name: k for k, name in enumerate(TOOL_ORDER)}
    for r in sorted(rows, key=lambda r: (r["size"], r["mode"] != "in-process", order[r["tool"]])):
        ref = "in-process (IMessageProc)" if r["mode"] == "in-process" else "whole process (lumarix-host)"
        lines.append(f"| {r['tool']} | {r['mode']} | {size_label(r['size'])} | {r['seconds']:.4g} | "
                     f"{rate(r['input_bytes'], r['seconds']):.1f} | {r['ratio']:.2f} | {ref} |")
    return lines


def scaling_tables(scaling, memory, startup):
    span = scaling["one_block_span"]
    sizes = [size for size, _, _ in scaling["one_block"]]
    turns = scaling["one_block_turns"]
    lines = [f"### One block, {size_label(sizes[0])} to {size_label(sizes[-1])} (in-process)", "",
             f"Below {size_label(span)}, the first {size_label(span)} of the corpus is cut into "
             "one-block bodies of the size, rewritten in turn (one per timed rewrite), so that "
             "every size up to it covers the same source; larger blocks are the corpus's first "
             "bytes. Timing one small body again and again would let the processor's branch "
             "predictors learn its text: a single 64 KB body repeated (the in-process 64 KB row "
             "above) runs faster than new text of the same kind.", "",
             "| source | bodies in turn | body bytes | median s per body | ns per byte | MB/s |",
             "|---|---:|---:|---:|---:|---:|"]
    for size, nbytes, seconds in scaling["one_block"]:
        lines.append(f"| {size_label(size)} | {turns[size]} | {nbytes} | {seconds:.4g} | "
                     f"{seconds / nbytes * 1e9:.2f} | {rate(nbytes, seconds):.1f} |")
    lines += ["", f"Time per byte, largest over smallest: **{flatness(scaling['one_block']):.2f}x** "
              "(target: within 1.5x).", ""]
    source = scaling["blocks"][0][1] - len(b"text ") - len(OPEN) - len(CLOSE)
    lines += ["### Many blocks in one body (in-process)", "",
              f"Each body is the same {size_label(source)} of source cut into N blocks, each after "
              "five bytes of plain text "
              "(`text [delphi]...[/delphi]`), so the markers grow the body as N grows.", "",
              "| blocks | body bytes | median s | ns per body byte | MB/s of body | ns per source byte |",
              "|---:|---:|---:|---:|---:|---:|"]
    for blocks, nbytes, seconds in scaling["blocks"]:
        lines.append(f"| {blocks} | {nbytes} | {seconds:.4g} | {seconds / nbytes * 1e9:.2f} | "
                     f"{rate(nbytes, seconds):.1f} | {seconds / source * 1e9:.2f} |")
    lines += ["", f"Time per body byte, largest over smallest: **{flatness(scaling['blocks']):.2f}x** "
              "(target: within 1.5x).", ""]
    multiple = memory["peak_kb"] * KB / memory["body_bytes"]
    lines += ["### Peak memory", "",
              f"`lumarix-host` on one block of {size_label(memory['body_bytes'] - len(OPEN) - len(CLOSE))} "
              f"({memory['body_bytes']} bytes of body): peak resident set "
              f"{memory['peak_kb']} KB (`/usr/bin/time -f %M`), **{multiple:.1f}x the body** "
              f"(target: under 16x); the same process on an empty body: {memory['empty_kb']} KB.", "",
              "### Start-up", "",
              "Median wall seconds of a whole process on empty input (included in every "
              "whole-process figure above):", "",
              "| tool | start-up s |", "|---|---:|"]
    lines += [f"| {name} | {seconds:.4g} |" for name, seconds in startup.items()]
    return lines


def target_lines(rows, scaling, memory):
    """The issue's targets, checked on the 8 MB rows; empty when 8 MB was not run."""
    eight = [r for r in rows if r["size"] == 8 * MB]
    if not eight:
        return []
    peers = [r for r in eight if r["tool"] in ("Pygments", "highlight.js", "source-highlight", "highlight")]
    inproc = next(r for r in eight if r["tool"] == "lumarix (IMessageProc)")
    host = next(r for r in eight if r["tool"] == "lumarix-host")
    fastest = min(peers, key=lambda r: r["seconds"] / r["input_bytes"])
    fastest_whole = min((r for r in peers if r["mode"] == "whole process"),
                        key=lambda r: r["seconds"] / r["input_bytes"])

    def speedup(ours, theirs):
        return rate(ours["input_bytes"], ours["seconds"]) / rate(theirs["input_bytes"], theirs["seconds"])

    checks = [
        ("in-process rewrite, 8 MB", f"{rate(inproc['input_bytes'], inproc['seconds']):.1f} MB/s",
         ">= 200 MB/s", rate(inproc["input_bytes"], inproc["seconds"]) >= 200),
        ("in-process over fastest peer, 8 MB",
         f"{speedup(inproc, fastest):.1f}x ({fastest['tool']}, {fastest['mode']})", ">= 20x",
         speedup(inproc, fastest) >= 20),
        ("lumarix-host over fastest peer's whole process, 8 MB",
         f"{speedup(host, fastest_whole):.1f}x ({fastest_whole['tool']})", ">= 30x",
         speedup(host, fastest_whole) >= 30),
        ("one block 64 KB..64 MB, time per byte", f"{flatness(scaling['one_block']):.2f}x",
         "<= 1.5x", flatness(scaling["one_block"]) <= 1.5),
        ("1..100,000 blocks, time per byte", f"{flatness(scaling['blocks']):.2f}x", "<= 1.5x",
         flatness(scaling["blocks"]) <= 1.5),
        ("peak memory, one 64 MB block", f"{memory['peak_kb'] * KB / memory['body_bytes']:.1f}x body",
         "< 16x", memory["peak_kb"] * KB / memory["body_bytes"] < 16),
    ]
    lines = ["| target | measured | wanted | met |", "|---|---|---|---|"]
    lines += [f"| {what} | {got} | {want} | {'yes' if ok else '**no**'} |" for what, got, want, ok in checks]
    return lines


def first_line(cmd):
    try:
        out = subprocess.run(cmd, capture_output=True, text=True).stdout
        return next(line.strip() for line in out.splitlines() if line.strip())
    except (OSError, StopIteration):
        return "unknown"


def package_version(name):
    return first_line(["dpkg-query", "-W", "-f=${Version}\n", name])


def machine_lines(load_start):
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    mem_kb = int(next(line.split()[1] for line in open("/proc/meminfo") if line.startswith("MemTotal")))
    commit = first_line(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"])
    dirty = subprocess.run(["git", "-C", str(ROOT), "diff", "--quiet", "HEAD", "--",
                            "highlight", "host", "tools"]).returncode != 0
    return [
        f"- CPU: {cpu}, nproc {os.cpu_count()}, memory {mem_kb / MB:.1f} GB; "
        f"{platform.system()} {platform.release()}",
        f"- Load average (1 min) at the start: {load_start:.2f}, at the end: {os.getloadavg()[0]:.2f} "
        "(other work on the machine makes every figure slower and noisier)",
        f"- lumarix: commit {commit}{' with uncommitted engine/host/tools changes' if dirty else ''}, "
        f"preset `release` (CMake Release, {first_line(['g++', '--version'])}); "
        f"Google Benchmark {package_version('libbenchmark-dev')}",
    ]


def version_lines(versions):
    return [
        f"- Pygments {versions['Pygments']} (Debian python3-pygments {package_version('python3-pygments')}), "
        f"{first_line([SYSTEM_PYTHON, '--version'])}: `highlight(code, DelphiLexer(), HtmlFormatter())`",
        f"- highlight.js {versions['highlight.js']} (npm), Node {first_line(['node', '--version'])}: "
        "`hljs.highlight(code, {language: 'delphi', ignoreIllegals: true})`",
        f"- {first_line(['source-highlight', '--version'])} (Debian {package_version('source-highlight')}): "
        "`--src-lang=pascal --out-format=html`",
        f"- highlight {package_version('highlight')} (Debian): `--syntax=pas --out-format=html --fragment`",
        f"- Corpus: Debian fpc-source-3.2.2 {package_version('fpc-source-3.2.2')}",
    ]


def write_report(path, args, rows, startup, memory, scaling, versions, load_start):
    title = "quick run (smoke test, not a measurement)" if args.quick else f"median of {args.reps} repetitions"
    lines = [
        "# Lumarix beside the established highlighters", "",
        f"Written by `bench/compare{' --quick' if args.quick else ''}` on "
        f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}; re-run it rather than edit this file.", "",
        "## Machine and versions", "",
        *machine_lines(load_start), *version_lines(versions), "",
        "## Corpus", "",
        "Every `*.pas` and `*.pp` file under `rtl/` and `compiler/` of `/usr/share/fpcsrc/3.2.2`, "
        "sorted by path, NUL bytes removed, concatenated (from the first file again when one pass "
        "is too short) and cut at the size (the bytes of `bench/corpus.cpp`). The peers read the "
        "source as it is (Pygments and highlight.js as Latin-1, one character per byte); lumarix "
        "reads it as one block, `[delphi]` + source + `[/delphi]`.", "",
        f"## Speed: {title} (MB = 2^20 bytes)", "",
        "In-process rows time only the highlighting call, after start-up and reading, repeated "
        "in one process (Google Benchmark for lumarix, which first rewrites each body "
        f"{WARMUP_REWRITES} times so that its ring of twenty results reuses storage, as in a "
        "messenger that has been running). Whole-process rows time the program from start to "
        "exit, input on standard input, output discarded: every byte of memory is fresh there. "
        "The ratio is the row's seconds over lumarix's on the same source (above 1: lumarix is "
        "faster), in-process rows against the rewrite through `IMessageProc`, whole-process rows "
        "against `lumarix-host`. `lumarix-host` runs with glibc's allocator backing large blocks "
        "with transparent huge pages (`GLIBC_TUNABLES=glibc.malloc.hugetlb=1`, set in its "
        "environment by this benchmark), since fresh 4 KB pages are dear on this virtual "
        "machine; the row `lumarix-host, 4 KB pages` is the same program without that "
        "setting. The peers are "
        "run as they come (in a quick check the setting made no consistent difference to them, "
        "being bound by their own work at a few MB/s). The floor copies "
        "its input with a fixed 8-byte tag before each byte, the bound of a rewriter that tags "
        "every byte, with the same allocator setting as lumarix-host: its expansion alone into "
        "memory already touched (warm), its first expansion into fresh memory, and its whole "
        "process. Every in-process row times one text again and again; at 64 KB the processor's "
        "branch predictors learn much of it, which flatters lumarix's 64 KB row (the scaling run "
        "below times new 64 KB bodies in turn).", "",
        *speed_table(rows), "",
        "## Scaling", "",
        *scaling_tables(scaling, memory, startup), "",
    ]
    targets = target_lines(rows, scaling, memory)
    if targets:
        lines += ["## Targets", "", *targets, ""]
    text = "\n".join(lines)
    Path(path).write_text(text)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true",
                        help="64 KB only, one repetition, tiny scaling runs (a smoke test)")
    parser.add_argument("--reps", type=int, default=5, help="repetitions per figure (default 5)")
    parser.add_argument("--out", help="report file (default bench/RESULTS.md; "
                        "build/release/RESULTS-quick.md with --quick)")
    args = parser.parse_args()
    if args.quick:
        args.reps = 1
    out = args.out or (BUILD / "RESULTS-quick.md" if args.quick else BENCH / "RESULTS.md")
    plan = QUICK if args.quick else FULL
    load_start = os.getloadavg()[0]
    if load_start > 1.0 and not args.quick:
        print(f"warning: load average {load_start:.2f}; figures will be noisy", file=sys.stderr)
    started = time.perf_counter()
    print("== preparing the corpus", flush=True)
    files = prepare_corpus(plan)
    rows, startup, memory, scaling, versions = measure(plan, files, args.reps)
    add_ratios(rows)
    text = write_report(out, args, rows, startup, memory, scaling, versions, load_start)
    print()
    print(text)
    print(f"== written to {out} in {time.perf_counter() - started:.0f} s")


if __name__ == "__main__":
    main()
