"""The Blender add-on against real Blender, headless, installed from its zip.

  blender -b --factory-startup --python-exit-code 1 --python tests/blender/addon_test.py -- \
      ZIP TOOL_DIR FIXTURE_DIR SCRATCH_DIR [extension]

ZIP is the built vorn_io.zip, TOOL_DIR holds vorn and vorn-mesh, FIXTURE_DIR the
shape files that vorn_mesh_fixtures writes (house.sh, grid.sh, blocks.sh) and
SCRATCH_DIR an empty directory for the cases. With "extension" the zip was
installed beforehand as an extension (Blender 4.2 and later) and is only enabled.
Every case works on a fresh copy.

Every export ends in one of two ways: exact, the shape file holds what the
viewport shows, every vertex on its VEX line, and no other byte changed; or
refused, with every file as it was.
"""
import math
import os
import shutil
import struct
import subprocess
import sys

import bpy
from bpy_extras.io_utils import axis_conversion
from mathutils import Matrix, Vector

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import support  # noqa: E402

ARGS = support.script_args()
ZIP, TOOLS, FIXTURES, SCRATCH = ARGS[:4]
AS_EXTENSION = ARGS[4:] == ["extension"]
SAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "samples",
                      "house.sh")
VORN = os.path.join(TOOLS, "vorn")
# A move of one vertex, in shape-file axes, that changes both bytes of every coordinate.
MOVE = (257, 514, -771)
NOTHING_WRITTEN = "; nothing written"


def to_blender(x, y, z):
    """The default mapping: shape files are Y-up; forward -Z, up Y lands on Blender's Y and Z."""
    return (x, -z, y)


def fixture(name, case):
    """A fresh copy of a fixture (house.sh: the shipped sample) in a directory of its own."""
    source = SAMPLE if name == "house.sh" else os.path.join(FIXTURES, name)
    return support.fresh_copy(source, os.path.join(SCRATCH, case))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def import_shape(shape, **options):
    support.clear_scene()
    assert bpy.ops.import_scene.vorn_shape(filepath=shape, **options) == {'FINISHED'}
    return {o["vorn_block"]: o for o in bpy.data.collections[os.path.basename(shape)].objects}


def export_shape(**options):
    assert bpy.ops.export_scene.vorn_shape(**options) == {'FINISHED'}


def export_report(shape):
    """The export's report lines (level, text), through the add-on's own function."""
    return support.addon_module("export_shape").export_shape(bpy.context, shape, TOOLS, True)


def refused(fragment, **options):
    try:
        bpy.ops.export_scene.vorn_shape(**options)
    except RuntimeError as e:
        assert fragment in str(e), f"{fragment!r} not in the report {str(e)!r}"
        assert "/vorn-" not in str(e) and "edits.json" not in str(e), f"a temporary path in {str(e)!r}"
        return
    raise AssertionError(f"the export was not refused ({fragment})")


def import_refused(shape, fragment):
    try:
        bpy.ops.import_scene.vorn_shape(filepath=shape)
    except RuntimeError as e:
        assert fragment in str(e), f"{fragment!r} not in the report {str(e)!r}"
        return
    raise AssertionError(f"{shape} was imported ({fragment})")


def edit(obj, action, select_all=True):
    """Runs action() with obj alone in edit mode, all of its vertices selected (or its
    selection as it is)."""
    for other in bpy.context.view_layer.objects:
        other.select_set(False)
    obj.select_set(True)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode='EDIT')
    if select_all:
        bpy.ops.mesh.select_all(action='SELECT')
    action()
    bpy.ops.object.mode_set(mode='OBJECT')


def select_only(obj, indices):
    """Selects exactly these vertices (object mode); edit mode then starts with them."""
    for v in obj.data.vertices:
        v.select = v.index in indices
    for e in obj.data.edges:
        e.select = False
    for p in obj.data.polygons:
        p.select = False


def index_of(obj, line):
    """The mesh index of the vertex on VEX line `line`."""
    return [d.value for d in obj.data.attributes["vex_line"].data].index(line)


def viewport(obj):
    """VEX line -> the vertex where the viewport shows it (evaluated: shape keys,
    modifiers, object transform), in shape-file axes, rounded halves away from zero;
    worked out here in double precision, apart from the add-on's arithmetic."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        turn = axis_conversion(from_forward=obj["vorn_axis_forward"], from_up=obj["vorn_axis_up"])
        scale = float(obj["vorn_scale"])
        world = [[float(evaluated.matrix_world[r][c]) for c in range(4)] for r in range(3)]
        lines = [d.value for d in mesh.attributes["vex_line"].data]
        shown = {}
        for v, line in zip(mesh.vertices, lines):
            co = [float(c) for c in v.co]
            w = [world[r][0] * co[0] + world[r][1] * co[1] + world[r][2] * co[2] + world[r][3] for r in range(3)]
            # The axis turn is a rotation: its inverse is its transpose.
            p = [sum(turn[r][c] * w[r] for r in range(3)) / scale for c in range(3)]
            for a in p:
                assert abs(abs(a) % 1 - 0.5) > 1e-3, f"{obj.name} VEX line {line}: {a} too near a half to test"
            shown[line] = tuple(int(math.copysign(math.floor(abs(a) + 0.5), a)) for a in p)
    finally:
        evaluated.to_mesh_clear()
    return shown


def expected(before, objects, blocks):
    """The shape file as the objects show it: every vertex byte that an object shows
    otherwise than the file has it takes that object's value."""
    want = bytearray(before)
    for j, obj in objects.items():
        shown, start, n = viewport(obj), blocks[j]["start"], len(blocks[j]["vertices"])
        assert sorted(shown) == list(range(1, n + 1)), (obj.name, sorted(shown))
        for line, v in shown.items():
            at = start + 6 * (line - 1)
            for i, byte in enumerate(struct.pack("<3h", *v)):
                if byte != before[at + i]:
                    assert want[at + i] in (before[at + i], byte), f"two objects set byte {at + i} apart"
                    want[at + i] = byte
    return bytes(want)


def assert_exact(shape, before, objects, blocks):
    """The shape file holds exactly what the viewport shows, and the VEX file of every
    block object holds its vertices."""
    want, got = expected(before, objects, blocks), read(shape)
    assert got == want, f"bytes {support.changed_bytes(want, got)[:12]} differ from what the viewport shows"
    work, fresh = support.work_blocks(shape), extracted(shape)
    for j, obj in objects.items():
        shown = viewport(obj)
        assert work[j]["vertices"] == [shown[line] for line in range(1, len(shown) + 1)], f"{obj.name}'s VEX file"
        assert fresh[j]["vertices"] == work[j]["vertices"], f"a fresh extraction of {obj.name}'s block"


def extracted(shape):
    """The blocks that a fresh vorn e finds in a copy of the shape file."""
    copy = support.fresh_copy(shape, os.path.join(SCRATCH, "fresh"))
    subprocess.run([VORN, "e", copy], check=True, capture_output=True)
    return support.work_blocks(copy)


