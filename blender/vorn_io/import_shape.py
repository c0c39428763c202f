# Import: `vorn e` on the shape file, then `vorn-mesh json` for its blocks, and
# one mesh object per block. Each vertex keeps its VEX line in the point
# attribute vex_line, which is what the export maps back through, whatever
# Blender reorders. The objects keep the fingerprints of the shape file and of
# their VEX files, so the export can tell that the files changed meanwhile.
import os
import shutil
import sys
import tempfile
from itertools import chain, compress, repeat
from operator import add, and_, eq, getitem, le, not_

import bpy
from bpy_extras.io_utils import axis_conversion
from mathutils import Matrix

from . import meshdata, paths, tools

VEX_LINE = meshdata.VEX_LINE
# Custom properties of a block object (and paths.PROP_SHAPE, paths.PROP_SHAPE_ABS).
PROP_BLOCK = "vorn_block"  # the block number j
PROP_BLOCKS = "vorn_blocks"  # how many blocks the shape file had at the import
PROP_VEX = "vorn_vex"  # the VEX file's name in the work directory
PROP_COUNT = "vorn_count"  # its vertex count
PROP_START = "vorn_start"  # the byte position of its first vertex in the shape file
PROP_SHAPE_PRINT = "vorn_shape_fingerprint"  # of the shape file, as vorn-mesh json gave it
PROP_VEX_PRINT = "vorn_vex_fingerprint"  # of the VEX file
PROP_TOPOLOGY = "vorn_topology"  # meshdata.topology of the mesh as imported
PROP_FORWARD = "vorn_axis_forward"  # the import's axes and scale, which the export undoes
PROP_UP = "vorn_axis_up"
PROP_SCALE = "vorn_scale"

AXES = ("X", "Y", "Z", "-X", "-Y", "-Z")


def shape_to_blender(forward, up, scale):
    """The matrix from shape-file coordinates to Blender's; the export inverts it."""
    return axis_conversion(from_forward=forward, from_up=up).to_4x4() @ Matrix.Scale(scale, 4)


def mesh_lists(number, lists):
    """Faces, edges and notes for a block's FAC lists. Blender holds a polygon of three
    or more distinct vertices once; a list of two vertices is an edge, a list that
    repeats a vertex is its ring of edges, and a list of one adds nothing beyond the
    vertex, which every vertex is anyway. In bulk: a loop only over the lists that
    are no polygon."""
    sizes = list(map(len, lists))
    keys = list(map(frozenset, lists))
    polygon = list(map(and_, map(eq, sizes, map(len, keys)), map(le, repeat(3), sizes)))
    if all(polygon):
        faces, rest = lists, []
    else:
        faces, rest = list(compress(lists, polygon)), list(compress(lists, map(not_, polygon)))
        keys = list(compress(keys, polygon))
    notes = []
    if len(set(keys)) != len(keys):
        # Each set of vertices at its first polygon: a dict keeps the last value given.
        first = dict(zip(reversed(keys), range(len(keys) - 1, -1, -1)))
        doubled = len(keys) - len(first)
        faces = list(map(faces.__getitem__, sorted(first.values())))
        notes.append(f"block {number}: {doubled} polygon{'s' if doubled > 1 else ''} "
                     "of the same vertices as an earlier one shown once")
    wanted = []
    for lst in rest:
        ring = zip(lst, lst[1:] + lst[:1]) if len(lst) >= 3 else zip(lst[:1], lst[1:])
        wanted.extend((min(a, b), max(a, b)) for a, b in ring if a != b)
    edges = []
    if wanted:  # the polygons' own edges are not added twice
        heads = list(chain.from_iterable(faces))
        tails = list(chain.from_iterable(map(add, map(getitem, faces, repeat(slice(1, None))),
                                             map(getitem, faces, repeat(slice(0, 1))))))
        known = set(zip(map(min, heads, tails), map(max, heads, tails)))
        for key in wanted:
            if key not in known:
                known.add(key)
                edges.append(key)
    return faces, edges, notes


