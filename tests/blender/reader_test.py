"""The add-on's reading of `vorn-mesh json --compact`, without Blender (tools.py needs none).

  python3 tests/blender/reader_test.py VORN_MESH FIXTURES

FIXTURES is the directory vorn_mesh_fixtures wrote, or that program itself. For every
fixture, and for shape files whose names hold keys, quotes and brackets, what the add-on
reads equals the plain document of `vorn-mesh json`: the same fingerprints, notices and
names, the vertices as floats, and the FAC lists sorted as a mesh holds them (worked out
here from the plain lists). A document of another version, one that is no JSON, arrays
that do not fit their block, and a refusal of vorn-mesh are reported as the add-on
reports them.
"""
import itertools
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
from array import array

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "blender", "vorn_io"))
import meshdata  # noqa: E402
import tools  # noqa: E402

VORN_MESH, FIXTURES = (os.path.abspath(a) for a in sys.argv[1:3])
VORN = os.path.join(os.path.dirname(VORN_MESH), "vorn")
# Names a shape file can have that hold what the add-on cuts out of the document.
NAMES = ['tricky"edges":[[1,2]],"faces":[[3]].sh', 'x\\"vertices\\":[[1,2,3]].sh', "plain.sh"]
failures = []
checked = 0


def check(what, condition, detail=""):
    global checked
    checked += 1
    if not condition:
        failures.append(what)
        print(f"  FAIL {what} {detail}")


def mesh_of(faces, n):
    """The FAC lists as a mesh holds them: polygons of three or more distinct vertices,
    each set once; the edges of the other lists, none twice nor a polygon's."""
    sizes, corners, seen, doubled, rest = [], [], set(), 0, []
    for f in faces:
        if any(not 0 <= i < n for i in f):
            continue
        if len(f) >= 3 and len(set(f)) == len(f):
            if frozenset(f) in seen:
                doubled += 1
                continue
            seen.add(frozenset(f))
            sizes.append(len(f))
            corners.extend(f)
        elif len(f) >= 2:
            rest.append(f)
    known, edges, at = set(), [], 0
    for size in sizes:
        ring = corners[at:at + size]
        known.update((min(a, b), max(a, b)) for a, b in zip(ring, ring[1:] + ring[:1]))
        at += size
    for f in rest:
        for a, b in (zip(f, f[1:] + f[:1]) if len(f) >= 3 else [(f[0], f[1])]):
            if a != b and (min(a, b), max(a, b)) not in known:
                known.add((min(a, b), max(a, b)))
                edges.extend((min(a, b), max(a, b)))
    return sizes, corners, edges, doubled


def reads_alike(shape):
    out = subprocess.run([VORN_MESH, "json", shape], capture_output=True, check=True).stdout
    whole = json.loads(out)
    read = tools.read_blocks(VORN_MESH, shape)
    name = os.path.basename(shape)
    check(f"{name}: the shape's fingerprint and notices",
          read.fingerprint == whole["shape"]["fingerprint"] and read.notices == whole["notices"])
    check(f"{name}: the blocks", len(read.blocks) == len(whole["blocks"]))
    for got, want in zip(read.blocks, whole["blocks"]):
        j = want["block"]
        check(f"{name} block {j}: the keys", all(got[k] == want[k] for k in ("block", "vex", "start", "count",
                                                                          "fingerprint")))
        check(f"{name} block {j}: the vertices",
              list(got["vertices"]) == [float(c) for v in want["vertices"] for c in v]
              and read.vertex_rows(j) == [tuple(v) for v in want["vertices"]])
        sizes, corners, edges, doubled = mesh_of(want["faces"], want["count"])
        check(f"{name} block {j}: the polygons and edges",
              (list(got["sizes"]), list(got["corners"]), list(got["edges"]), got["doubled"])
              == (sizes, corners, edges, doubled)
              and list(got["starts"]) == list(itertools.accumulate(sizes, initial=0))[:-1])
    bare = tools.read_blocks(VORN_MESH, shape, lists=False)
    check(f"{name}: the fingerprints alone",
          bare.fingerprint == read.fingerprint and [(b["vex"], b["start"], b["count"], b["fingerprint"]) for b in bare.blocks]
          == [(b["vex"], b["start"], b["count"], b["fingerprint"]) for b in read.blocks])
    return whole


def fake(directory, status, text):
    """A vorn-mesh that prints `text` and exits with `status`."""
    path = os.path.join(directory, "fake-vorn-mesh")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s' '{text}'\nexit {status}\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def refused(vorn_mesh, fragment):
    try:
        tools.read_blocks(vorn_mesh, "/nowhere/ship.sh")
    except tools.ToolError as e:
        check(f"refused with {fragment!r}", fragment in str(e), repr(str(e)))
        return
    check(f"refused with {fragment!r}", False, "(read)")