def check_import(shape):
    """Objects, vertices, coordinates, VEX lines, faces and properties equal the work files;
    the console text of vorn e, asked for, is in its text block."""
    objects = import_shape(shape, console='TEXT')
    blocks = support.work_blocks(shape)
    assert sorted(objects) == sorted(blocks), (sorted(objects), sorted(blocks))
    for j, b in blocks.items():
        obj, n = objects[j], len(b["vertices"])
        mesh = obj.data
        assert obj.name == f"block_{j}" and obj.type == 'MESH', obj.name
        stored = bpy.path.abspath(obj["vorn_shape"]) if bpy.data.filepath else obj["vorn_shape"]
        assert (os.path.normpath(stored), obj["vorn_shape_abs"]) == (shape, shape), dict(obj.items())
        assert (obj["vorn_block"], obj["vorn_vex"]) == (j, b["vex"]), dict(obj.items())
        assert len(mesh.vertices) == n, (j, len(mesh.vertices), n)
        assert [tuple(v.co) for v in mesh.vertices] == [to_blender(*v) for v in b["vertices"]], j
        assert [d.value for d in mesh.attributes["vex_line"].data] == list(range(1, n + 1)), j
        inside = [f for f in b["faces"] if all(0 <= i < n for i in f)]
        polygons = [f for f in inside if len(f) >= 3 and len(set(f)) == len(f)]
        assert [list(p.vertices) for p in mesh.polygons] == polygons, j
        assert not any(p.use_smooth for p in mesh.polygons), f"block {j}: polygons shaded smooth"
        pairs = set()
        for f in inside:
            for a, c in zip(f, f[1:] + f[:1]) if len(f) >= 3 else zip(f[:1], f[1:]):
                if a != c:
                    pairs.add((min(a, c), max(a, c)))
        assert {tuple(sorted(e.vertices)) for e in mesh.edges} == pairs, j
    console = subprocess.run([VORN, "e", shape], capture_output=True, check=True).stdout.decode()
    assert bpy.data.texts[f"vorn e {os.path.basename(shape)}"].as_string().rstrip("\n") == console.rstrip("\n")
    return objects, blocks


def case_import_sample():
    shape = fixture("house.sh", "import-sample")
    objects, blocks = check_import(shape)
    # Upright: the roof's ridge (block 1, VEX line 5, 0,260,0) is the highest point.
    top = max(((v.co.z, j, v.index) for j, o in objects.items() for v in o.data.vertices))
    assert top == (260.0, 1, 4), top
    # By default the console text is not kept.
    import_shape(shape)
    assert not bpy.data.texts, "the console text went to a text block unasked"


def case_import_blocks():
    objects, blocks = check_import(fixture("blocks.sh", "import-blocks"))
    assert len(objects) == 12 and len(blocks[2]["vertices"]) == 0


def move_and_check(name, j, k, **export_options):
    """Moves vertex k of block j by MOVE, exports: exactly its six bytes change."""
    shape = fixture(name, f"move-{name}")
    before = read(shape)
    objects = import_shape(shape)
    start = support.work_blocks(shape)[j]["start"]
    objects[j].data.vertices[k].co += Vector(to_blender(*MOVE))
    export_shape(**export_options)
    after = read(shape)
    position = start + 6 * k
    assert support.changed_bytes(before, after) == list(range(position, position + 6))
    old = support.read_vertex(before, start, k)
    assert support.read_vertex(after, start, k) == tuple(o + m for o, m in zip(old, MOVE))
    return shape, before


def case_move_one_vertex_sample():
    # No file named: the target is the shape file the objects came from.
    move_and_check("house.sh", 1, 4)


def case_move_one_vertex_blocks():
    move_and_check("blocks.sh", 9, 7, filepath=os.path.join(SCRATCH, "move-blocks.sh", "blocks.sh"))


def case_ridge_up():
    # The README's edit loop in Blender: the ridge 40 up, exported with the defaults.
    shape = fixture("house.sh", "ridge")
    before = read(shape)
    objects = import_shape(shape)
    select_only(objects[1], {4})
    edit(objects[1], lambda: bpy.ops.transform.translate(value=(0, 0, 40)), select_all=False)
    export_shape()
    assert support.changed_bytes(before, read(shape)) == [241]  # cmp -l: 242 4 54
    assert read(shape)[241] == 0o54


def case_export_twice():
    # The fingerprints the import kept are renewed by each export.
    shape = fixture("house.sh", "twice")
    before = read(shape)
    objects = import_shape(shape)
    blocks = support.work_blocks(shape)
    for step in range(3):
        objects[step % 2].data.vertices[step].co.x += 7
        export_shape()
        assert_exact(shape, before, objects, blocks)


def case_sorted_vertices():
    shape = fixture("house.sh", "sorted")
    before = read(shape)
    objects = import_shape(shape)
    objects[1].data.vertices[4].co += Vector(to_blender(*MOVE))
    for j, obj in objects.items():
        edit(obj, lambda: bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=7 + j))
    for obj in objects.values():
        lines = [d.value for d in obj.data.attributes["vex_line"].data]
        assert lines != sorted(lines), "the sort kept the order"
    export_shape(filepath=shape)
    start = support.work_blocks(shape)[1]["start"]
    position = start + 6 * 4
    assert support.changed_bytes(before, read(shape)) == list(range(position, position + 6))


def case_sorted_in_edit_mode_changes_nothing():
    shape = fixture("blocks.sh", "sorted-edit")
    objects = import_shape(shape)
    snapshot = support.snapshot(os.path.dirname(shape))
    edit(objects[11], lambda: None)
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.ops.mesh.select_all(action='SELECT')
    bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=3)
    export_shape(filepath=shape)  # still in edit mode
    bpy.ops.object.mode_set(mode='OBJECT')
    lines = [d.value for d in objects[11].data.attributes["vex_line"].data]
    assert lines != sorted(lines)
    assert support.snapshot(os.path.dirname(shape)) == snapshot


def case_vex_files_only():
    shape = fixture("house.sh", "vex-only")
    before = read(shape)
    objects = import_shape(shape)
    objects[1].data.vertices[4].co += Vector((0, 0, 40))
    export_shape(filepath=shape, write_shape=False)
    assert read(shape) == before
    vex = os.path.join(os.path.dirname(shape), "tmp_house.sh", "VEX_house.sh_2_1_5_215_.TXT")
    assert read(vex).split(b"\n")[4] == b"0,300,0", read(vex)
    subprocess.run([VORN, "b", shape], check=True, capture_output=True)
    assert support.changed_bytes(before, read(shape)) == [241]


def case_axes_scale_and_object_transform():
    shape = fixture("house.sh", "axes")
    before = read(shape)
    objects = import_shape(shape, axis_forward='X', axis_up='Y', global_scale=0.01)
    top = max(((v.co.z, j, v.index) for j, o in objects.items() for v in o.data.vertices))
    assert top[1:] == (1, 4) and abs(top[0] - 2.6) < 1e-6, top
    objects[1].data.vertices[4].co += Vector((0, 0, 0.4))  # the ridge 40 units up
    objects[1].location.x += 0.5  # the whole roof 50 units along one file axis
    export_shape(filepath=shape)
    after = read(shape)
    start = support.work_blocks(shape)[1]["start"]
    shifts = set()
    for k in range(5):
        (x0, y0, z0), (x1, y1, z1) = support.read_vertex(before, start, k), support.read_vertex(after, start, k)
        assert x1 == x0 and y1 == y0 + (40 if k == 4 else 0), (k, (x0, y0, z0), (x1, y1, z1))
        shifts.add(z1 - z0)
    assert shifts in ({50}, {-50}), shifts
    assert support.changed_bytes(before[:start], after[:start]) == []


