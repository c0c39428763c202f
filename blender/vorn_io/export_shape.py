# Export: the coordinates of the block objects, mapped back to their VEX lines
# through the import's point attribute, go to `vorn-mesh vex` as an OBJ file in
# VEX order, and `vorn b` writes them into the shape file. Everything is
# checked before anything is written; what vorn-mesh refuses, it refuses
# before it writes.
import math
import os
import shutil
import tempfile

import bpy

from . import tools, workfiles
from .import_shape import (AXES, PROP_BLOCK, PROP_FORWARD, PROP_SCALE, PROP_SHAPE, PROP_UP, PROP_VEX, VEX_LINE,
                           shape_to_blender)

NOTHING_WRITTEN = "; nothing written"


class Refusal(Exception):
    """The export cannot be exact: nothing is written, the message says why."""


def _key(path):
    return os.path.normcase(os.path.normpath(os.path.abspath(path)))


def _some(numbers, limit=5):
    shown = ", ".join(str(n) for n in numbers[:limit])
    return shown + (f" and {len(numbers) - limit} more" if len(numbers) > limit else "")


def source_shape(context):
    """The shape file the active object, or else the first block object, came from."""
    active = context.view_layer.objects.active
    if active is not None and isinstance(active.get(PROP_SHAPE), str):
        return active[PROP_SHAPE]
    for obj in context.scene.objects:
        if isinstance(obj.get(PROP_SHAPE), str):
            return obj[PROP_SHAPE]
    return ""


def _block_objects(context, shape_path, work):
    """Block number -> the object of that block; the names of the objects that are no block."""
    key = _key(shape_path)
    owners, skipped = {}, []
    for obj in context.scene.objects:
        source, j = obj.get(PROP_SHAPE), obj.get(PROP_BLOCK)
        if obj.type != 'MESH' or not isinstance(source, str) or not isinstance(j, int) or _key(source) != key:
            skipped.append(obj.name)
            continue
        owners.setdefault(j, []).append(obj)
    if not owners:
        raise Refusal(f"no object in the scene comes from {shape_path}: import it first, "
                      "or choose the shape file the blocks came from" + NOTHING_WRITTEN)
    for j, objs in sorted(owners.items()):
        if j < 0 or j >= work.block_count:
            raise Refusal(f"object {objs[0].name} is block {j}, the work files of {shape_path} have "
                          f"{work.block_count} blocks" + NOTHING_WRITTEN)
        if len(objs) > 1:
            raise Refusal(f"block {j} has {len(objs)} objects ({', '.join(o.name for o in objs)}): "
                          "delete the copies" + NOTHING_WRITTEN)
    for block in work.blocks:
        objs = owners.get(block.number)
        if not objs:
            raise Refusal(f"block {block.number} ({block.vex_name}) has no object in the scene: "
                          f"block_{block.number} was deleted or taken out of the scene" + NOTHING_WRITTEN)
        if objs[0].get(PROP_VEX) != block.vex_name:
            raise Refusal(f"object {objs[0].name} was imported from {objs[0].get(PROP_VEX)}, the work files now "
                          f"hold {block.vex_name}: import {shape_path} again" + NOTHING_WRITTEN)
    return {j: objs[0] for j, objs in owners.items()}, skipped


def _check_modifiers(obj, depsgraph):
    """A modifier shown in the viewport must leave every vertex where the mesh has it."""
    active = [m.name for m in obj.modifiers if m.show_viewport]
    if not active:
        return
    mesh = obj.data
    evaluated = obj.evaluated_get(depsgraph)
    result = evaluated.to_mesh()
    try:
        same = len(result.vertices) == len(mesh.vertices)
        if same:
            before = [0.0] * (3 * len(mesh.vertices))
            after = [0.0] * (3 * len(mesh.vertices))
            mesh.vertices.foreach_get("co", before)
            result.vertices.foreach_get("co", after)
            same = before == after
    finally:
        evaluated.to_mesh_clear()
    if not same:
        several = len(active) > 1
        raise Refusal(f"{obj.name}: the modifier{'s' if several else ''} {', '.join(active)} "
                      f"{'change' if several else 'changes'} the vertices: apply or remove "
                      f"{'them' if several else 'it'}, or hide {'them' if several else 'it'} in the viewport"
                      + NOTHING_WRITTEN)


def _vertex_order(obj, block):
    """For each VEX line, the index of its vertex in the mesh."""
    mesh = obj.data
    attr = mesh.attributes.get(VEX_LINE)
    if attr is None or attr.domain != 'POINT' or attr.data_type != 'INT':
        raise Refusal(f"{obj.name} has no integer point attribute {VEX_LINE}, which the import gives every "
                      "vertex: import the shape file again" + NOTHING_WRITTEN)
    lines = [0] * len(mesh.vertices)
    attr.data.foreach_get("value", lines)
    n = block.count
    where = [-1] * (n + 1)
    strangers, repeated = [], []
    for index, line in enumerate(lines):
        if line < 1 or line > n:
            strangers.append(index)
        elif where[line] >= 0:
            repeated.append(line)
        else:
            where[line] = index
    missing = [line for line in range(1, n + 1) if where[line] < 0]
    if not (strangers or repeated or missing):
        return where[1:]
    causes = []
    if missing:
        causes.append(f"VEX line{'s' if len(missing) > 1 else ''} {_some(missing)} "
                      f"{'have' if len(missing) > 1 else 'has'} no vertex (deleted or merged)")
    if repeated:
        causes.append(f"VEX line{'s' if len(repeated) > 1 else ''} {_some(sorted(set(repeated)))} "
                      "on more than one vertex (duplicated, extruded or subdivided)")
    if strangers:
        causes.append(f"{len(strangers)} vert{'ices' if len(strangers) > 1 else 'ex'} without a VEX line (added)")
    raise Refusal(f"{obj.name} has {len(lines)} vertices, block {block.number} ({block.vex_name}) has {n}: "
                  + "; ".join(causes) + ". Edit by moving vertices only" + NOTHING_WRITTEN)


