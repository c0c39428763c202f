"""The add-on's reading of `vorn-mesh json`, without Blender (tools.py needs none).

  python3 tests/blender/reader_test.py VORN_MESH FIXTURES

FIXTURES is the directory vorn_mesh_fixtures wrote, or that program itself. The add-on empties the
lists it does not use before it parses the document; for every fixture, and for
shape files whose names hold the very keys and brackets it looks for, what it
reads equals the whole document parsed with those lists emptied. A document of
another version, one that is no JSON, and a refusal of vorn-mesh are reported
as the add-on reports them.
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "blender", "vorn_io"))
import tools  # noqa: E402

VORN_MESH, FIXTURES = (os.path.abspath(a) for a in sys.argv[1:3])
VORN = os.path.join(os.path.dirname(VORN_MESH), "vorn")
# Names a shape file can have that hold what the add-on cuts out of the document.
NAMES = ['tricky"edges":[[1,2]],"faces":[[3]].sh', 'x\\"vertices\\":[[1,2,3]].sh', "plain.sh"]
failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append(what)
        print(f"  FAIL {what} {detail}")


def emptied(document, names):
    for block in document["blocks"]:
        for name in names:
            block[name] = []
    return document


def reads_alike(shape):
    out = subprocess.run([VORN_MESH, "json", shape], capture_output=True, check=True).stdout
    whole = json.loads(out)
    with_lists = tools.read_blocks(VORN_MESH, shape)
    check(f"{os.path.basename(shape)}: the blocks with their lists",
          with_lists.blocks == emptied(json.loads(out), ["edges"])["blocks"]
          and with_lists.fingerprint == whole["shape"]["fingerprint"] and with_lists.notices == whole["notices"])
    bare = tools.read_blocks(VORN_MESH, shape, lists=False)
    check(f"{os.path.basename(shape)}: the blocks without lists",
          bare.blocks == emptied(json.loads(out), ["vertices", "faces", "edges"])["blocks"])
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
        subprocess.run([VORN, "e", shape], capture_output=True, check=True, cwd=directory)
        reads_alike(shape)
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
    refused(fake(scratch, 1, "ship.sh: open error"), "ship.sh: ship.sh: open error")
finally:
    shutil.rmtree(scratch, ignore_errors=True)

if failures:
    sys.exit(f"{len(failures)} checks failed")
print("the add-on reads the documents of vorn-mesh json as they are")
