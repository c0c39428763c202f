# Import: `vorn e` on the shape file, then `vorn-mesh json` for its blocks, and
# one mesh object per block. Each vertex keeps its VEX line in the point
# attribute vex_line, which is what the export maps back through, whatever
# Blender reorders. The objects keep the fingerprints of the shape file and of
# their VEX files, so the export can tell that the files changed meanwhile.
import os
import shutil
import sys
import tempfile
import time
import uuid

import bpy
from bpy_extras.io_utils import axis_conversion
from mathutils import Matrix

from . import known, meshdata, paths, tools

VEX_LINE = meshdata.VEX_LINE
# Custom properties of a block object (and paths.PROP_SHAPE, paths.PROP_SHAPE_ABS).
PROP_BLOCK = "vorn_block"  # the block number j
PROP_BLOCKS = "vorn_blocks"  # how many blocks the shape file had at the import
PROP_VEX = "vorn_vex"  # the VEX file's name in the work directory
PROP_COUNT = "vorn_count"  # its vertex count
PROP_START = "vorn_start"  # the byte position of its first vertex in the shape file
PROP_SHAPE_PRINT = "vorn_shape_fingerprint"  # of the shape file, as vorn-mesh json gave it
PROP_VEX_PRINT = "vorn_vex_fingerprint"  # of the VEX file
PROP_NUMBERS = "vorn_vex_numbers"  # meshdata.numbers_digest of the VEX file's vertices
PROP_SHAPE_REBUILT = "vorn_shape_rebuilt"  # the shape file's fingerprint once vorn b takes the VEX files
PROP_IMPORT = "vorn_import"  # which import made the object: its time and a random part, in order of time
PROP_NAMES = "vorn_names"  # on the import's collection: its objects' names at the import, by block, one a line
PROP_TOPOLOGY = "vorn_topology"  # meshdata.topology of the mesh as imported
PROP_FORWARD = "vorn_axis_forward"  # the import's axes and scale, which the export undoes
PROP_UP = "vorn_axis_up"
PROP_SCALE = "vorn_scale"

AXES = ("X", "Y", "Z", "-X", "-Y", "-Z")


def shape_to_blender(forward, up, scale):
    """The matrix from shape-file coordinates to Blender's; the export inverts it."""
    return axis_conversion(from_forward=forward, from_up=up).to_4x4() @ Matrix.Scale(scale, 4)


def doubled_note(number, doubled):
    return (f"block {number}: {doubled} polygon{'s' if doubled > 1 else ''} "
            "of the same vertices as an earlier one shown once")


def build_mesh(mesh, block):
    """The block's vertices, polygons and edges into the empty `mesh`, in bulk, as
    Mesh.from_pydata makes them on each Blender version: vorn-mesh sorted the FAC lists
    into polygons of distinct vertices, each set once, and the edges of the other lists."""
    sizes, corners, edges = block["sizes"], block["corners"], block["edges"]
    mesh.vertices.add(block["count"])
    target, prop = meshdata.positions(mesh)
    target.foreach_set(prop, block["vertices"])
    if edges:
        mesh.edges.add(len(edges) // 2)
        target, prop = meshdata.part(mesh, mesh.edges, "vertices", meshdata.EDGE_VERTS)
        target.foreach_set(prop, edges)
    if sizes:
        mesh.loops.add(len(corners))
        target, prop = meshdata.part(mesh, mesh.loops, "vertex_index", meshdata.CORNER_VERTS)
        target.foreach_set(prop, corners)
        mesh.polygons.add(len(sizes))
        mesh.polygons.foreach_set("loop_start", block["starts"])
        if not bpy.types.MeshPolygon.bl_rna.properties["loop_total"].is_readonly:  # Blender 3: set; later derived
            mesh.polygons.foreach_set("loop_total", sizes)
    if sizes and hasattr(mesh, "shade_flat"):
        # Blender 4.1 and later, where a polygon is flat by the attribute sharp_face
        # (before, polygons are flat as made): what Mesh.shade_flat sets, in bulk.
        sharp = mesh.attributes.new(name="sharp_face", type='BOOLEAN', domain='FACE')
        sharp.data.foreach_set("value", memoryview(b"\x01" * len(sizes)).cast("?"))
    if edges or sizes:
        try:
            mesh.update(calc_edges=bool(sizes), calc_edges_loose=bool(edges))
        except TypeError:  # a Blender that finds loose edges itself
            mesh.update(calc_edges=bool(sizes))


def _console_to_user(console_path, shape_name, where):
    """The extraction's console text, for reading, not in the user's face: kept only when
    asked (a text block of its first 4 MiB costs more than the whole import)."""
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


def _block_object(block, blocks, matrix, shape_path, forward, up, scale, import_id):
    number, count = block["block"], block["count"]
    name = f"block_{number}"
    notes = [doubled_note(number, block["doubled"])] if block["doubled"] else []
    mesh = bpy.data.meshes.new(name)
    build_mesh(mesh, block)
    mesh.transform(matrix)
    mesh.update()
    lines = mesh.attributes.new(name=VEX_LINE, type='INT', domain='POINT')
    lines.data.foreach_set("value", meshdata.identity(count))
    topology = meshdata.topology(mesh, None, block["sizes"], block["corners"])
    obj = bpy.data.objects.new(name, mesh)
    paths.record(obj, shape_path)
    obj[PROP_BLOCK] = number
    obj[PROP_BLOCKS] = len(blocks.blocks)
    obj[PROP_VEX] = block["vex"]
    obj[PROP_COUNT] = count
    obj[PROP_START] = block["start"]
    obj[PROP_SHAPE_PRINT] = blocks.fingerprint
    obj[PROP_VEX_PRINT] = block["fingerprint"]
    obj[PROP_NUMBERS] = meshdata.numbers_digest(block["vertices"])
    obj[PROP_IMPORT] = import_id
    obj[PROP_TOPOLOGY] = topology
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
    if console_where == 'NONE':
        # The extraction and its blocks in one run; its console text is not kept.
        blocks = tools.extract_blocks(vorn_mesh, shape_path)
        where, kept, blocks.notices = None, blocks.notices, []
    else:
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
    report = ([('INFO', where)] if where else []) + [('WARNING', k) for k in kept]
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
    import_id = f"{time.time_ns():020d}-{uuid.uuid4().hex[:12]}"
    for block in blocks.blocks:
        obj, block_notes = _block_object(block, blocks, matrix, shape_path, forward, up, scale, import_id)
        notes.extend(block_notes)
        collection.objects.link(obj)
        obj.select_set(True)
        objects.append(obj)
    context.view_layer.objects.active = objects[0]
    # The names the objects got (block_1.001 beside another model's block_1), by which
    # the export names an object deleted since.
    collection[PROP_IMPORT] = import_id
    collection[PROP_NAMES] = "\n".join(o.name for o in objects)
    known.remember(paths.key(shape_path), import_id, blocks.fingerprint,
                   {o[PROP_BLOCK]: (o[PROP_VEX_PRINT], o[PROP_NUMBERS]) for o in objects})
    vertices = sum(b["count"] for b in blocks.blocks)
    faces = sum(len(o.data.polygons) for o in objects)
    report.insert(0, ('INFO', f"imported {shape_name}: {len(blocks.blocks)} blocks, {vertices} vertices, "
                              f"{faces} faces into the collection {collection.name}"))
    report.extend(('INFO', n) for n in blocks.notices + notes)
    return report
