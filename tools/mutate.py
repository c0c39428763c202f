#!/usr/bin/env python3
"""A mutation pass over the tool's code: each mutant below changes one line,
the tree is built and ctest is run; a mutant that every test lets through is
printed as surviving. A habit before a change of logic is handed in, not a CI
gate: it counts no tests and fails nothing.

    tools/mutate.py [--work DIR] [--jobs N] [--sanitize] [--list] [PATTERN ...]

PATTERN keeps the mutants whose "file:line" contains it. The source tree (the
files git knows, as they stand in the work tree, edits included) is copied to
DIR/tree, built in DIR/build (kept between runs, so a run rebuilds only what a
mutant touches) and the copy is mutated, never the tree itself. DIR is one
folder per source tree under the system's temporary folder unless given. --sanitize
builds with AddressSanitizer and UndefinedBehaviorSanitizer (DIR/build-asan),
which also catches a mutant that only reads a byte past the image.

A mutant names its file and line, the text it changes on that line and the
text put there. When code has moved, the nearest line within a few lines of
the given one that holds the text is taken and the run says so; a mutant whose
text is not there any more is reported as stale.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

# (file, line, from, to): the first occurrence of `from` on the line becomes `to`.
MUTANTS = [
    # Discovery: the dense-candidate shortcut, the plausibility test, the room
    # a header and a list need at the end of the image.
    ("src/core/scan.cpp", 199, "bad < start + 6 * n", "bad <= start + 6 * n"),
    ("src/core/scan.cpp", 137, "cursor.bad[a] >= end", "cursor.bad[a] > end"),
    ("src/core/scan.cpp", 23, "shifted > 2 * kPlausible", "shifted >= 2 * kPlausible"),
    ("src/core/scan.cpp", 194, "6 * n > lastList - h", "6 * n >= lastList - h"),
    ("src/core/scan.cpp", 188, "lastK = size - 6", "lastK = size - 7"),
    # The dump: the look-ahead for the next polygon record, a polygon tag at
    # the image's last byte, the end of a block's command stream.
    ("src/extract/dump.cpp", 79, "d <= dmax", "d < dmax"),
    ("src/extract/stream/records.h", 77, "size - p >= 2", "size - p >= 1"),
    ("src/extract/dump.cpp", 175, "start_cod[row + 1]} - 6", "start_cod[row + 1]} - 7"),
    # Polygon lists: the two layouts' limits and the trailing 1E bytes.
    ("src/extract/polygon.cpp", 35, "if (c < size)", "if (c < size - 1)"),
    ("src/extract/polygon.cpp", 39, ">= 2 * std::int64_t{n}", "> 2 * std::int64_t{n}"),
    ("src/extract/polygon.cpp", 41, "> vertexCount", ">= vertexCount"),
    ("src/extract/polygon.cpp", 83, "v > vertexCount", "v >= vertexCount"),
    ("src/extract/polygon.cpp", 116, "e -= 3", "e -= 2"),
    # The export: an edge closing on entry 0, rejected lists in the FAC file,
    # the work directory that cannot be made for a shape without blocks.
    ("src/extract/export.cpp", 208, "e + 1 < s.count", "e + 1 <= s.count"),
    ("src/extract/export.cpp", 217, "if (s.count == 0) continue;", "if (false) continue;"),
    ("src/extract/export.cpp", 258, "run.count_cod > 0", "run.count_cod >= 0"),
    # The rebuild: which names are vertex files of this image, which lines
    # are vertices, the room a vertex needs, the merge of overlapping files.
    ("src/rebuild/apply.cpp", 108, "(size - start) / 6 >= n", "(size - start) / 6 > n"),
    ("src/rebuild/apply.cpp", 108, "start >= kHeaderSize", "start > kHeaderSize"),
    ("src/rebuild/apply.cpp", 41, "at(2) == 'C'", "at(2) == 'X'"),
    ("src/rebuild/apply.cpp", 323, "if (number > n) {", "if (number >= n) {"),
    ("src/rebuild/apply.cpp", 65, "if (v == rb.loaded[at]) return;", ""),
    # The quick path takes only what the general rules store without a word.
    ("src/rebuild/apply.cpp", 261, "x <= kPlausible", "x <= kPlausible + 1"),
    ("src/rebuild/apply.cpp", 198, "bits >> 8", "bits >> 7"),
    ("src/workfile/vexline.h", 26, "c.lines >= n", "c.lines > n"),
    ("src/workfile/vexline.h", 26, "c.lastText <= n", "c.lastText <= n + 1"),
    # The work-file format: names, coordinate limits, a VEX file's line count.
    ("src/workfile/name.cpp", 79, "field->empty() || ", ""),
    ("src/workfile/coordinate.h", 22, "v < -kPlausible", "v <= -kPlausible"),
    # vorn-mesh's work set: the guards of one extraction, short VEX files,
    # signed numbers.
    ("src/mesh/work/work.cpp", 226, "if (found.size() != static_cast<std::size_t>(set.blockCount))", "if (false)"),
    ("src/mesh/work/work.cpp", 208, "*count != f.count", "*count < f.count"),
    ("src/mesh/work/work.cpp", 217, "names.size() > 1", "names.size() > 2"),
    ("src/mesh/work/work.cpp", 118, "number > want", "number >= want"),
    # A work file read in pieces: its fingerprint, a NUL byte in it.
    ("src/mesh/work/work.cpp", 66, "if (print != nullptr) print->add(text);", ""),
    ("src/mesh/work/work.cpp", 76, "if (binary) return failed", "if (false) return failed"),
    # vorn-mesh vex: where a turned or scaled OBJ is told from an edit.
    ("src/mesh/obj/turn.cpp", 89, "agree < n - n / 16", "agree < n - n / 8"),
    ("src/mesh/obj/turn.cpp", 89, "agree < n - n / 16", "agree <= n - n / 16"),
    ("src/mesh/obj/vex.cpp", 37, "explained < 3", "explained < 2"),
    ("src/mesh/obj/vex.cpp", 37, "explained < 3", "explained < 4"),
    # Vertex numbers held in 1, 2 or 4 bytes: the widths' limits, the
    # widening of numbers already held.
    ("src/mesh/work/packed.h", 13, "largest <= 0xFF ?", "largest < 0xFF ?"),
    ("src/mesh/work/packed.h", 13, "largest <= 0xFFFF ?", "largest < 0xFFFF ?"),
    ("src/mesh/work/packed.h", 69, "w > width", "w > width + 1"),
    ("src/mesh/work/packed.h", 64, "if (bytes.empty()) width", "if (false) width"),
    ("src/mesh/obj/obj.cpp", 236, "v.at[3] = static_cast<std::uint32_t>(file.numbers.size());", ""),
    # The OBJ reader's steps: a point element, an object's name, the vertices
    # an element names.
    ("src/mesh/obj/obj.cpp", 206, '|| keyword == "p"', ""),
    ("src/mesh/obj/obj.cpp", 215, "while (!name.empty() && isObjSpace(name.back())) name.remove_suffix(1);", ""),
    ("src/mesh/obj/obj.cpp", 276, "|| !inBlock(index, file.vertices.size())", ""),
    # The renumbering's steps: a lone list's free vertices, the pick among
    # several fits, a mirrored group, the note on a lone list.
    ("src/mesh/obj/renumber.cpp", 394, "if (!s.free(start))", "if (false)"),
    ("src/mesh/obj/renumber.cpp", 494, "keeping == 1 ?", "keeping >= 1 ?"),
    ("src/mesh/obj/renumber.cpp", 465, "if (all) return true;", ""),
    ("src/mesh/obj/renumber.cpp", 508, "out.single = group.size() == 1;", "out.single = false;"),
    ("src/mesh/obj/renumber.cpp", 416, "if (s.pairs[i].face.size() < s.pairs[start].face.size()) start = i;", ""),
    # The page's text budget: its limit, the blocks past it still checked,
    # the changed blocks it leaves out counted.
    ("src/mesh/page/view.cpp", 419, "text > budget.text", "text >= budget.text"),
    ("src/mesh/page/view.cpp", 405, "if (!checkBlock(run, set, set.blocks[j])) return false;", ""),
    ("src/mesh/page/diff.cpp", 571, "text <= budget.text", "text < budget.text"),
    ("src/mesh/page/diff.cpp", 581, "!= \"same\"", "== \"same\""),
    ("src/mesh/page/diff.cpp", 591, "shown + 1 == count", "shown + 2 == count"),
    # The blocks an edit makes or unmakes: the nearest changed byte (the lower
    # on a tie), the block whose own file got the range warning, a count
    # changed at one start, the file that covers a byte, "vertex" for one.
    ("src/rebuild/headers.cpp", 151, "p - lower <= upper - p", "p - lower < upper - p"),
    ("src/rebuild/headers.cpp", 142, "own != nullptr && own->warned", "false"),
    ("src/rebuild/headers.cpp", 120, "oldCount[i] == newCount[j]", "true"),
    ("src/rebuild/headers.cpp", 148, "if (upper < p)", "if (upper < 0)"),
    ("src/rebuild/headers.cpp", 74, "order.reach[i - 1] > p", "order.reach[i - 1] > p + 6"),
    ("src/rebuild/headers.cpp", 95, "c.count == 1", "c.count <= 1"),
    ("src/mesh/page/diff.cpp", 187, "older.start_cod[o] < newer.start_cod[n]", "older.start_cod[o] <= newer.start_cod[n]"),
    # The extraction's set: an old VEX file that is the new text cut short, a
    # directory in a work file's place, a kept name already taken, an earlier
    # extraction's name on a directory, a file of edits not kept.
    ("src/extract/export.cpp", 77, " || at != text.size()", ""),
    ("src/extract/export.cpp", 92, "ex.hadWork && holdsDirectory", "false && holdsDirectory"),
    ("src/extract/export.cpp", 157, "!present(dir / pathOf(k.name)) && ", ""),
    ("src/extract/export.cpp", 133, "ec || fs::is_directory(st)", "ec"),
    ("src/extract/export.cpp", 102, "if (heldEdits(ex, name, out.text))", "if (false)"),
]

# How far from its given line a mutant's text is looked for.
DRIFT = 40


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def sync_tree(root, tree):
    """Copies the files git knows into `tree`, leaving unchanged ones alone
    (their times too, so the build stays incremental), and removes the rest.
    A copied file gets the time of the copy, never an older one than its
    objects in the build."""
    listed = run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"])
    if listed.returncode != 0:
        sys.exit("mutate: git ls-files failed:\n" + listed.stdout)
    files = {f for f in listed.stdout.split("\0") if f and os.path.isfile(os.path.join(root, f))}
    for f in files:
        src, dst = os.path.join(root, f), os.path.join(tree, f)
        with open(src, "rb") as h:
            data = h.read()
        if os.path.exists(dst):
            with open(dst, "rb") as h:
                if h.read() == data:
                    continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)
        shutil.copymode(src, dst)
    for base, dirs, names in os.walk(tree):
        for n in names:
            rel = os.path.relpath(os.path.join(base, n), tree)
            if rel not in files:
                os.remove(os.path.join(base, n))


def locate(lines, line, text):
    """The index of the line nearest to `line` (from 1) that holds `text`, or None."""
    for d in range(DRIFT + 1):
        for i in (line - 1 - d, line - 1 + d):
            if 0 <= i < len(lines) and text in lines[i]:
                return i
    return None


def build_and_test(build, jobs):
    """'build' when the build fails, the first failing test, or None when all pass."""
    b = run(["cmake", "--build", build, "-j", str(jobs)])
    if b.returncode != 0:
        return "build"
    t = run(["ctest", "--test-dir", build, "-j", str(jobs), "--timeout", "120", "--stop-on-failure"])
    if t.returncode == 0:
        return None
    listed = t.stdout.split("The following tests FAILED:", 1)
    failed = re.findall(r"^\s*\d+ - (\S+) \(", listed[1], re.M) if len(listed) == 2 else []
    return failed[0] if failed else "ctest"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    # One work folder per source tree, so that two trees are never built in one.
    tag = hashlib.sha1(root.encode()).hexdigest()[:8]
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vorn-mutate-" + tag))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--sanitize", action="store_true", help="build with the sanitizers")
    ap.add_argument("--list", action="store_true", help="print the mutants and stop")
    ap.add_argument("patterns", nargs="*")
    args = ap.parse_args()

    chosen = [m for m in MUTANTS if not args.patterns or any(p in f"{m[0]}:{m[1]}" for p in args.patterns)]
    if args.list:
        for f, line, old, new in chosen:
            print(f"{f}:{line}: {old!r} -> {new!r}")
        return 0

    tree = os.path.join(args.work, "tree")
    build = os.path.join(args.work, "build-asan" if args.sanitize else "build")
    os.makedirs(tree, exist_ok=True)
    sync_tree(root, tree)
    options = ["-DVORN_SANITIZE=ON", "-DCMAKE_BUILD_TYPE=Debug"] if args.sanitize else []
    c = run(["cmake", "-S", tree, "-B", build, "-DVORN_WERROR=OFF"] + options)
    if c.returncode != 0:
        sys.exit("mutate: cmake failed:\n" + c.stdout)
    if build_and_test(build, args.jobs) is not None:
        sys.exit("mutate: the tree as it is does not build or pass its tests")

    survived, stale = [], []
    for f, line, old, new in chosen:
        path = os.path.join(tree, f)
        with open(path, encoding="utf-8") as h:
            original = h.read()
        lines = original.split("\n")
        at = locate(lines, line, old)
        name = f"{f}:{line}: {old!r} -> {new!r}"
        if at is None:
            print(f"stale     {name} (text not found)", flush=True)
            stale.append(name)
            continue
        if at + 1 != line:
            name += f" (now line {at + 1})"
        lines[at] = lines[at].replace(old, new, 1)
        try:
            with open(path, "w", encoding="utf-8") as h:
                h.write("\n".join(lines))
            verdict = build_and_test(build, args.jobs)
        finally:
            with open(path, "w", encoding="utf-8") as h:
                h.write(original)
        if verdict is None:
            print(f"SURVIVED  {name}", flush=True)
            survived.append(name)
        elif verdict == "build":
            print(f"no build  {name}", flush=True)
        else:
            print(f"killed    {name} by {verdict}", flush=True)
    # The tree as it was, built, for the next run.
    run(["cmake", "--build", build, "-j", str(args.jobs)])

    print(f"\n{len(survived)} of {len(chosen) - len(stale)} mutants survived" +
          (f", {len(stale)} stale" if stale else "") + (":" if survived else "."))
    for s in survived:
        print("  " + s)
    return 0


if __name__ == "__main__":
    sys.exit(main())