# Object transforms the export takes as the viewport shows them (once refused as
# "rotated" or as changed faces).
TRANSFORMS = [
    ("scale 2", lambda o: setattr(o, "scale", (2, 2, 2))),
    ("a quarter turn about the origin", lambda o: setattr(o, "rotation_euler", (0, 0, math.pi / 2))),
    ("moved and turned", lambda o: (setattr(o, "location", (3, -40, 11)),
                                    setattr(o, "rotation_euler", (0.3, 0.2, 0.7)))),
]


def case_object_transforms():
    for what, change in TRANSFORMS:
        shape = fixture("house.sh", "transform")
        before = read(shape)
        objects = import_shape(shape)
        blocks = support.work_blocks(shape)
        change(objects[1])
        try:
            export_shape()
            assert_exact(shape, before, objects, blocks)
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
        assert read(shape) != before, what


def _turn_about_centre(obj, angle):
    mesh = obj.data
    centre = sum((v.co for v in mesh.vertices), Vector()) / len(mesh.vertices)
    mesh.transform(Matrix.Translation(centre) @ Matrix.Rotation(angle, 4, 'Z') @ Matrix.Translation(-centre))
    mesh.update()


def case_turned_polygon():
    # Block 6: one free-standing octagon, turned by 45 degrees about its centre, so that
    # each corner lands near its neighbour's place; with one corner pulled as well.
    for pull in (None, 3):
        shape = fixture("blocks.sh", "turned")
        before = read(shape)
        objects = import_shape(shape)
        blocks = support.work_blocks(shape)
        _turn_about_centre(objects[6], math.radians(45))
        if pull is not None:
            objects[6].data.vertices[index_of(objects[6], pull)].co += Vector((13, 0, 0))
        export_shape()
        assert_exact(shape, before, objects, blocks)
        shown = viewport(objects[6])
        assert [shown[line] for line in range(1, 9)] != blocks[6]["vertices"], "nothing turned"


def case_swapped_edge():
    # Block 3's lone edge (VEX lines 4 and 5) with its two ends swapped.
    shape = fixture("blocks.sh", "swapped")
    before = read(shape)
    objects = import_shape(shape)
    blocks = support.work_blocks(shape)
    mesh = objects[3].data
    a, b = mesh.vertices[index_of(objects[3], 4)], mesh.vertices[index_of(objects[3], 5)]
    a.co, b.co = b.co.copy(), a.co.copy()
    export_shape()
    assert_exact(shape, before, objects, blocks)
    start = blocks[3]["start"]
    assert read(shape)[start + 18:start + 30] == before[start + 24:start + 30] + before[start + 18:start + 24]


def case_shape_key():
    # The viewport shows the key's shape, mixed in by its value, not the basis.
    for value in (1.0, 0.5):
        shape = fixture("house.sh", "shape-key")
        before = read(shape)
        objects = import_shape(shape)
        blocks = support.work_blocks(shape)
        roof = objects[1]
        roof.shape_key_add(name="Basis")
        key = roof.shape_key_add(name="Raised", from_mix=False)
        key.data[4].co.z += 40
        key.data[0].co.x -= 30
        key.value = value
        export_shape()
        assert_exact(shape, before, objects, blocks)
        assert support.read_vertex(read(shape), blocks[1]["start"], 4)[1] == 260 + int(40 * value)


def case_overlapping_blocks():
    # Block 1's one vertex is block 0's VEX line 4: an edit to it in either object lands,
    # and stays through the next export.
    for j, line in ((0, 4), (1, 1)):
        directory = os.path.join(SCRATCH, "lap")
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        shape = os.path.join(directory, "lap.sh")
        write(shape, support.lap_shape())
        before = read(shape)
        objects = import_shape(shape)
        blocks = support.work_blocks(shape)
        assert sorted(objects) == [0, 1] and blocks[1]["start"] == blocks[0]["start"] + 18, blocks
        objects[j].data.vertices[index_of(objects[j], line)].co += Vector(to_blender(5, -6, 7))
        export_shape()
        assert read(shape)[29:35] == struct.pack("<3h", 105, 194, 307), f"the edit in block_{j} did not land"
        # The other object follows: it shows the shared vertex where the file now has it.
        assert viewport(objects[1 - j])[1 if j == 0 else 4] == (105, 194, 307)
        assert_exact(shape, before, objects, blocks)
        export_shape()
        assert read(shape)[29:35] == struct.pack("<3h", 105, 194, 307), f"a second export undid block_{j}'s edit"
    # The shared vertex moved apart in the two objects: refused.
    objects[0].data.vertices[index_of(objects[0], 4)].co.x += 1
    objects[1].data.vertices[index_of(objects[1], 1)].co.x += 2
    snapshot = support.snapshot(directory)
    refused("block_0 VEX line 4 and block_1 VEX line 1 set byte 29 to different values" + NOTHING_WRITTEN)
    assert support.snapshot(directory) == snapshot


def _edit_vex_file(shape):
    vex = os.path.join(os.path.dirname(shape), "tmp_house.sh", "VEX_house.sh_2_1_5_215_.TXT")
    lines = read(vex).split(b"\n")
    lines[4] = b"0,280,0"
    write(vex, b"\n".join(lines))


def _rebuilt(shape):
    _edit_vex_file(shape)
    subprocess.run([VORN, "b", shape], check=True, capture_output=True)


def _replaced(shape):
    shutil.copyfile(os.path.join(FIXTURES, "blocks.sh"), shape)


def _replaced_and_extracted(shape):
    _replaced(shape)
    subprocess.run([VORN, "e", shape], check=True, capture_output=True)


CHANGED_SINCE_IMPORT = [
    ("a VEX file edited", _edit_vex_file,
     "block_1: its VEX file VEX_house.sh_2_1_5_215_.TXT changed since the import: import house.sh again"
     + NOTHING_WRITTEN),
    ("a hand edit rebuilt into the shape file", _rebuilt,
     "house.sh changed since the import: import it again" + NOTHING_WRITTEN),
    ("another model under the same name", _replaced,
     "house.sh changed since the import: import it again" + NOTHING_WRITTEN),
    ("another model, extracted", _replaced_and_extracted,
     "house.sh changed since the import: import it again" + NOTHING_WRITTEN),
]


def case_files_changed_since_the_import():
    for what, change, message in CHANGED_SINCE_IMPORT:
        shape = fixture("house.sh", "changed")
        objects = import_shape(shape)
        objects[1].data.vertices[4].co.z += 40
        change(shape)
        snapshot = support.snapshot(os.path.dirname(shape))
        try:
            refused(message)
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
        assert support.snapshot(os.path.dirname(shape)) == snapshot, f"{what}: a file was written"