def _console_to_user(console_path, shape_name, where):
    """The extraction's console text, for reading, not in the user's face."""
    if where == 'CONSOLE':
        tools.copy_to_console(console_path, sys.stdout)
        return "the console text of vorn e is in the system console"
    head, more = tools.console_head(console_path, tools.TEXT_BLOCK_LIMIT)
    if more:
        head += f"\n[{more} more bytes of console text not shown]\n"
    title = f"vorn e {shape_name}"
    text = bpy.data.texts.get(title) or bpy.data.texts.new(title)
    text.clear()
    text.write(head)
    return f"the console text of vorn e is in the text block \"{text.name}\""


def _block_object(block, blocks, matrix, shape_path, forward, up, scale):
    number, count = block["block"], block["count"]
    name = f"block_{number}"
    faces, edges, notes = mesh_lists(number, block["faces"])
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(block["vertices"], edges, faces)
    mesh.transform(matrix)
    mesh.update()
    lines = mesh.attributes.new(name=VEX_LINE, type='INT', domain='POINT')
    lines.data.foreach_set("value", meshdata.identity(count))
    obj = bpy.data.objects.new(name, mesh)
    paths.record(obj, shape_path)
    obj[PROP_BLOCK] = number
    obj[PROP_BLOCKS] = len(blocks.blocks)
    obj[PROP_VEX] = block["vex"]
    obj[PROP_COUNT] = count
    obj[PROP_START] = block["start"]
    obj[PROP_SHAPE_PRINT] = blocks.fingerprint
    obj[PROP_VEX_PRINT] = block["fingerprint"]
    obj[PROP_TOPOLOGY] = meshdata.topology(mesh, meshdata.identity(count))
    obj[PROP_FORWARD] = forward
    obj[PROP_UP] = up
    obj[PROP_SCALE] = scale
    return obj, notes


def import_shape(context, filepath, tool_dir, forward, up, scale, console_where):
    """Returns (level, message) lines for the report; raises ToolError."""
    shape_path = os.path.normpath(os.path.abspath(filepath))
    shape_name = os.path.basename(shape_path)
    vorn = tools.find_tool("vorn", tool_dir)
    vorn_mesh = tools.find_tool("vorn-mesh", tool_dir)
    private = tempfile.mkdtemp(prefix="vorn-")
    try:
        console_path = os.path.join(private, "console.txt")
        status, _ = tools.run([vorn, "e", shape_path], console_path)
        if status != 0:
            tail = tools.console_tail_lines(console_path, 1)
            raise tools.ToolError(f"vorn e {shape_path} failed (exit status {status}): " + " ".join(tail))
        where = _console_to_user(console_path, shape_name, console_where)
        kept = tools.console_notices(console_path)
    finally:
        shutil.rmtree(private, ignore_errors=True)

    blocks = tools.read_blocks(vorn_mesh, shape_path)
    # Edits the extraction put aside (never written into the shape file) are news the
    # user must see; the dump is not.
    report = [('INFO', where)] + [('WARNING', k) for k in kept]
    if not blocks.blocks:
        report.insert(0, ('WARNING', f"{shape_name}: vorn e found no vertex block; nothing imported"))
        return report

    matrix = shape_to_blender(forward, up, scale)
    if context.object is not None and context.object.mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    collection = bpy.data.collections.new(shape_name)
    context.scene.collection.children.link(collection)
    for obj in context.view_layer.objects:
        obj.select_set(False)
    objects = []
    notes = []
    for block in blocks.blocks:
        obj, block_notes = _block_object(block, blocks, matrix, shape_path, forward, up, scale)
        notes.extend(block_notes)
        collection.objects.link(obj)
        obj.select_set(True)
        objects.append(obj)
    context.view_layer.objects.active = objects[0]
    vertices = sum(b["count"] for b in blocks.blocks)
    faces = sum(len(o.data.polygons) for o in objects)
    report.insert(0, ('INFO', f"imported {shape_name}: {len(blocks.blocks)} blocks, {vertices} vertices, "
                              f"{faces} faces into the collection {collection.name}"))
    report.extend(('INFO', n) for n in blocks.notices + notes)
    return report
