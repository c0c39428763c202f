"""Times the Blender add-on on the largest block a header can count (255 x 257 =
65535 vertices, 65024 quads) beside Blender's own OBJ importer and exporter on
the same mesh, inside one headless Blender:

  blender -b --factory-startup --python bench/blender_bench.py -- ZIP TOOL_DIR GRID_SH SCRATCH RUNS

Per round, on a fresh copy: the add-on's import; its export after one vertex
moved; its export after the vertices were sorted randomly; Blender's OBJ import
of `vorn-mesh obj`'s file of the block and its OBJ export of the imported
object. Prints the median seconds of each, the part of the add-on's time spent
in vorn and vorn-mesh, and checks that the shape file changed by exactly the
moved vertex's bytes.
"""
import os
import statistics
import subprocess
import sys
import time

import bpy

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "blender"))
import support  # noqa: E402

ZIP, TOOLS, GRID, SCRATCH, RUNS = support.script_args()
K = 30000  # the moved vertex
in_tools = [0.0]


def count_tool_time():
    """The add-on's tool runs, timed: everything it does outside Python and Blender."""
    tools = support.addon_module("tools")
    run = tools.run_bytes

    def timed(*args, **kwargs):
        t0 = time.perf_counter()
        try:
            return run(*args, **kwargs)
        finally:
            in_tools[0] += time.perf_counter() - t0

    tools.run_bytes = timed


def obj_import(path):
    if hasattr(bpy.ops.wm, "obj_import"):
        bpy.ops.wm.obj_import(filepath=path)
    else:
        bpy.ops.import_scene.obj(filepath=path)


def round_trip(i):
    directory = os.path.join(SCRATCH, f"round{i}")
    shape = support.fresh_copy(GRID, directory)
    with open(shape, "rb") as f:
        before = f.read()
    support.clear_scene()
    times = {}

    in_tools[0] = 0.0
    t0 = time.perf_counter()
    bpy.ops.import_scene.vorn_shape(filepath=shape)
    times["import"] = time.perf_counter() - t0
    times["import tools"] = in_tools[0]

    obj = bpy.data.objects["block_0"]
    obj.data.vertices[K].co.z += 1
    in_tools[0] = 0.0
    t0 = time.perf_counter()
    bpy.ops.export_scene.vorn_shape(filepath=shape)
    times["export"] = time.perf_counter() - t0
    times["export tools"] = in_tools[0]

    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.ops.mesh.select_all(action='SELECT')
    bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=i)
    bpy.ops.object.mode_set(mode='OBJECT')
    in_tools[0] = 0.0
    t0 = time.perf_counter()
    bpy.ops.export_scene.vorn_shape(filepath=shape)
    times["export sorted"] = time.perf_counter() - t0
    times["export sorted tools"] = in_tools[0]

    with open(shape, "rb") as f:
        after = f.read()
    start = support.work_blocks(shape)[0]["start"]
    assert support.changed_bytes(before, after) == [start + 6 * K + 2], "not exactly the moved byte changed"

    # Blender's own route on the same mesh: the OBJ file vorn-mesh writes of the block.
    subprocess.run([os.path.join(TOOLS, "vorn-mesh"), "obj", shape], cwd=directory, check=True,
                   capture_output=True)
    support.clear_scene()
    t0 = time.perf_counter()
    obj_import(shape + ".obj")
    times["OBJ import"] = time.perf_counter() - t0
    imported = [o for o in bpy.data.objects if o.type == 'MESH']
    assert len(imported) == 1 and len(imported[0].data.vertices) == 65535, imported
    for o in bpy.data.objects:
        o.select_set(o in imported)
    t0 = time.perf_counter()
    bpy.ops.wm.obj_export(filepath=os.path.join(directory, "out.obj"), export_selected_objects=True,
                          export_materials=False)
    times["OBJ export"] = time.perf_counter() - t0
    return times


def main():
    support.install_addon(ZIP, TOOLS)
    count_tool_time()
    rounds = [round_trip(i) for i in range(int(RUNS))]

    def median(key):
        return statistics.median(r[key] for r in rounds)

    label = f"Blender {bpy.app.version_string}"
    print(f"blender {label}: medians of {len(rounds)}   add-on  (in vorn, vorn-mesh)   Blender's OBJ   ratio")
    for what, ours, peer in (("import", "import", "OBJ import"), ("export, one vertex moved", "export", "OBJ export"),
                             ("export, vertices sorted", "export sorted", "OBJ export")):
        print(f"blender {what:<28} {median(ours):7.3f} s  ({median(ours + ' tools'):6.3f} s)          "
              f"{median(peer):7.3f} s   {median(ours) / median(peer):5.2f}")
        print(f"row | {bpy.app.version_string} | {what} | {median(ours):.3f} | {median(ours + ' tools'):.3f} | "
              f"{median(peer):.3f} | {median(ours) / median(peer):.2f} |")


main()