def case_pending_edit_kept_at_the_import():
    # A hand edit never written back, then the shape file imported again: vorn e keeps
    # the edited VEX file aside, and the import's report says where.
    shape = fixture("house.sh", "kept")
    import_shape(shape)
    _edit_vex_file(shape)
    folder = os.path.dirname(shape)
    vex = os.path.join(folder, "tmp_house.sh", "VEX_house.sh_2_1_5_215_.TXT")
    edited = read(vex)
    lines = support.addon_module("import_shape").import_shape(bpy.context, shape, TOOLS, '-Z', 'Y', 1.0, 'TEXT')
    kept_dir = os.path.join(folder, "tmp_house.sh.kept")
    kept = os.listdir(kept_dir)
    assert len(kept) == 1, kept
    notice = ('WARNING', f"kept {vex} as {os.path.join(kept_dir, kept[0])}: it held edits that vorn b had not written")
    assert notice in lines, lines
    assert read(os.path.join(kept_dir, kept[0])) == edited
    assert read(vex) != edited
    # Imported once more, nothing is pending: no notice, nothing more kept.
    lines = support.addon_module("import_shape").import_shape(bpy.context, shape, TOOLS, '-Z', 'Y', 1.0, 'TEXT')
    assert not [l for l in lines if l[1].startswith("kept ")], lines
    assert os.listdir(kept_dir) == kept


def case_imported_by_an_older_add_on():
    # Objects that an add-on of the 64-bit fingerprints imported (and a .blend saved then)
    # are refused with a word to import again; nothing is written.
    for prop in ("vorn_shape_fingerprint", "vorn_vex_fingerprint"):
        shape = fixture("house.sh", "older")
        objects = import_shape(shape)
        objects[1].data.vertices[4].co.z += 40
        for obj in objects.values():
            obj[prop] = obj[prop].split(":")[0] + ":cbf29ce484222325"
        snapshot = support.snapshot(os.path.dirname(shape))
        refused("was imported by an older version of the add-on, whose fingerprints this one cannot check: "
                "import house.sh again" + NOTHING_WRITTEN)
        assert support.snapshot(os.path.dirname(shape)) == snapshot, f"{prop}: a file was written"


def case_copied_folder():
    # Saved beside its shape file, the project folder copied: the copy's .blend exports
    # into the copy's shape file. Imported before the first save, too.
    for save_first in (True, False):
        v1, v2 = os.path.join(SCRATCH, "project-v1"), os.path.join(SCRATCH, "project-v2")
        for d in (v1, v2):
            shutil.rmtree(d, ignore_errors=True)
        shape = support.fresh_copy(SAMPLE, v1)
        support.clear_scene()
        if save_first:
            bpy.ops.wm.save_as_mainfile(filepath=os.path.join(v1, "scene.blend"))
        import_shape(shape)
        bpy.ops.wm.save_as_mainfile(filepath=os.path.join(v1, "scene.blend"))
        assert bpy.data.objects["block_1"]["vorn_shape"] == "//house.sh", bpy.data.objects["block_1"]["vorn_shape"]
        shutil.copytree(v1, v2)
        original = support.snapshot(v1)
        bpy.ops.wm.open_mainfile(filepath=os.path.join(v2, "scene.blend"))
        objects = {o["vorn_block"]: o for o in bpy.data.objects if "vorn_block" in o}
        before = read(os.path.join(v2, "house.sh"))
        blocks = support.work_blocks(os.path.join(v2, "house.sh"))
        objects[1].data.vertices[4].co.z += 40
        export_shape()
        assert_exact(os.path.join(v2, "house.sh"), before, objects, blocks)
        assert read(os.path.join(v2, "house.sh")) != before
        assert support.snapshot(v1) == original, "the original folder was written"
    # The .blend alone moved away from its shape file: refused, naming both paths.
    elsewhere = os.path.join(SCRATCH, "elsewhere")
    shutil.rmtree(elsewhere, ignore_errors=True)
    os.makedirs(elsewhere)
    bpy.ops.wm.save_as_mainfile(filepath=os.path.join(elsewhere, "scene.blend"))
    shutil.copyfile(os.path.join(elsewhere, "scene.blend"), os.path.join(SCRATCH, "lonely.blend"))
    bpy.ops.wm.open_mainfile(filepath=os.path.join(SCRATCH, "lonely.blend"))
    snapshot = support.snapshot(v2)
    refused(f"block_0: its path //../project-v2/house.sh names "
            f"{os.path.join(os.path.dirname(SCRATCH), 'project-v2', 'house.sh')} from this .blend, which is no file; "
            f"it was imported from {os.path.join(v2, 'house.sh')}: open the .blend in its project folder, "
            "or import the shape file again" + NOTHING_WRITTEN)
    assert support.snapshot(v2) == snapshot


def _flip(obj):
    edit(obj, lambda: bpy.ops.mesh.flip_normals())


def _triangulate(obj):
    edit(obj, lambda: bpy.ops.mesh.quads_convert_to_tris())


def _dissolve(obj):
    # The edge between the cube's first two side faces: two quads become one polygon.
    mesh = obj.data
    ends = {index_of(obj, 1), index_of(obj, 2)}
    for v in mesh.vertices:
        v.select = v.index in ends
    for e in mesh.edges:
        e.select = set(e.vertices) == ends
    for p in mesh.polygons:
        p.select = False
    edit(obj, lambda: bpy.ops.mesh.dissolve_edges(use_verts=False), select_all=False)


FACE_EDITS = [("flipped", _flip), ("triangulated", _triangulate), ("dissolved", _dissolve)]


def case_face_edits():
    for what, change in FACE_EDITS:
        shape = fixture("blocks.sh", "faces")
        before = read(shape)
        objects = import_shape(shape)
        blocks = support.work_blocks(shape)
        change(objects[0])
        objects[0].data.vertices[index_of(objects[0], 7)].co.z += 25
        try:
            report = export_report(shape)
            assert ('WARNING', "block_0: its faces were changed (flipped, triangulated or dissolved): faces are "
                    "not written back, the shape file keeps its polygons; the vertices are written") in report, report
            assert not [r for r in report if "faces were changed" in r[1] and not r[1].startswith("block_0")], report
            assert_exact(shape, before, objects, blocks)
            assert read(shape) != before
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
    # A move and a sort of the vertices change no face.
    shape = fixture("blocks.sh", "faces")
    objects = import_shape(shape)
    objects[0].data.vertices[0].co.z += 25
    edit(objects[0], lambda: bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}))
    report = export_report(shape)
    assert not [r for r in report if "faces were changed" in r[1]], report


