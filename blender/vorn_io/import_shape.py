# Import: `vorn e` on the shape file, then one mesh object per block from its
# work files. Each vertex keeps its VEX line in the point attribute VEX_LINE,
# which is what the export maps back through, whatever Blender reorders.
import os
import shutil
import sys
import tempfile

import bpy
from bpy_extras.io_utils import axis_conversion
from mathutils import Matrix

from . import tools, workfiles

VEX_LINE = "vex_line"  # INT point attribute: the vertex's line in its VEX file, from 1
# Custom properties of a block object.
PROP_SHAPE = "vorn_shape"  # the shape file's absolute path
PROP_BLOCK = "vorn_block"  # the block number j
PROP_VEX = "vorn_vex"  # the VEX file's name in the work directory
PROP_FORWARD = "vorn_axis_forward"  # the import's axes and scale, which the export undoes
PROP_UP = "vorn_axis_up"
PROP_SCALE = "vorn_scale"

AXES = ("X", "Y", "Z", "-X", "-Y", "-Z")


def shape_to_blender(forward, up, scale):
    """The matrix from shape-file coordinates to Blender's; the export inverts it."""
    return axis_conversion(from_forward=forward, from_up=up).to_4x4() @ Matrix.Scale(scale, 4)


def mesh_lists(block):
    """Faces, edges and notes for a block's FAC lists. Blender holds a polygon of three
    or more distinct vertices once; a list of two vertices is an edge, a list that
    repeats a vertex is its ring of edges, and a list of one adds nothing beyond the
    vertex, which every vertex is anyway."""
    n = block.count
    faces, edges = [], []
    face_sets = set()
    outside = doubled = 0
    rest = []
    for lst in block.faces:
        if min(lst) < 0 or max(lst) >= n:
            outside += 1
        elif len(lst) >= 3 and len(set(lst)) == len(lst):
            key = frozenset(lst)
            if key in face_sets:
                doubled += 1
                continue
            face_sets.add(key)
            faces.append(lst)
        else:
            rest.append(lst)
    edge_keys = set()
    if rest:  # the polygons' own edges are not added twice
        for lst in faces:
            for a, b in zip(lst, lst[1:] + lst[:1]):
                edge_keys.add((min(a, b), max(a, b)))
    for lst in rest:
        ring = zip(lst, lst[1:] + lst[:1]) if len(lst) >= 3 else zip(lst[:1], lst[1:])
        for a, b in ring:
            key = (min(a, b), max(a, b))
            if a != b and key not in edge_keys:
                edge_keys.add(key)
                edges.append(key)
    notes = []
    if outside:
        notes.append(f"block {block.number}: {outside} list{'s' if outside > 1 else ''} naming vertices "
                     "outside the block left out")
    if doubled:
        notes.append(f"block {block.number}: {doubled} polygon{'s' if doubled > 1 else ''} "
                     "of the same vertices as an earlier one shown once")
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


def _block_object(block, matrix, shape_path, forward, up, scale):
    name = f"block_{block.number}"
    rows = [tuple(matrix[r][c] for c in range(4)) for r in range(3)]
    vertices = [
        tuple(m0 * x + m1 * y + m2 * z + m3 for (m0, m1, m2, m3) in rows) for (x, y, z) in block.vertices
    ]
    faces, edges, notes = mesh_lists(block)
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, edges, faces)
    mesh.update()
    lines = mesh.attributes.new(name=VEX_LINE, type='INT', domain='POINT')
    lines.data.foreach_set("value", range(1, block.count + 1))
    obj = bpy.data.objects.new(name, mesh)
    obj[PROP_SHAPE] = shape_path
    obj[PROP_BLOCK] = block.number
    obj[PROP_VEX] = block.vex_name
    obj[PROP_FORWARD] = forward
    obj[PROP_UP] = up
    obj[PROP_SCALE] = scale
    return obj, notes


def import_shape(context, filepath, vorn_dir, forward, up, scale, console_where):
    """Returns (level, message) lines for the report; raises ToolError or WorkError."""
    shape_path = os.path.abspath(filepath)
    shape_name = os.path.basename(shape_path)
    vorn = tools.find_tool("vorn", vorn_dir)
    private = tempfile.mkdtemp(prefix="vorn-")
    try:
        console_path = os.path.join(private, "console.txt")
        status, _ = tools.run([vorn, "e", shape_path], console_path)
        if status != 0:
            tail = tools.console_tail_lines(console_path, 1)
            raise tools.ToolError(f"vorn e {shape_path} failed (exit status {status}): " + " ".join(tail))
        where = _console_to_user(console_path, shape_name, console_where)
    finally:
        shutil.rmtree(private, ignore_errors=True)

    work = workfiles.read_work_set(shape_path)
    report = [('INFO', where)]
    if not work.blocks:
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
    for block in work.blocks:
        notes.extend(block.notes)
        obj, block_notes = _block_object(block, matrix, shape_path, forward, up, scale)
        notes.extend(block_notes)
        collection.objects.link(obj)
        obj.select_set(True)
        objects.append(obj)
    context.view_layer.objects.active = objects[0]
    vertices = sum(b.count for b in work.blocks)
    faces = sum(len(o.data.polygons) for o in objects)
    report.insert(0, ('INFO', f"imported {shape_name}: {len(work.blocks)} blocks, {vertices} vertices, "
                              f"{faces} faces into the collection {collection.name}"))
    report.extend(('INFO', n) for n in notes)
    return report
