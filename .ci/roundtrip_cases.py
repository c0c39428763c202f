#!/usr/bin/env python3
"""Real round trips through Blender and assimp, run by .ci/roundtrip.sh:

    python3 .ci/roundtrip_cases.py BIN FIXTURES WORK [CASE ...]

For every case: extract the fixture with vorn e, write its OBJ with vorn-mesh
obj, send the OBJ through the tool, bring it back with vorn-mesh vex and, when
that succeeds, rebuild with vorn b. A case passes when vex's exit status and
console text are the expected ones, a refusal left every VEX file and the
shape file as they were, and an acceptance changed exactly the moved vertices'
bytes of the shape file. Prints one row per case and exits 1 if any failed.
"""
import glob
import hashlib
import os
import shutil
import subprocess
import sys

BIN, FIXTURES, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
ONLY = set(sys.argv[4:])
ROOT = os.path.dirname(os.path.abspath(__file__))

HOUSE_VEX0 = "VEX_house.sh_2_0_8_23_.TXT"
HOUSE_VEX1 = "VEX_house.sh_2_1_5_215_.TXT"


def vex_path(shape, name):
    return os.path.join("tmp_" + shape, name)


def now_run(shape):
    return "now run: vorn b %s\n" % shape


def reordered(*blocks):
    return "".join("block %d: the vertices were reordered by the 3D tool; matched by the faces\n" % j for j in blocks)


# name, fixture, tool, tool arguments, moves [(block, vertex, (x, y, z))],
# extra vex arguments, expected status, expected console (None: not yet known).
# Blender's arguments are those of .ci/roundtrip.py; assimp's are the formats
# the OBJ goes through.
CASES = []


def case(name, fixture, tool, args, moves, status, console, vex_args=()):
    CASES.append(dict(name=name, fixture=fixture, tool=tool, args=list(args), moves=moves, status=status,
                      console=console, vex_args=list(vex_args)))


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def vex_files(shape):
    files = {}
    for path in sorted(glob.glob(os.path.join("tmp_" + shape, "VEX_*"))):
        with open(path, "rb") as f:
            files[os.path.basename(path)] = f.read()
    return files


def vertex_of(files, block, vertex):
    for name, data in files.items():
        fields = name[:-5].split("_")
        if int(fields[-3]) == block:
            line = data.decode().splitlines()[vertex]
            return tuple(int(c) for c in line.split(",")), int(fields[-1])
    raise SystemExit("no block %d" % block)


def fmt(xyz):
    return ",".join(str(c) for c in xyz)