def case_modifiers():
    shape = fixture("house.sh", "modifiers")
    before = read(shape)
    objects = import_shape(shape)
    blocks = support.work_blocks(shape)
    snapshot = support.snapshot(os.path.dirname(shape))
    subdivision = objects[0].modifiers.new("Subdivision", 'SUBSURF')
    refused("block_0: the modifier Subdivision changes the number of vertices (8 to 26): apply or remove it, "
            "or hide it in the viewport" + NOTHING_WRITTEN, filepath=shape)
    assert support.snapshot(os.path.dirname(shape)) == snapshot
    # Hidden in the viewport, or keeping the vertices: the export takes what is shown.
    subdivision.show_viewport = False
    objects[1].modifiers.new("Weld", 'WELD')
    export_shape(filepath=shape)
    assert support.snapshot(os.path.dirname(shape)) == snapshot
    displace = objects[1].modifiers.new("Displace", 'DISPLACE')
    displace.strength = 12.0
    export_shape(filepath=shape)
    assert_exact(shape, before, objects, blocks)
    assert read(shape) != before


def _delete_vertex(objects):
    select_only(objects[0], {2})
    edit(objects[0], lambda: bpy.ops.mesh.delete(type='VERT'), select_all=False)


def _merge(objects):
    objects[0].data.vertices[1].co = objects[0].data.vertices[0].co
    edit(objects[0], lambda: bpy.ops.mesh.remove_doubles(threshold=0.01))


def _duplicate(objects):
    select_only(objects[1], {4})
    edit(objects[1], lambda: bpy.ops.mesh.duplicate(), select_all=False)


def _add_plane(objects):
    edit(objects[1], lambda: bpy.ops.mesh.primitive_plane_add(size=50))


def _missing(objects):
    bpy.data.objects.remove(objects[1])


def _attribute_removed(objects):
    objects[0].data.attributes.remove(objects[0].data.attributes["vex_line"])


def _object_copied(objects):
    copy = objects[1].copy()
    copy.data = objects[1].data.copy()
    objects[1].users_collection[0].objects.link(copy)


def _out_of_range(objects):
    objects[1].data.vertices[4].co.z = 40000


def _no_position(objects):
    objects[0].data.vertices[3].co.x = float("nan")


def _out_of_range_sorted(objects):
    """VEX line 5's vertex out of range after the vertices were reordered: the message
    names its VEX line, not its place in the mesh."""
    edit(objects[1], lambda: bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=2))
    lines = [d.value for d in objects[1].data.attributes["vex_line"].data]
    assert lines.index(5) != 4, "the sort kept VEX line 5 in place"
    objects[1].data.vertices[lines.index(5)].co.z = -40000.4


def _no_position_sorted(objects):
    edit(objects[0], lambda: bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=4))
    lines = [d.value for d in objects[0].data.attributes["vex_line"].data]
    assert lines.index(2) != 1, "the sort kept VEX line 2 in place"
    objects[0].data.vertices[lines.index(2)].co.y = float("nan")


REFUSALS = [
    ("a deleted vertex", _delete_vertex,
     "block_0 has 7 vertices, block 0 (VEX_house.sh_2_0_8_23_.TXT) has 8: VEX line 3 has no vertex (deleted or merged)"),
    ("a merge", _merge, "block_0 has 7 vertices, block 0 (VEX_house.sh_2_0_8_23_.TXT) has 8: VEX line "),
    ("a duplicated vertex", _duplicate, "block_1 has 6 vertices, block 1 (VEX_house.sh_2_1_5_215_.TXT) has 5: "
                                        "VEX line 5 on more than one vertex"),
    ("an added plane", _add_plane, "block_1 has 9 vertices, block 1 (VEX_house.sh_2_1_5_215_.TXT) has 5: "
                                   "4 vertices without a VEX line (added)"),
    ("a missing object", _missing, "block 1 of house.sh has no object in the scene: block_1 was deleted or taken "
                                   "out of the scene" + NOTHING_WRITTEN),
    ("a copied object", _object_copied, "block 1 has 2 objects (block_1, block_1.001): delete the copies"),
    ("the attribute removed", _attribute_removed, "block_0 has no integer point attribute vex_line"),
    ("a coordinate out of range", _out_of_range,
     "block_1: the vertex of VEX line 5 has a coordinate of 40000 in the shape file's axes, outside -32768..32767"
     + NOTHING_WRITTEN),
    ("no position", _no_position, "block_0: the vertex of VEX line 4 has no finite position" + NOTHING_WRITTEN),
    ("a coordinate out of range after a sort", _out_of_range_sorted,
     "block_1: the vertex of VEX line 5 has a coordinate of -40000 in the shape file's axes, outside -32768..32767"
     + NOTHING_WRITTEN),
    ("no position after a sort", _no_position_sorted,
     "block_0: the vertex of VEX line 2 has no finite position" + NOTHING_WRITTEN),
]


def case_refusals():
    for what, spoil, fragment in REFUSALS:
        shape = fixture("house.sh", "refused")
        objects = import_shape(shape)
        snapshot = support.snapshot(os.path.dirname(shape))
        spoil(objects)
        try:
            refused(fragment, filepath=shape)
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
        assert support.snapshot(os.path.dirname(shape)) == snapshot, f"{what}: a file was written"


def case_import_failures():
    support.clear_scene()
    missing = os.path.join(SCRATCH, "none", "ghost.sh")
    os.makedirs(os.path.dirname(missing), exist_ok=True)
    import_refused(missing, f"vorn e {missing} failed (exit status 1): sh File, ({missing}) open error !")
    assert not bpy.data.collections and not [o for o in bpy.data.objects if "vorn_block" in o]
    # A VEX file of another extraction in the work directory no longer stops the import:
    # vorn e puts it aside, and the report says where.
    shape = fixture("house.sh", "stale")
    work = os.path.join(os.path.dirname(shape), "tmp_house.sh")
    os.makedirs(work)
    stale = os.path.join(work, "VEX_house.sh_3_2_1_400_.TXT")
    with open(stale, "wb") as f:
        f.write(b"1,2,3\n")
    lines = support.addon_module("import_shape").import_shape(bpy.context, shape, TOOLS, '-Z', 'Y', 1.0, 'TEXT')
    kept_dir = os.path.join(os.path.dirname(shape), "tmp_house.sh.kept")
    kept = os.listdir(kept_dir)
    assert len(kept) == 1 and read(os.path.join(kept_dir, kept[0])) == b"1,2,3\n", kept
    assert ('WARNING', f"kept {stale} as {os.path.join(kept_dir, kept[0])}: from an earlier extraction") in lines, lines
    assert len(bpy.data.collections["house.sh"].objects) == 2


