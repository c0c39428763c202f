"""The Blender add-on against real Blender, headless, installed from its zip.

  blender -b --factory-startup --python-exit-code 1 --python tests/blender/addon_test.py -- \
      ZIP TOOL_DIR FIXTURE_DIR SCRATCH_DIR

ZIP is the built vorn_io.zip, TOOL_DIR holds vorn and vorn-mesh, FIXTURE_DIR the
shape files that vorn_mesh_fixtures writes (house.sh, grid.sh, blocks.sh) and
SCRATCH_DIR an empty directory for the cases. Every case works on a fresh copy.
"""
import os
import subprocess
import sys
import time
import traceback

import bpy
from mathutils import Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import support  # noqa: E402

ZIP, TOOLS, FIXTURES, SCRATCH = support.script_args()
SAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "samples",
                      "house.sh")
VORN = os.path.join(TOOLS, "vorn")
# A move of one vertex, in shape-file axes, that changes both bytes of every coordinate.
MOVE = (257, 514, -771)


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


def import_shape(shape, **options):
    support.clear_scene()
    assert bpy.ops.import_scene.vorn_shape(filepath=shape, **options) == {'FINISHED'}
    return {o["vorn_block"]: o for o in bpy.data.collections[os.path.basename(shape)].objects}


def export_shape(**options):
    assert bpy.ops.export_scene.vorn_shape(**options) == {'FINISHED'}


def refused(fragment, **options):
    try:
        bpy.ops.export_scene.vorn_shape(**options)
    except RuntimeError as e:
        assert fragment in str(e), f"{fragment!r} not in the report {str(e)!r}"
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


def check_import(shape):
    """Objects, vertices, coordinates, VEX lines, faces and properties equal the work files."""
    objects = import_shape(shape)
    blocks = support.work_blocks(shape)
    assert sorted(objects) == sorted(blocks), (sorted(objects), sorted(blocks))
    for j, b in blocks.items():
        obj, n = objects[j], len(b["vertices"])
        mesh = obj.data
        assert obj.name == f"block_{j}" and obj.type == 'MESH', obj.name
        assert (obj["vorn_shape"], obj["vorn_block"], obj["vorn_vex"]) == (shape, j, b["vex"]), dict(obj.items())
        assert len(mesh.vertices) == n, (j, len(mesh.vertices), n)
        assert [tuple(v.co) for v in mesh.vertices] == [to_blender(*v) for v in b["vertices"]], j
        assert [d.value for d in mesh.attributes["vex_line"].data] == list(range(1, n + 1)), j
        inside = [f for f in b["faces"] if all(0 <= i < n for i in f)]
        polygons = [f for f in inside if len(f) >= 3 and len(set(f)) == len(f)]
        assert [list(p.vertices) for p in mesh.polygons] == polygons, j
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


def case_modifiers():
    shape = fixture("house.sh", "modifiers")
    objects = import_shape(shape)
    snapshot = support.snapshot(os.path.dirname(shape))
    subdivision = objects[0].modifiers.new("Subdivision", 'SUBSURF')
    refused("block_0: the modifier Subdivision changes the vertices", filepath=shape)
    assert support.snapshot(os.path.dirname(shape)) == snapshot
    # Hidden in the viewport, or leaving every vertex in place: the export goes on.
    subdivision.show_viewport = False
    objects[1].modifiers.new("Weld", 'WELD')
    export_shape(filepath=shape)
    assert support.snapshot(os.path.dirname(shape)) == snapshot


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


REFUSALS = [
    ("a deleted vertex", _delete_vertex,
     "block_0 has 7 vertices, block 0 (VEX_house.sh_2_0_8_23_.TXT) has 8: VEX line 3 has no vertex (deleted or merged)"),
    ("a merge", _merge, "block_0 has 7 vertices, block 0 (VEX_house.sh_2_0_8_23_.TXT) has 8: VEX line "),
    ("a duplicated vertex", _duplicate, "block_1 has 6 vertices, block 1 (VEX_house.sh_2_1_5_215_.TXT) has 5: "
                                        "VEX line 5 on more than one vertex"),
    ("an added plane", _add_plane, "block_1 has 9 vertices, block 1 (VEX_house.sh_2_1_5_215_.TXT) has 5: "
                                   "4 vertices without a VEX line (added)"),
    ("a missing object", _missing, "block 1 (VEX_house.sh_2_1_5_215_.TXT) has no object in the scene"),
    ("a copied object", _object_copied, "block 1 has 2 objects (block_1, block_1.001): delete the copies"),
    ("the attribute removed", _attribute_removed, "block_0 has no integer point attribute vex_line"),
    ("vorn-mesh's own refusal", _out_of_range,
     "vorn-mesh vex refused (exit status 1): "),
]