def one_case(c):
    d = os.path.join(WORK, c["name"])
    os.makedirs(d)
    shape = c["fixture"]
    shutil.copy(os.path.join(FIXTURES, shape), d)
    vorn, mesh = os.path.join(BIN, "vorn"), os.path.join(BIN, "vorn-mesh")
    assert run([vorn, "e", shape], cwd=d).returncode == 0
    assert run([mesh, "obj", shape], cwd=d).returncode == 0
    with open(os.path.join(d, shape), "rb") as f:
        before = f.read()
    cwd = os.getcwd()
    os.chdir(d)
    files = vex_files(shape)
    os.chdir(cwd)

    moves = []  # (old, new, start + 6 * vertex)
    for block, vertex, new in c["moves"]:
        old, start = vertex_of(files, block, vertex)
        moves.append((old, new, start + 6 * vertex))

    src = shape + ".obj"
    if c["tool"] == "blender":
        opts = list(c["args"])
        # Blender's importers put the axes into the object's matrix: a mesh
        # holds the file's coordinates.
        suffix = dict(o.split("=", 1) for o in opts).get("suffix", "")
        for (old, new, _), (block, _, _) in zip(moves, c["moves"]):
            name = "*" if "import=legacy-keep" in opts else "block_%d%s" % (block, suffix)
            opts.append("move=%s:%s:%s" % (name, fmt(old), fmt(new)))
        opts = [o for o in opts if not o.startswith("suffix=")]
        r = run(["timeout", "300", "blender", "-b", "--factory-startup", "--python-exit-code", "1", "--python",
                 os.path.join(ROOT, "roundtrip.py"), "--", src, "edited.obj"] + opts, cwd=d)
        if r.returncode != 0:
            return "blender failed: " + r.stdout[-2000:] + r.stderr[-2000:]
    else:
        prev = src
        for i, fmt_ in enumerate(c["args"]):
            out = "edited.obj" if i == len(c["args"]) - 1 else "trip%d.%s" % (i, fmt_)
            r = run(["timeout", "300", "assimp", "export", prev, out], cwd=d)
            if r.returncode != 0:
                return "assimp failed: " + r.stdout[-2000:]
            prev = out
        if moves:
            # Moves are made in the converted text: the v line of the old point.
            path = os.path.join(d, "edited.obj")
            with open(path) as f:
                lines = f.read().split("\n")
            for old, new, _ in moves:
                hits = [i for i, l in enumerate(lines) if l.split()[:4] == ["v"] + [str(v) for v in old]]
                if len(hits) != 1:
                    return "the point %s is on %d v lines" % (old, len(hits))
                lines[hits[0]] = "v " + " ".join(str(v) for v in new)
            with open(path, "w") as f:
                f.write("\n".join(lines))

    r = run([mesh, "vex"] + c["vex_args"] + [shape, "edited.obj"], cwd=d)
    c["got_status"], c["got_console"] = r.returncode, r.stdout
    os.chdir(d)
    after_files = vex_files(shape)
    os.chdir(cwd)
    problems = []
    if r.returncode != 0:
        c["outcome"] = "refused"
        if after_files != files:
            problems.append("a refusal changed VEX files")
    else:
        c["outcome"] = "recovered" if "reordered" in r.stdout else "exact"
        if c["vex_args"]:
            c["outcome"] = "accepted as asked"
        b = run([vorn, "b", shape], cwd=d)
        if b.returncode != 0:
            problems.append("vorn b failed")
        expected = bytearray(before)
        for _, new, at in moves:
            for i, v in enumerate(new):
                expected[at + 2 * i:at + 2 * i + 2] = (v & 0xFFFF).to_bytes(2, "little")
        with open(os.path.join(d, shape), "rb") as f:
            after = f.read()
        if not c["vex_args"] and after != bytes(expected):
            diff = sum(1 for a, e in zip(after, expected) if a != e)
            problems.append("the shape file differs from the expected one in %d bytes" % diff)
    if r.returncode != c["status"]:
        problems.append("vex exit status %d, expected %d" % (r.returncode, c["status"]))
    if c["console"] is not None and r.stdout != c["console"]:
        problems.append("vex said %r, expected %r" % (r.stdout, c["console"]))
    if c["console"] is None:
        problems.append("no expected text yet: %r" % r.stdout)
    return "; ".join(problems)


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    os.makedirs(WORK)
    failed = 0
    rows = []
    for c in CASES:
        if ONLY and c["name"] not in ONLY:
            continue
        problem = one_case(c)
        first = c.get("got_console", "").split("\n")[0]
        rows.append("| %s | %s %s | %s | %s |" % (c["name"], c["tool"], " ".join(c["args"]), c.get("outcome", "-"),
                                                 first))
        if problem:
            failed += 1
            print("FAIL %s: %s" % (c["name"], problem))
    print("| case | tool and settings | outcome | vex's first line |")
    print("|---|---|---|---|")
    for row in rows:
        print(row)
    print("%d of %d cases failed" % (failed, len(rows)))
    return 1 if failed else 0


