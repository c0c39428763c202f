"""The add-on's work-file reader against vorn-mesh's, on a table of work directories.

  python3 tests/blender/workfiles_test.py VORN_MESH FIXTURES

FIXTURES is the directory vorn_mesh_fixtures wrote, or that program itself.

Runs without Blender: workfiles.py needs none. For every case, `vorn-mesh obj`
and the add-on read the same work directory: both accept it or both refuse it
with the same message, print the same notices, and when they accept it the
add-on's OBJ text (the vertices and the FAC lists as f/l/p elements) equals
vorn-mesh's line for line after the first comment, but for the lines from a
loose vertex to itself that only vorn-mesh writes. The fixtures' real
extractions are compared the same way.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The add-on's reader needs no Blender: taken from its folder as a module of its own.
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "blender", "vorn_io"))
import workfiles  # noqa: E402

VORN_MESH, FIXTURES = sys.argv[1:3]
VORN = os.path.join(os.path.dirname(VORN_MESH), "vorn")

VEX = "VEX_s.sh_2_0_3_23_.TXT"
VEX1 = "VEX_s.sh_2_1_1_100_.TXT"
GOOD = {VEX: b"1,2,3\n4,5,6\n7,8,9\n", "FAC" + VEX[3:]: b"0,1,2\n", "EDG" + VEX[3:]: b"",
        VEX1: b"-1,-2,-3\n", "FAC" + VEX1[3:]: b"0\n", "EDG" + VEX1[3:]: b""}

# (what, files to change (None: remove))
CASES = [
    ("plain", {}),
    ("CR LF and a byte order mark", {VEX: b"\xef\xbb\xbf1,2,3\r\n4,5,6\r\n7,8,9\r\n"}),
    ("no line end at the end", {VEX: b"1,2,3\n4,5,6\n7,8,9"}),
    ("blanks, signs, runs of commas, a fourth field", {VEX: b" 1 ,+2,,3\n-0,5,,,6\n7,8,9,10\n"}),
    ("lines after the last vertex", {VEX: b"1,2,3\n4,5,6\n7,8,9\nx\n"}),
    ("blank lines after the last vertex", {VEX: b"1,2,3\n4,5,6\n7,8,9\n\n \n"}),
    ("too few lines", {VEX: b"1,2,3\n4,5,6\n"}),
    ("an empty line inside", {VEX: b"1,2,3\n\n7,8,9\n"}),
    ("two fields", {VEX: b"1,2,3\n4,5\n7,8,9\n"}),
    ("letters", {VEX: b"1,2,3\na,b,c\n7,8,9\n"}),
    ("a sign after a plus", {VEX: b"1,2,3\n+-4,5,6\n7,8,9\n"}),
    ("beyond 32 bits", {VEX: b"1,2,3\n4,2147483648,6\n7,8,9\n"}),
    ("32 bits exactly", {VEX: b"1,2,3\n4,-2147483648,2147483647\n7,8,9\n"}),
    ("beyond 64 bits", {VEX: b"1,2,3\n4,99999999999999999999,6\n7,8,9\n"}),
    ("a NUL byte", {VEX: b"1,2,3\n4,5,6\n7,8,\x009\n"}),
    ("FAC: lists of every length, blank lines, outside vertices",
     {"FAC" + VEX[3:]: b"0,1,2\n\n2,1\n1\n0,0,1\n0,5,1\n-1,0,1\n0,1,2,0,1,2,0,1,2,0,1\n"}),
    ("FAC: not a number", {"FAC" + VEX[3:]: b"0,1,x\n"}),
    ("FAC: missing", {"FAC" + VEX[3:]: None}),
    ("another extraction's VEX file", {"VEX_s.sh_3_2_1_400_.TXT": b"1,2,3\n"}),
    ("a second VEX file of block 1", {"VEX_s.sh_2_1_1_200_.TXT": b"1,2,3\n"}),
    ("block 1 missing", {VEX1: None}),
    ("a block number beyond the count", {VEX1: None, "VEX_s.sh_2_2_1_100_.TXT": b"1,2,3\n"}),
    ("names that are no VEX file of this shape",
     {"VEX_t.sh_2_0_3_23_.TXT": b"x\n", "VEX_s.sh_2_0_3_23.TXT": b"x\n", "VEX_s.sh_2_0_x_23_.TXT": b"x\n",
      "notes.txt": b"x\n"}),
    ("no block at all", {VEX: None, VEX1: None}),
]


def compare(shape):
    """The verdicts of vorn-mesh obj and of the add-on's reader on one work directory."""
    done = subprocess.run([VORN_MESH, "obj", shape], capture_output=True)
    cxx = done.stdout.decode().splitlines()
    try:
        work = workfiles.read_work_set(shape)
    except workfiles.WorkError as e:
        assert done.returncode == 1, f"only the add-on refused: {e}"
        assert cxx == [str(e)], (cxx, str(e))
        return "refused"
    assert done.returncode == 0, f"only vorn-mesh refused: {cxx}"
    notes = [n for b in work.blocks for n in b.notes]
    assert [l for l in cxx if "ignored" in l] == notes, (cxx, notes)
    with open(shape + ".obj", "rb") as f:
        expected = f.read().split(workfiles.LINE_END)
    mine = workfiles.obj_text(work, os.path.basename(shape), {b.number: b.vertices for b in work.blocks})
    mine = mine.split(workfiles.LINE_END)
    # The first line names the shape file in the same words, each program's own
    # name before them; a control character in the name stays on the line.
    of = b" the vertex blocks of "
    assert mine[0].split(of, 1)[1] == expected[0].split(of, 1)[1], (mine[0], expected[0])
    mine, expected = mine[1:], expected[1:]
    # vorn-mesh obj adds "l k k" for each vertex that no list of two or more
    # vertices names, so importers keep it; the add-on's OBJ goes to vex only,
    # which takes it without them.
    named = {t for line in mine if line[:2] in (b"f ", b"l ") and len(line.split()) > 2 for t in line.split()[1:]}
    expected = [line for line in expected
                if not (line.startswith(b"l ") and len(line.split()) == 3 and line.split()[1] == line.split()[2]
                        and line.split()[1] not in named)]
    assert mine == expected, (mine, expected)
    os.remove(shape + ".obj")
    return "accepted"