def case_tool_lookup():
    shape = fixture("house.sh", "lookup")
    path, cwd = os.environ.get("PATH", ""), os.getcwd()
    folder = os.path.dirname(support.addon_module().__file__)
    beside = [os.path.join(folder, tool) for tool in ("vorn", "vorn-mesh")]
    try:
        support.set_tool_dir("")
        os.environ["PATH"] = "/nonexistent"
        import_refused(shape, "vorn not found")
        # A relative PATH entry is passed over: it would name the current folder.
        os.chdir(TOOLS)
        os.environ["PATH"] = "."
        import_refused(shape, "vorn not found")
        os.environ["PATH"] = "/nonexistent" + os.pathsep + TOOLS + os.pathsep + path
        import_shape(shape, console='CONSOLE')
        assert not bpy.data.texts, "the console text went to a text block"
        # The preference's folder before the PATH.
        decoy = os.path.join(SCRATCH, "decoy")
        os.makedirs(decoy, exist_ok=True)
        for tool in ("vorn", "vorn-mesh"):
            write(os.path.join(decoy, tool), b"#!/bin/sh\necho decoy $0\nexit 3\n")
            os.chmod(os.path.join(decoy, tool), 0o755)
        os.environ["PATH"] = TOOLS
        support.set_tool_dir(decoy)
        import_refused(shape, "(exit status 3): decoy")
        # Beside the add-on, first: before the preference and the PATH, and made
        # executable again when an install dropped the bit.
        for tool in beside:
            shutil.copyfile(os.path.join(TOOLS, os.path.basename(tool)), tool)
            os.chmod(tool, 0o644)
        import_shape(shape)
        export_shape()
        assert all(os.stat(tool).st_mode & 0o777 == 0o755 for tool in beside), [oct(os.stat(t).st_mode) for t in beside]
        tools = support.addon_module("tools")
        assert tools.find_tool("vorn-mesh", decoy) == beside[1]
        assert tools.tool_version(beside[1]) == subprocess.run([beside[1], "--version"], capture_output=True,
                                                               text=True).stdout.strip(), tools.tool_version(beside[1])
        assert tools.tool_version(os.path.join(decoy, "vorn-mesh")) == ""
    finally:
        os.chdir(cwd)
        os.environ["PATH"] = path
        support.set_tool_dir(TOOLS)
        for tool in beside:
            if os.path.exists(tool):
                os.remove(tool)


def case_largest_block():
    shape, _ = move_and_check("grid.sh", 0, 30000, filepath=os.path.join(SCRATCH, "move-grid.sh", "grid.sh"))
    objects = import_shape(shape, console='TEXT')
    assert len(objects[0].data.vertices) == 65535 and len(objects[0].data.polygons) == 254 * 256
    # The console text of vorn e (8 MB here) fills the text block up to 4 MiB.
    size = len(subprocess.run([VORN, "e", shape], capture_output=True, check=True).stdout)
    text = bpy.data.texts["vorn e grid.sh"].as_string()
    assert size > 4 << 20 and text.endswith(f"[{size - (4 << 20)} more bytes of console text not shown]\n"), size
    # Sorted randomly and exported: no byte changes.
    before = read(shape)
    edit(objects[0], lambda: bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=5))
    export_shape()
    assert read(shape) == before


# The workflows as a modder clicks them: operators called as the UI calls them
# ('EXEC_DEFAULT', with an undo step), undo and redo through the undo stack.


def ui(operator, **options):
    """An operator called as a click calls it: with its undo step."""
    return operator('EXEC_DEFAULT', True, **options)


def ui_import(shape, clear=True):
    """The shape file imported through the operator, into the scene as it is (or a cleared
    one); its objects by block number."""
    if clear:
        support.clear_scene()
        ui(bpy.ops.ed.undo_push, message="start")
    assert ui(bpy.ops.import_scene.vorn_shape, filepath=shape) == {'FINISHED'}
    return blocks_of(shape)


def blocks_of(shape):
    """Block number -> the scene's object of that block of shape, of its newest import
    (found anew: undo makes new objects)."""
    found = {}
    for obj in sorted(bpy.context.scene.objects, key=lambda o: o.get("vorn_import", "")):
        if obj.get("vorn_shape_abs") == shape:
            found[obj["vorn_block"]] = obj
    return found


def ui_export(write_shape=True, **options):
    # An operator's options are remembered from its last call, as the dialog shows them.
    assert ui(bpy.ops.export_scene.vorn_shape, write_shape=write_shape, **options) == {'FINISHED'}


def ui_refused(fragment, **options):
    try:
        ui(bpy.ops.export_scene.vorn_shape, **options)
    except RuntimeError as e:
        assert fragment in str(e), f"{fragment!r} not in the report {str(e)!r}"
        return
    raise AssertionError(f"the export was not refused ({fragment})")


def ui_move_object(obj, offset):
    for other in bpy.context.view_layer.objects:
        other.select_set(other == obj)
    bpy.context.view_layer.objects.active = obj
    assert ui(bpy.ops.transform.translate, value=offset) == {'FINISHED'}


def ui_move_vertex(obj, line, offset):
    """The vertex of VEX line `line` moved in Edit Mode, as G with a typed offset."""
    select_only(obj, {index_of(obj, line)})
    for other in bpy.context.view_layer.objects:
        other.select_set(other == obj)
    bpy.context.view_layer.objects.active = obj
    ui(bpy.ops.object.mode_set, mode='EDIT')
    assert ui(bpy.ops.transform.translate, value=offset) == {'FINISHED'}
    ui(bpy.ops.object.mode_set, mode='OBJECT')


def face_sides(blocks, j):
    """For each FAC list of three or more vertices of block j, whether its normal (by the
    right-hand rule in the shape file's axes) points away from the block's centre."""
    vertices = blocks[j]["vertices"]
    centre = [sum(v[i] for v in vertices) / len(vertices) for i in range(3)]
    sides = []
    for face in blocks[j]["faces"]:
        if len(face) < 3:
            continue
        p = [vertices[k] for k in face]
        n = [0.0, 0.0, 0.0]
        for a, b in zip(p, p[1:] + p[:1]):  # Newell's normal
            n[0] += (a[1] - b[1]) * (a[2] + b[2])
            n[1] += (a[2] - b[2]) * (a[0] + b[0])
            n[2] += (a[0] - b[0]) * (a[1] + b[1])
        mid = [sum(v[i] for v in p) / len(p) for i in range(3)]
        sides.append(sum(n[i] * (mid[i] - centre[i]) for i in range(3)) > 0)
    return sides


def _parent_mirrored(obj):
    parent = bpy.data.objects.new("Empty", None)
    bpy.context.scene.collection.objects.link(parent)
    parent.scale = (1, -1, 1)
    obj.parent = parent


MIRRORS = [
    ("x", lambda o: setattr(o, "scale", (-1, 1, 1)), "block_0 is mirrored (scale -1 on x)"),
    ("all axes", lambda o: setattr(o, "scale", (-1, -1, -1)), "block_0 is mirrored (scale -1 on x, y and z)"),
    ("three axes, with a delta scale",
     lambda o: setattr(o, "scale", (-2, 1, -3)) or setattr(o, "delta_scale", (1, -1, 1)),
     "block_0 is mirrored (scale -2 on x, -1 on y and -3 on z)"),
    ("a parent", _parent_mirrored, "block_0 is mirrored (its parent Empty: scale -1 on y)"),
]


