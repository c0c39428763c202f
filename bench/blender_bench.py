"""Times the Blender add-on on the largest block a header can count (255 x 257 =
65535 vertices, 65024 quads), inside one headless Blender:

  blender -b --factory-startup --python bench/blender_bench.py -- ZIP TOOL_DIR GRID_SH SCRATCH RUNS

Per round, on a fresh copy: the import; the export after one vertex moved; the
export after the vertices were sorted randomly. Prints the median seconds of
each and checks that the shape file changed by exactly the moved vertex's bytes.
"""
import os
import statistics
import sys
import time

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "blender"))
import support  # noqa: E402

ZIP, TOOLS, GRID, SCRATCH, RUNS = support.script_args()
K = 30000  # the moved vertex


def round_trip(i):
    shape = support.fresh_copy(GRID, os.path.join(SCRATCH, f"round{i}"))
    with open(shape, "rb") as f:
        before = f.read()
    support.clear_scene()
    t0 = time.perf_counter()
    bpy.ops.import_scene.vorn_shape(filepath=shape)
    t1 = time.perf_counter()
    obj = bpy.data.objects["block_0"]
    obj.data.vertices[K].co.z += 1
    bpy.ops.export_scene.vorn_shape(filepath=shape)
    t2 = time.perf_counter()
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.ops.mesh.select_all(action='SELECT')
    bpy.ops.mesh.sort_elements(type='RANDOMIZE', elements={'VERT'}, seed=i)
    bpy.ops.object.mode_set(mode='OBJECT')
    t3 = time.perf_counter()
    bpy.ops.export_scene.vorn_shape(filepath=shape)
    t4 = time.perf_counter()
    with open(shape, "rb") as f:
        after = f.read()
    start = support.work_blocks(shape)[0]["start"]
    assert support.changed_bytes(before, after) == [start + 6 * K + 2], "not exactly the moved byte changed"
    return t1 - t0, t2 - t1, t4 - t3


def main():
    support.install_addon(ZIP, TOOLS)
    results = [round_trip(i) for i in range(int(RUNS))]
    for label, column in zip(("import", "export, one vertex moved", "export, vertices sorted"), zip(*results)):
        print(f"blender {label:<26} {statistics.median(column):8.3f} s  (median of {len(column)})")


main()