def case_refusals():
    for what, spoil, fragment in REFUSALS:
        shape = fixture("house.sh", "refused")
        objects = import_shape(shape)
        snapshot = support.snapshot(os.path.dirname(shape))
        spoil(objects)
        try:
            refused(fragment, filepath=shape)
            if spoil is _out_of_range:
                refused("coordinate 40000 out of range -32768..32767 (block 1 vertex 4); nothing written",
                        filepath=shape)
        except AssertionError as e:
            raise AssertionError(f"{what}: {e}") from e
        assert support.snapshot(os.path.dirname(shape)) == snapshot, f"{what}: a file was written"


def case_import_failures():
    support.clear_scene()
    missing = os.path.join(SCRATCH, "none", "ghost.sh")
    os.makedirs(os.path.dirname(missing), exist_ok=True)
    import_refused(missing, f"vorn e {missing} failed (exit status 1): sh File, ({missing}) open error !")
    # A VEX file of another extraction in the work directory: refused as vorn-mesh refuses it.
    shape = fixture("house.sh", "stale")
    work = os.path.join(os.path.dirname(shape), "tmp_house.sh")
    os.makedirs(work)
    with open(os.path.join(work, "VEX_house.sh_3_2_1_400_.TXT"), "wb") as f:
        f.write(b"1,2,3\n")
    import_refused(shape, f"{work}: VEX files of more than one extraction; remove the directory")
    assert not bpy.data.collections and not [o for o in bpy.data.objects if "vorn_block" in o]


def case_tool_lookup():
    import shutil

    import vorn_io

    shape = fixture("house.sh", "lookup")
    path, cwd = os.environ.get("PATH", ""), os.getcwd()
    beside = [os.path.join(os.path.dirname(vorn_io.__file__), tool) for tool in ("vorn", "vorn-mesh")]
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
        # Beside the add-on, last: found with neither the preference nor the PATH.
        os.environ["PATH"] = "/nonexistent"
        for tool in beside:
            shutil.copy2(os.path.join(TOOLS, os.path.basename(tool)), tool)
        import_shape(shape)
        export_shape()
    finally:
        os.chdir(cwd)
        os.environ["PATH"] = path
        support.set_tool_dir(TOOLS)
        for tool in beside:
            if os.path.exists(tool):
                os.remove(tool)


def case_largest_block():
    shape, _ = move_and_check("grid.sh", 0, 30000, filepath=os.path.join(SCRATCH, "move-grid.sh", "grid.sh"))
    objects = import_shape(shape)
    assert len(objects[0].data.vertices) == 65535 and len(objects[0].data.polygons) == 254 * 256
    # The console text of vorn e (8 MB here) fills the text block up to 4 MiB.
    size = len(subprocess.run([VORN, "e", shape], capture_output=True, check=True).stdout)
    text = bpy.data.texts["vorn e grid.sh"].as_string()
    assert size > 4 << 20 and text.endswith(f"[{size - (4 << 20)} more bytes of console text not shown]\n"), size


CASES = [(name, fn) for name, fn in sorted(globals().items()) if name.startswith("case_")]


def main():
    support.install_addon(ZIP, TOOLS)
    failed = []
    for name, fn in CASES:
        t0 = time.perf_counter()
        try:
            fn()
            print(f"  ok   {name[5:]} ({time.perf_counter() - t0:.2f} s)")
        except Exception:
            failed.append(name)
            print(f"  FAIL {name[5:]}\n{traceback.format_exc()}")
    print(f"{len(CASES) - len(failed)} of {len(CASES)} cases passed")
    if failed:
        sys.exit(1)


main()