scratch = tempfile.mkdtemp(prefix="vorn-reader-")
try:
    if os.path.isfile(FIXTURES):
        subprocess.run([FIXTURES, os.path.join(scratch, "fixtures")], capture_output=True, check=True)
        FIXTURES = os.path.join(scratch, "fixtures")
    for name in sorted(os.listdir(FIXTURES)):
        if not name.endswith(".sh"):
            continue
        directory = os.path.join(scratch, name)
        os.makedirs(directory)
        shape = os.path.join(directory, name)
        shutil.copyfile(os.path.join(FIXTURES, name), shape)
        # The extraction and its reading in one run, on a copy of its own: the same blocks as
        # the reading after vorn e, and the same work files.
        alone = os.path.join(scratch, "extract-" + name)
        os.makedirs(alone)
        shutil.copyfile(os.path.join(FIXTURES, name), os.path.join(alone, name))
        extracted = tools.extract_blocks(VORN_MESH, os.path.join(alone, name))
        subprocess.run([VORN, "e", shape], capture_output=True, check=True, cwd=directory)
        read = reads_alike(shape) and tools.read_blocks(VORN_MESH, shape)
        check(f"{name}: extracted and read alike",
              (extracted.fingerprint, extracted.notices) == (read.fingerprint, read.notices)
              and [{k: (v.tobytes() if hasattr(v, "tobytes") else v) for k, v in b.items()} for b in extracted.blocks]
              == [{k: (v.tobytes() if hasattr(v, "tobytes") else v) for k, v in b.items()} for b in read.blocks])
        work = "tmp_" + name
        check(f"{name}: the same work files", sorted(os.listdir(os.path.join(alone, work)))
              == sorted(os.listdir(os.path.join(directory, work))) and all(
                  open(os.path.join(alone, work, f), "rb").read() == open(os.path.join(directory, work, f), "rb").read()
                  for f in os.listdir(os.path.join(directory, work))))
    for number, name in enumerate(NAMES):
        directory = os.path.join(scratch, f"named{number}")
        os.makedirs(directory)
        shape = os.path.join(directory, name)
        shutil.copyfile(os.path.join(FIXTURES, "house.sh"), shape)
        subprocess.run([VORN, "e", shape], capture_output=True, check=True, cwd=directory)
        whole = reads_alike(shape)
        check(f"{name}: the name kept", whole["shape"]["name"] == name and name in whole["blocks"][0]["vex"])
    refused(fake(scratch, 0, '{"vorn_mesh_json":1,"shape":{},"blocks":[]}'),
            "vorn-mesh json writes version 1 of its document, the add-on reads version 2")
    refused(fake(scratch, 0, "not a document"), "vorn-mesh json gave no document the add-on can read")
    refused(fake(scratch, 0, '{"vorn_mesh_json":2,"shape":{"fingerprint":"1:0"},"blocks":[{"block":3}]}'),
            "vorn-mesh json gave a document the add-on cannot read")
    # Arrays that do not fit the block: a vertex short, a corner outside it (-1, 1), a
    # polygon of two, starts that do not follow the sizes, an odd number of edges, an edge
    # outside the block, no base64; the last document fits.
    head = '{"vorn_mesh_json":2,"shape":{"fingerprint":"1:0"},"blocks":[{"block":0,"vex":"v","start":0,"count":1,'
    one = '"vertices":"AAAAAAAAAAAAAAAA",'
    triangle = '"sizes":"AwAAAA==","starts":"AAAAAA==",'
    for arrays, fits in (('"vertices":"AAAAAAAAAAA=","sizes":"","starts":"","corners":"","edges":""', False),
                         (one + triangle + '"corners":"AAAAAAAAAAD/////","edges":""', False),
                         (one + triangle + '"corners":"AAAAAAAAAAABAAAA","edges":""', False),
                         (one + '"sizes":"AgAAAA==","starts":"AAAAAA==","corners":"AAAAAAAAAAA=","edges":""', False),
                         (one + '"sizes":"AwAAAA==","starts":"AQAAAA==","corners":"AAAAAAAAAAAAAAAA","edges":""',
                          False),
                         (one + '"sizes":"","starts":"","corners":"","edges":"AAAAAA=="', False),
                         (one + '"sizes":"","starts":"","corners":"","edges":"AAAAAAEAAAA="', False),
                         (one + '"sizes":"","starts":"","corners":"","edges":"not base64!"', False),
                         (one + triangle + '"corners":"AAAAAAAAAAAAAAAA","edges":""', True)):
        document = head + '"fingerprint":"1:0",' + arrays + ',"doubled":0}]}'
        if fits:
            try:
                tools.read_blocks(fake(scratch, 0, document), "/nowhere/ship.sh")
            except tools.ToolError as e:
                check("arrays that fit are read", False, str(e))
        else:
            refused(fake(scratch, 0, document), "vorn-mesh json gave a document the add-on cannot read")
    refused(fake(scratch, 1, "ship.sh: open error"), "ship.sh: ship.sh: open error")
    try:
        tools.extract_blocks(fake(scratch, 1, "sh File, (x.sh) open error !\n"), "/nowhere/x.sh")
        check("the extraction's failure", False, "(read)")
    except tools.ToolError as e:
        check("the extraction's failure", str(e) == "vorn e /nowhere/x.sh failed (exit status 1): sh File, (x.sh) "
              "open error !", repr(str(e)))
finally:
    shutil.rmtree(scratch, ignore_errors=True)

# The digest's bulk test of the edges' order, against the one by one test, where a lane
# could borrow from the next: ends at 0 and at 2**31 - 1, equal ends, one lane out of order.
top = 2**31 - 1
for first, second in (([], []), ([0], [0]), ([1], [0]), ([0, 5], [top, 5]), ([top, 0], [0, top]),
                      ([0, top, 3], [1, top, 2]), ([2, 0, 0], [3, 0, 1]), ([top] * 5, [top] * 5),
                      ([0] * 4 + [1], [0] * 5), ([5, 1], [5, 0])):
    want = all(a <= b for a, b in zip(first, second))
    check(f"edge ends {first} {second} in order: {want}",
          meshdata.not_above(array("i", first), array("i", second)) == want)

if not failures:
    print("the add-on reads the documents of vorn-mesh json as they are")
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