H0, H1 = vex_path("house.sh", HOUSE_VEX0), vex_path("house.sh", HOUSE_VEX1)
M3, M5 = vex_path("many.sh", "VEX_many.sh_13_3_8_550_.TXT"), vex_path("many.sh", "VEX_many.sh_13_5_9_771_.TXT")
G0 = vex_path("grid.sh", "VEX_grid.sh_1_0_65535_23_.TXT")
MANY_FACED = [j for j in range(13) if j != 3]  # block 3 has no faces: nothing to reorder by
HOUSE_MOVED = "rewrote %s: 1 of 5 vertices changed\n" % H1 + now_run("house.sh")
MANY_MOVED = "rewrote %s: 1 of 9 vertices changed\n" % M5 + now_run("many.sh")
LOOSE_MOVED = "rewrote %s: 1 of 8 vertices changed\n" % M3 + now_run("many.sh")
GRID_MOVED = "rewrote %s: 1 of 65535 vertices changed\n" % G0 + now_run("grid.sh")
OTHER = " (or vex --transformed to take it as it is); nothing written\n"
SPLIT = ("edited.obj: block 0 (%s) has 6 polygons, object %%s 12: the polygons were split into triangles "
         "(export without triangulating); nothing written\n" % HOUSE_VEX0)

# The settings of doc/obj.md: Blender's own importer and exporter, their default axes.
case("readme-house", "house.sh", "blender", [], [(1, 4, (0, 300, 0))], 0, HOUSE_MOVED)
case("readme-many", "many.sh", "blender", [], [(5, 7, (111, -222, 333))], 0, MANY_MOVED)
case("readme-many-loose", "many.sh", "blender", [], [(3, 2, (5, 6, 7))], 0, LOOSE_MOVED)
case("readme-grid", "grid.sh", "blender", [], [(0, 30000, (12, 34, 56))], 0, GRID_MOVED)
# The twelve blocks: block 5's lists repeat a vertex (0,1,1,2 and 4,4,0), which no Blender
# polygon holds; both importers change them, so vex refuses.
B5 = "VEX_blocks.sh_12_5_5_547_.TXT"
case("readme-blocks", "blocks.sh", "blender", [], [(9, 7, (1, 2, 3))], 1,
     "edited.obj line 179: block 5 (%s) face 1 (0,1,1,2) is f 63 63 59 in object block_5, which no renumbering "
     "of the vertices matches: faces were changed in the 3D tool; nothing written\n" % B5)
case("legacy-split-blocks", "blocks.sh", "blender", ["import=legacy-split"], [(9, 7, (1, 2, 3))], 1,
     "edited.obj: block 5 (%s) has 3 polygons, object block_5 1: polygons were added or removed in the 3D tool; "
     "nothing written\n" % B5)
case("assimp-obj-blocks", "blocks.sh", "assimp", ["obj"], [(9, 7, (1, 2, 3))], 0,
     reordered(0, 1) + "rewrote %s: 1 of 12 vertices changed\n" % vex_path("blocks.sh", "VEX_blocks.sh_12_9_12_1075_.TXT")
     + now_run("blocks.sh"))
case("readme-odd", "odd.sh", "blender", [], [(2, 1, (51, -49, 1))], 0,
     "rewrote %s: 1 of 3 vertices changed\n" % vex_path("odd.sh", "VEX_odd.sh_3_2_3_137_.TXT") + now_run("odd.sh"))
# The legacy importer: Split mode (its default) orders the vertices by their first use.
case("legacy-split-house", "house.sh", "blender", ["import=legacy-split"], [(1, 4, (0, 300, 0))], 0,
     reordered(1) + HOUSE_MOVED)
case("legacy-split-many", "many.sh", "blender", ["import=legacy-split"], [(5, 7, (111, -222, 333))], 0,
     reordered(*MANY_FACED) + MANY_MOVED)
case("legacy-split-many-loose", "many.sh", "blender", ["import=legacy-split"], [(3, 2, (5, 6, 7))], 0,
     reordered(*MANY_FACED) + LOOSE_MOVED)
case("legacy-split-grid", "grid.sh", "blender", ["import=legacy-split"], [(0, 30000, (12, 34, 56))], 0,
     reordered(0) + GRID_MOVED)
case("legacy-keep-legacy-export", "many.sh", "blender", ["import=legacy-keep", "export=legacy"],
     [(5, 7, (111, -222, 333))], 0, MANY_MOVED)
# Axes that differ on import and export.
case("axes-default-import-yz-export", "house.sh", "blender", ["eaxes=Y,Z"], [], 1,
     "edited.obj: block 0 (%s): the OBJ is rotated against the work files: x,y,z -> x,-z,y; import and export "
     "with the same axes" % HOUSE_VEX0 + OTHER)