def report(what, shape):
    try:
        print(f"  ok   {what}: {compare(shape)}")
        return True
    except AssertionError as e:
        print(f"  FAIL {what}: {e}")
        return False


def main():
    global FIXTURES
    scratch = tempfile.mkdtemp()
    failed = checked = 0
    try:
        if not os.path.isdir(FIXTURES):
            subprocess.run([FIXTURES, os.path.join(scratch, "fx")], check=True)
            FIXTURES = os.path.join(scratch, "fx")
        for what, change in CASES:
            shape = os.path.join(scratch, what.replace(" ", "-").replace(":", "").replace(",", ""), "s.sh")
            work = workfiles.work_dir(shape)
            os.makedirs(work)
            files = dict(GOOD)
            files.update(change)
            for name, data in files.items():
                if data is not None:
                    with open(os.path.join(work, name), "wb") as f:
                        f.write(data)
            checked += 1
            failed += not report(what, shape)
        for name in sorted(os.listdir(FIXTURES)):
            shape = os.path.join(scratch, "fixture", name)
            os.makedirs(os.path.dirname(shape), exist_ok=True)
            shutil.copyfile(os.path.join(FIXTURES, name), shape)
            subprocess.run([VORN, "e", shape], stdout=subprocess.DEVNULL, check=True)
            checked += 1
            failed += not report(f"the fixture {name}", shape)
        # A file name with a line end and an escape character in it.
        shape = os.path.join(scratch, "odd-name", "a\nb\x1b.sh")
        os.makedirs(os.path.dirname(shape))
        shutil.copyfile(os.path.join(FIXTURES, sorted(os.listdir(FIXTURES))[0]), shape)
        subprocess.run([VORN, "e", shape], stdout=subprocess.DEVNULL, check=True)
        checked += 1
        failed += not report("a name with control characters", shape)
    finally:
        shutil.rmtree(scratch)
    print(f"{checked - failed} work directories read alike, {failed} not")
    sys.exit(1 if failed else 0)


main()