def case_mirrors():
    for what, mirror, named in MIRRORS:
        try:
            shape = fixture("house.sh", "mirror")
            before = read(shape)
            objects = ui_import(shape)
            blocks = support.work_blocks(shape)
            mirror(objects[0])
            snapshot = support.snapshot(os.path.dirname(shape))
            ui_refused(named + ": the shape file's faces would face inward; apply a mirror that keeps the faces, "
                       "or export with 'Allow mirrored' on" + NOTHING_WRITTEN)
            assert support.snapshot(os.path.dirname(shape)) == snapshot, "a file was written"
            # Allowed: written as shown, with a warning (at each export that allows it); every
            # face of the block now faces the other way. The option is off again at the next export.
            ui_export(allow_mirrored=True)
            assert_exact(shape, before, objects, blocks)
            report = support.addon_module("export_shape").export_shape(bpy.context, shape, TOOLS, True, True)
            assert ('WARNING', named + ": written as shown, with 'Allow mirrored' on; the shape file keeps its "
                    "polygons, so their faces now face inward") in report, report
            assert not [r for r in report if "mirrored" in r[1] and not r[1].startswith("block_0 ")], report
            ui_refused(named)
            fresh = extracted(shape)
            assert face_sides(fresh, 0) == [not s for s in face_sides(blocks, 0)], "the faces did not turn"
            assert face_sides(fresh, 1) == face_sides(blocks, 1)
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
    # Two negative scales are a half turn, no mirror: exported without a word of it.
    shape = fixture("house.sh", "mirror")
    before = read(shape)
    objects = ui_import(shape)
    blocks = support.work_blocks(shape)
    objects[0].scale = (-1, -1, 1)
    report = export_report(shape)
    assert not [r for r in report if "mirrored" in r[1]], report
    assert_exact(shape, before, objects, blocks)
    assert face_sides(extracted(shape), 0) == face_sides(blocks, 0)


# An edit and the undo steps that take it back: in Edit Mode, the move and the return to
# Object Mode.
UNDONE_EDITS = [
    ("the roof moved", lambda objects: ui_move_object(objects[1], (0, 0, 40)), 1),
    ("the ridge moved in Edit Mode", lambda objects: ui_move_vertex(objects[1], 5, (0, 0, 40)), 2),
]


def case_undo_and_redo():
    # Each export after an undo or a redo writes what the viewport then shows.
    for what, change, steps in UNDONE_EDITS:
        try:
            shape = fixture("house.sh", "undo")
            before = read(shape)
            objects = ui_import(shape)
            blocks = support.work_blocks(shape)
            change(objects)
            ui_export()
            assert_exact(shape, before, blocks_of(shape), blocks)
            moved = read(shape)
            assert moved != before
            for step, want in ((bpy.ops.ed.undo, before), (bpy.ops.ed.redo, moved), (bpy.ops.ed.undo, before)):
                for _ in range(steps):
                    step()
                ui_export()
                assert_exact(shape, before, blocks_of(shape), blocks)
                assert read(shape) == want, f"after {step.idname()}"
            # Still refused: a VEX file another program changed after the undo.
            for _ in range(steps):
                bpy.ops.ed.redo()
            _edit_vex_file(shape)
            snapshot = support.snapshot(os.path.dirname(shape))
            ui_refused("block_1: its VEX file VEX_house.sh_2_1_5_215_.TXT changed since the import: import "
                       "house.sh again" + NOTHING_WRITTEN)
            assert support.snapshot(os.path.dirname(shape)) == snapshot
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
    # An undo that reads back only the object that changed leaves the others with the
    # export's fingerprints: the objects disagree.
    shape = fixture("house.sh", "undo")
    before = read(shape)
    objects = ui_import(shape)
    blocks = support.work_blocks(shape)
    imported = {key: objects[1][key] for key in ("vorn_shape_fingerprint", "vorn_vex_fingerprint", "vorn_vex_numbers")}
    objects[1].location.z += 40
    ui_export()
    for key, value in imported.items():
        objects[1][key] = value
    objects[1].location.z -= 40
    ui_export()
    assert_exact(shape, before, objects, blocks)
    assert read(shape) == before


def case_an_edit_that_makes_a_block_header():
    # The house's first vertex moved to 5,130,1: its bytes 05 00 82 00 01 00 read, from byte
    # 24 on, as the header of a block of one vertex. The export writes it, into the shape file
    # or into the VEX files only, and warns in the object's name and its VEX line.
    warning = ('WARNING', "block_0: VEX line 1 makes a block header at byte 24; the next extraction will see "
                          "a block of 1 vertex at 31")
    for write_shape in (True, False):
        shape = fixture("house.sh", f"header-{write_shape}")
        before = read(shape)
        objects = import_shape(shape)
        objects[0].data.vertices[index_of(objects[0], 1)].co += Vector(to_blender(105, 130, 101))
        report = support.addon_module("export_shape").export_shape(bpy.context, shape, TOOLS, write_shape)
        assert warning in report, report
        assert [r for r in report if r[0] == 'WARNING'] == [warning], report
        assert support.read_vertex(read(shape), 23, 0) == ((5, 130, 1) if write_shape else (-100, 0, -100))
        if not write_shape:
            assert read(shape) == before


def case_vex_files_only_then_vorn_b():
    # Export into the VEX files, vorn b, another vertex moved, export: it goes on from there,
    # in this session and in the next (the session's own record gone).
    for next_session in (False, True):
        shape = fixture("house.sh", "vex-only-b")
        before = read(shape)
        objects = ui_import(shape)
        blocks = support.work_blocks(shape)
        ui_move_vertex(objects[1], 5, (0, 0, 40))
        ui_export(write_shape=False)
        assert read(shape) == before
        ui_move_vertex(objects[1], 4, (0, 0, 3))
        ui_export(write_shape=False)  # twice, before vorn b
        if next_session:
            support.addon_module("known")._states.clear()
        subprocess.run([VORN, "b", shape], check=True, capture_output=True)
        assert_exact(shape, before, objects, blocks)
        ui_move_vertex(objects[0], 3, (5, 0, 0))
        ui_export()
        assert_exact(shape, before, objects, blocks)
        assert support.changed_bytes(before, read(shape)) == [35, 235, 241], support.changed_bytes(before,
                                                                                                   read(shape))
    # A hand edit of the VEX files before vorn b is not the export's own: refused.
    objects = ui_import(shape)
    ui_move_vertex(objects[1], 5, (0, 0, 40))
    ui_export(write_shape=False)
    _rebuilt(shape)
    ui_refused("house.sh changed since the import: import it again" + NOTHING_WRITTEN)


def _crlf(shape, number=None):
    vex = os.path.join(os.path.dirname(shape), "tmp_house.sh", "VEX_house.sh_2_1_5_215_.TXT")
    lines = read(vex).rstrip(b"\n").split(b"\n")
    if number is not None:
        lines[4] = number
    write(vex, b"\r\n".join(lines) + b"\r\n")


def case_vex_file_saved_again():
    # Saved again by an editor with CR LF line ends: the same numbers, nothing to refuse.
    shape = fixture("house.sh", "crlf")
    before = read(shape)
    objects = ui_import(shape)
    blocks = support.work_blocks(shape)
    _crlf(shape)
    ui_move_vertex(objects[0], 2, (0, 0, 9))
    ui_export()
    assert_exact(shape, before, objects, blocks)
    # With a number changed as well: refused.
    _crlf(shape, b"0,280,0")
    ui_move_vertex(objects[0], 2, (0, 0, 9))
    ui_refused("block_1: its VEX file VEX_house.sh_2_1_5_215_.TXT changed since the import: import house.sh again"
               + NOTHING_WRITTEN)