case("axes-yz-import-default-export", "house.sh", "blender", ["iaxes=Y,Z"], [], 1,
     "edited.obj: block 0 (%s): the OBJ is rotated against the work files: x,y,z -> x,z,-y; import and export "
     "with the same axes" % HOUSE_VEX0 + OTHER)
case("axes-yz-both", "house.sh", "blender", ["iaxes=Y,Z", "eaxes=Y,Z"], [(1, 4, (0, 300, 0))], 0,
     HOUSE_MOVED)
case("axes-turned-on-purpose", "house.sh", "blender", ["eaxes=Y,Z"], [], 0,
     "rewrote %s: 8 of 8 vertices changed\nrewrote %s: 5 of 5 vertices changed\n" % (H0, H1) + now_run("house.sh"),
     vex_args=["--transformed"])
case("scale-0.01-on-export", "house.sh", "blender", ["scale=0.01"], [], 1,
     "edited.obj: block 0 (%s): the OBJ is scaled against the work files by 0.01; import and export with scale 1"
     % HOUSE_VEX0 + OTHER)
# A reference copy: the working copy's objects are block_<j>.001, written sorted by name.
case("reference-copy-001", "many.sh", "blender", ["copy=reference", "suffix=.001"], [(5, 7, (111, -222, 333))], 0,
     MANY_MOVED)
case("reference-copy-exported-too", "many.sh", "blender", ["copy=both"], [], 1,
     "edited.obj: block 0 (VEX_many.sh_13_0_5_23_.TXT) is in the OBJ more than once, objects block_0, block_0.001: "
     "delete the reference copy or leave it out of the export; nothing written\n")
case("default-cube-left", "house.sh", "blender", ["cube=keep"], [], 1,
     "edited.obj line 4: object Cube (8 vertices) is no block: delete it or name it block_<j>; nothing written\n")
case("subdivision-applied", "house.sh", "blender", ["subdivide=block_0"], [], 1,
     "edited.obj: block 0 (%s) has 8 vertices and 6 polygons, object block_0 26 and 24: a modifier was applied or "
     "the mesh subdivided (export with Apply Modifiers off); nothing written\n" % HOUSE_VEX0)
case("merge", "house.sh", "blender", ["merge=block_0:100,0,-100:-100,0,-100"], [], 1,
     "edited.obj: block 0 (%s) has 8 vertices, object block_0 7: vertices were merged or deleted in the 3D tool "
     "(no Merge by Distance); nothing written\n" % HOUSE_VEX0)
# assimp's converters.
case("assimp-obj-house", "house.sh", "assimp", ["obj"], [(1, 4, (0, 300, 0))], 0, reordered(1) + HOUSE_MOVED)
case("assimp-obj-many", "many.sh", "assimp", ["obj"], [(5, 7, (111, -222, 333))], 0,
     reordered(*MANY_FACED) + MANY_MOVED)
case("assimp-obj-many-loose", "many.sh", "assimp", ["obj"], [(3, 2, (5, 6, 7))], 0,
     reordered(*MANY_FACED) + LOOSE_MOVED)
case("assimp-obj-grid", "grid.sh", "assimp", ["obj"], [(0, 30000, (12, 34, 56))], 0, reordered(0) + GRID_MOVED)
case("assimp-ply-house", "house.sh", "assimp", ["ply", "obj"], [(1, 4, (0, 300, 0))], 0, reordered(1) + HOUSE_MOVED)
case("assimp-ply-many", "many.sh", "assimp", ["ply", "obj"], [], 0,
     reordered(*MANY_FACED) + "no VEX file changed\n")
case("assimp-glb-house", "house.sh", "assimp", ["glb", "obj"], [], 1, SPLIT % "block_0")
case("assimp-gltf-house", "house.sh", "assimp", ["gltf", "obj"], [], 1, SPLIT % "block_0")
case("assimp-stl-house", "house.sh", "assimp", ["stl", "obj"], [], 1, SPLIT % "AssimpScene")

if __name__ == "__main__":
    sys.exit(main())