def _rounded(values):
    """To the nearest integers, halves away from zero (as vorn-mesh rounds): the fraction
    a - floor(a) is exact, where a + 0.5 would round 0.49999999999999994 up."""
    sizes = [abs(v) for v in values]
    whole = list(map(math.floor, sizes))
    near = [w + (a - w >= 0.5) for a, w in zip(sizes, whole)]
    return [n if v >= 0 else -n for n, v in zip(near, values)]


def _coordinates(obj, block, order):
    """Block's vertices in VEX order, in shape-file coordinates, rounded."""
    forward, up, scale = obj.get(PROP_FORWARD), obj.get(PROP_UP), obj.get(PROP_SCALE)
    if (forward not in AXES or up not in AXES or forward[-1] == up[-1] or not isinstance(scale, (int, float))
            or not math.isfinite(scale) or scale <= 0):
        raise Refusal(f"{obj.name}: the import's axes and scale in its properties {PROP_FORWARD}, {PROP_UP}, "
                      f"{PROP_SCALE} are not valid: import the shape file again" + NOTHING_WRITTEN)
    matrix = shape_to_blender(forward, up, float(scale)).inverted() @ obj.matrix_world
    co = [0.0] * (3 * len(obj.data.vertices))
    obj.data.vertices.foreach_get("co", co)
    # One axis at a time over the vertices in VEX order.
    xs, ys, zs = ([c[i] for i in order] for c in (co[0::3], co[1::3], co[2::3]))
    axes = []
    for r in range(3):
        m0, m1, m2, m3 = (matrix[r][c] for c in range(4))
        values = [m0 * x + m1 * y + m2 * z + m3 for x, y, z in zip(xs, ys, zs)]
        if not all(map(math.isfinite, values)):
            line = 1 + next(k for k, v in enumerate(values) if not math.isfinite(v))
            raise Refusal(f"{obj.name}: the vertex of VEX line {line} has no finite position" + NOTHING_WRITTEN)
        axes.append(_rounded(values))
    return list(zip(*axes))


def _report_lines(text, level='INFO', drop=()):
    lines = []
    for line in text.splitlines():
        if not line.strip() or line.startswith(drop):
            continue
        lines.append(('WARNING' if "outside -10000..10000" in line or line.startswith("skip ") else level, line))
    return lines


def export_shape(context, filepath, vorn_dir, write_shape):
    """Returns (level, message) lines for the report; raises Refusal, ToolError or WorkError."""
    shape_path = os.path.abspath(filepath)
    shape_name = os.path.basename(shape_path)
    vorn_mesh = tools.find_tool("vorn-mesh", vorn_dir)
    vorn = tools.find_tool("vorn", vorn_dir) if write_shape else None
    work = workfiles.read_work_set(shape_path, vertices=False)
    objects, skipped = _block_objects(context, shape_path, work)

    # In edit mode the mesh's attributes are empty: they live in the edit mesh
    # until object mode writes them back (sculpting and painting keep theirs apart too).
    mode = context.object.mode if context.object is not None else 'OBJECT'
    if mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    try:
        depsgraph = context.evaluated_depsgraph_get()
        coordinates = {}
        for block in work.blocks:
            obj = objects[block.number]
            _check_modifiers(obj, depsgraph)
            coordinates[block.number] = _coordinates(obj, block, _vertex_order(obj, block))
    finally:
        if mode != 'OBJECT':
            bpy.ops.object.mode_set(mode=mode)

    report = []
    if skipped:
        report.append(('INFO', f"skipped {len(skipped)} object{'s' if len(skipped) > 1 else ''} that "
                               f"{'are' if len(skipped) > 1 else 'is'} no block of {shape_name}: {_some(skipped)}"))
    # The OBJ goes into a directory of its own, never beside the shape file or into its work directory.
    private = tempfile.mkdtemp(prefix="vorn-")
    try:
        obj_path = os.path.join(private, shape_name + ".obj")
        with open(obj_path, "wb") as f:
            f.write(workfiles.obj_text(work, shape_name, coordinates))
        status, text = tools.run([vorn_mesh, "vex", shape_path, obj_path])
        if status != 0:
            raise Refusal(f"vorn-mesh vex refused (exit status {status}): " + " ".join(text.split("\n")).strip())
        report.extend(_report_lines(text, drop=("now run: ",) if write_shape else ()))
    finally:
        shutil.rmtree(private, ignore_errors=True)

    if write_shape:
        status, text = tools.run([vorn, "b", shape_path])
        if status != 0:
            raise tools.ToolError(f"vorn b {shape_path} failed (exit status {status}): {' '.join(text.split())}; "
                                  "the VEX files hold the new coordinates, the shape file is as it was")
        report.extend(_report_lines(text))
        report.insert(0, ('INFO', f"exported {len(work.blocks)} blocks into {shape_path}"))
    else:
        report.insert(0, ('INFO', f"exported {len(work.blocks)} blocks into the VEX files of {shape_name} "
                                  f"(the shape file is unchanged; vorn b {shape_name} writes them into it)"))
    return report