def case_two_models_and_two_imports():
    # house.sh and blocks.sh in one scene: a deleted block_1.001 of blocks.sh is named so.
    house = fixture("house.sh", "two-models")
    other = support.fresh_copy(os.path.join(FIXTURES, "blocks.sh"), os.path.join(SCRATCH, "two-models", "b"))
    ui_import(house)
    theirs = ui_import(other, clear=False)
    assert theirs[1].name == "block_1.001", theirs[1].name
    bpy.data.objects.remove(theirs[1])
    ui_refused("block 1 of blocks.sh has no object in the scene: block_1.001 was deleted or taken out of the scene"
               + NOTHING_WRITTEN, filepath=other)
    ui_export(filepath=house)
    # house.sh imported twice: the older objects named.
    shape = fixture("house.sh", "two-imports")
    before = read(shape)
    older = ui_import(shape)
    blocks = support.work_blocks(shape)
    newer = ui_import(shape, clear=False)
    ui_refused("the objects of house.sh come from 2 imports: the older ones are block_0, block_1 (the newest import "
               "made block_0.001, block_1.001): delete the older ones, or import house.sh again" + NOTHING_WRITTEN)
    for obj in older.values():
        bpy.data.objects.remove(obj)
    newer[1].data.vertices[4].co.z += 40
    ui_export()
    assert_exact(shape, before, newer, blocks)
    # A block object in another scene only: named as it is.
    scene = bpy.data.scenes.new("elsewhere")
    scene.collection.objects.link(newer[0])
    for collection in newer[0].users_collection:
        if collection is not scene.collection:
            collection.objects.unlink(newer[0])
    ui_refused("block 0 of house.sh has no object in the scene: block_0.001 was deleted or taken out of the scene")


def _saved_beside(directory):
    """house.sh imported and scene.blend saved beside it in `directory`; the shape file's path."""
    shutil.rmtree(directory, ignore_errors=True)
    shape = support.fresh_copy(SAMPLE, directory)
    ui_import(shape)
    ui(bpy.ops.wm.save_as_mainfile, filepath=os.path.join(directory, "scene.blend"))
    return shape


def stored(name="block_1"):
    obj = bpy.data.objects[name]
    return obj["vorn_shape"], obj["vorn_shape_abs"]


def case_saves_keep_the_model():
    # A .blend moved alone and saved keeps the place of the model; moved back, it exports
    # with no word of another place.
    p3, q3 = os.path.join(SCRATCH, "p3"), os.path.join(SCRATCH, "q3")
    shape = _saved_beside(p3)
    assert stored() == ("//house.sh", shape), stored()
    shutil.rmtree(q3, ignore_errors=True)
    os.makedirs(q3)
    shutil.move(os.path.join(p3, "scene.blend"), os.path.join(q3, "scene.blend"))
    bpy.ops.wm.open_mainfile(filepath=os.path.join(q3, "scene.blend"))
    ui(bpy.ops.wm.save_mainfile)
    assert stored() == ("//house.sh", shape), stored()
    snapshot = support.snapshot(p3)
    ui_refused(f"block_0: its path //house.sh names {os.path.join(q3, 'house.sh')} from this .blend, which is no "
               f"file; it was imported from {shape}: open the .blend in its project folder, or import the shape "
               "file again" + NOTHING_WRITTEN)
    assert support.snapshot(p3) == snapshot
    shutil.move(os.path.join(q3, "scene.blend"), os.path.join(p3, "scene.blend"))
    bpy.ops.wm.open_mainfile(filepath=os.path.join(p3, "scene.blend"))
    before, blocks = read(shape), support.work_blocks(shape)
    objects = blocks_of(shape)
    objects[1].data.vertices[4].co.z += 40
    report = export_report(shape)
    assert not [r for r in report if "imported from" in r[1]], report
    assert_exact(shape, before, objects, blocks)


def after_save_copy():
    """What Blender 3's event loop does right after a Save Copy: the add-on's timer, which
    writes the copy once more (Blender 4 and later name the copy to the save handler)."""
    paths = support.addon_module("paths")
    registered = bpy.app.timers.is_registered(paths.copy_saved)
    assert registered == (bpy.app.version < (4, 0, 0)), registered
    if registered:
        bpy.app.timers.unregister(paths.copy_saved)
        paths.copy_saved()


def case_save_copy():
    # Save Copy into a subfolder: the copy's paths are relative to its own folder, the
    # open .blend's stay as they were; the copy opened exports into the model.
    home = os.path.join(SCRATCH, "save-copy")
    shape = _saved_beside(home)
    os.makedirs(os.path.join(home, "copies"))
    copy = os.path.join(home, "copies", "copy.blend")
    ui(bpy.ops.wm.save_as_mainfile, filepath=copy, copy=True)
    after_save_copy()
    assert stored() == ("//house.sh", shape), stored()
    bpy.ops.wm.open_mainfile(filepath=copy)
    assert stored() == ("//../house.sh", shape), stored()
    before, blocks = read(shape), support.work_blocks(shape)
    objects = blocks_of(shape)
    objects[1].data.vertices[4].co.z += 40
    ui_export()
    assert_exact(shape, before, objects, blocks)
    # A copy of the copy in its own folder: the paths as they are.
    again = os.path.join(home, "copies", "again.blend")
    ui(bpy.ops.wm.save_as_mainfile, filepath=again, copy=True)
    after_save_copy()
    bpy.ops.wm.open_mainfile(filepath=again)
    assert stored() == ("//../house.sh", shape), stored()


def case_windows_separators():
    # A .blend saved on Windows with the shape file in a subfolder holds //models\house.sh.
    home = os.path.join(SCRATCH, "windows")
    shutil.rmtree(home, ignore_errors=True)
    shape = support.fresh_copy(SAMPLE, os.path.join(home, "models"))
    ui_import(shape)
    ui(bpy.ops.wm.save_as_mainfile, filepath=os.path.join(home, "scene.blend"))
    assert stored() == ("//models/house.sh", shape), stored()
    for obj in blocks_of(shape).values():
        obj["vorn_shape"] = "//models\\house.sh"
    before, blocks = read(shape), support.work_blocks(shape)
    objects = blocks_of(shape)
    objects[1].data.vertices[4].co.z += 40
    ui_export()
    assert_exact(shape, before, objects, blocks)


# VORN_CASES=name,name runs only those cases.
CASES = [(name[5:], fn) for name, fn in sorted(globals().items()) if name.startswith("case_")
         and (not os.environ.get("VORN_CASES") or name[5:] in os.environ["VORN_CASES"].split(","))]


def main():
    if AS_EXTENSION:
        support.enable_extension(TOOLS)
    else:
        support.install_addon(ZIP, TOOLS)
    print(f"Blender {bpy.app.version_string}, the add-on installed {'as an extension' if AS_EXTENSION else 'from its zip'}")
    support.run_cases(CASES)


main()
