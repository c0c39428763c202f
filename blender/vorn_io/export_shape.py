# Export: what the viewport shows of each block object (the evaluated mesh, with
# its shape keys, modifiers and object transform), mapped back to VEX lines
# through the import's point attribute, goes to `vorn-mesh apply` as new
# vertices in VEX order, with the fingerprints the import kept. vorn-mesh
# checks them, writes the VEX files and rebuilds the shape file; everything the
# add-on checks is checked before anything is written.
import base64
import json
import math
import os
import re
import shutil
import tempfile
from array import array

import bpy

from . import known, meshdata, paths, tools
from .import_shape import (AXES, PROP_BLOCK, PROP_BLOCKS, PROP_COUNT, PROP_FORWARD, PROP_IMPORT, PROP_NAMES,
                           PROP_NUMBERS, PROP_SCALE, PROP_SHAPE_PRINT, PROP_SHAPE_REBUILT, PROP_START, PROP_TOPOLOGY,
                           PROP_UP, PROP_VEX, PROP_VEX_PRINT, VEX_LINE, shape_to_blender)

NOTHING_WRITTEN = "; nothing written"
LOW, HIGH = -32768, 32767


# A fingerprint as vorn-mesh json writes it: the size and the 128-bit hash.
_FINGERPRINT = re.compile(r"^[0-9]+:[0-9a-f]{32}$")


class Refusal(Exception):
    """The export cannot be exact: nothing is written, the message says why."""


def _some(numbers, limit=5):
    shown = ", ".join(str(n) for n in numbers[:limit])
    return shown + (f" and {len(numbers) - limit} more" if len(numbers) > limit else "")


def _plural(count, one, many):
    return f"{count} {one if count == 1 else many}"


def source_shape(context):
    """The shape file the active object, or else the first block object, comes from."""
    active = context.view_layer.objects.active
    candidates = ([active] if active is not None else []) + list(context.scene.objects)
    for obj in candidates:
        if paths.is_block(obj):
            now, kept = paths.resolve(obj)
            if now or kept:
                return now or kept
    return ""


class Block:
    """One block object and what the export takes from it."""

    def __init__(self, obj, number):
        self.obj = obj
        self.number = number
        self.vex = obj.get(PROP_VEX)
        self.count = obj.get(PROP_COUNT)
        self.fingerprint = obj.get(PROP_VEX_PRINT)
        self.start = obj.get(PROP_START)
        self.co = None  # x, y, z of each vertex in the mesh's order, shape-file axes, floats
        self.lines = None  # the VEX line of each vertex of the mesh, None when in VEX order
        self.coordinates = None  # x, y, z of each vertex in VEX order as vorn-mesh apply wrote them
        self.to_local = None  # from shape-file coordinates to the object's mesh
        self.faces_changed = False
        self.mirror = None  # what mirrors the object, when its transform turns its faces inside out


def _import_of(obj):
    made = obj.get(PROP_IMPORT)
    return made if isinstance(made, str) else ""  # "": an import that did not record it


def _missing_name(j, objects):
    """The object of block j as the import named it (block_1.001 beside another model's
    block_1), or as it is when it is only out of the scene; None when nothing tells."""
    made = _import_of(objects[0])
    for obj in bpy.data.objects:
        if obj.get(PROP_BLOCK) == j and _import_of(obj) == made and paths.is_block(obj) and obj not in objects:
            return obj.name
    for collection in bpy.data.collections:
        names = collection.get(PROP_NAMES)
        if made and collection.get(PROP_IMPORT) == made and isinstance(names, str):
            names = names.split("\n")
            return names[j] if j < len(names) else None
    return None


def _block_objects(context, target):
    """Block number -> Block, the names of the objects that are no block of the target,
    the import the objects come from, and notes; refuses what cannot be exported."""
    name = os.path.basename(target)
    mine, strays, skipped = [], [], []
    for obj in context.scene.objects:
        if obj.type != 'MESH' or not paths.is_block(obj):
            skipped.append(obj.name)
            continue
        now, kept = paths.resolve(obj)
        if now and paths.key(now) == paths.key(target):
            mine.append((obj, now, kept))
        else:
            if kept and paths.key(kept) == paths.key(target):
                strays.append((obj, now))
            skipped.append(obj.name)
    if not mine:
        if strays:
            obj, now = strays[0]
            raise Refusal(f"{obj.name} was imported from {target}, but its path {obj.get(paths.PROP_SHAPE)} names "
                          f"{now or 'no file (the .blend is not saved)'} from this .blend: export into that file, "
                          f"or import {target} again" + NOTHING_WRITTEN)
        raise Refusal(f"no object in the scene comes from {target}: import it first, "
                      "or choose the shape file the blocks came from" + NOTHING_WRITTEN)
    notes = []
    for obj, now, kept in mine:
        if kept and paths.key(kept) != paths.key(now):
            if not os.path.isfile(now):
                raise Refusal(f"{obj.name}: its path {obj.get(paths.PROP_SHAPE)} names {now} from this .blend, "
                              f"which is no file; it was imported from {kept}: open the .blend in its project "
                              "folder, or import the shape file again" + NOTHING_WRITTEN)
            notes.append(f"the blocks were imported from {kept}; this .blend's copy is {now}")
    imports = {}
    for obj, _, _ in mine:
        imports.setdefault(_import_of(obj), []).append(obj.name)
    if len(imports) > 1:
        newest = max(imports)
        older = sorted(n for made, names in imports.items() if made != newest for n in names)
        raise Refusal(f"the objects of {name} come from {len(imports)} imports: the older ones are {_some(older)} "
                      f"(the newest import made {_some(sorted(imports[newest]))}): delete the older ones, or import "
                      f"{name} again" + NOTHING_WRITTEN)
    (made,) = imports
    totals = {obj.get(PROP_BLOCKS) for obj, _, _ in mine}
    if len(totals) > 1:
        raise Refusal(f"the objects of {name} come from more than one import ("
                      f"{_some(sorted(o.name for o, _, _ in mine))}): delete the older ones, or import {name} again"
                      + NOTHING_WRITTEN)
    (total,) = totals
    owners = {}
    for obj, _, _ in mine:
        j = obj.get(PROP_BLOCK)
        b = Block(obj, j)
        if (not isinstance(total, int) or not isinstance(j, int) or not 0 <= j < total or not isinstance(b.vex, str)
                or not isinstance(b.count, int) or b.count < 0 or not isinstance(b.fingerprint, str)
                or not isinstance(b.start, int)):
            raise Refusal(f"{obj.name}: the import's properties (vorn_block, vorn_vex, ...) are not valid: "
                          f"import {name} again" + NOTHING_WRITTEN)
        shape_print = obj.get(PROP_SHAPE_PRINT)
        if not (isinstance(shape_print, str) and _FINGERPRINT.match(shape_print) and _FINGERPRINT.match(b.fingerprint)):
            raise Refusal(f"{obj.name} was imported by an older version of the add-on, whose fingerprints this "
                          f"one cannot check: import {name} again" + NOTHING_WRITTEN)
        owners.setdefault(j, []).append(b)
    for j, blocks in sorted(owners.items()):
        if len(blocks) > 1:
            raise Refusal(f"block {j} has {len(blocks)} objects ({', '.join(sorted(b.obj.name for b in blocks))}): "
                          "delete the copies" + NOTHING_WRITTEN)
    for j in range(total):
        if j not in owners:
            gone = _missing_name(j, [blocks[0].obj for blocks in owners.values()])
            raise Refusal(f"block {j} of {name} has no object in the scene: "
                          f"{gone or f'the object of block {j}'} was deleted or taken out of the scene"
                          + NOTHING_WRITTEN)
    return {j: blocks[0] for j, blocks in owners.items()}, skipped, made, notes


def _order(block, lines):
    """The VEX line of every vertex when the mesh is in another order (None: the mesh is
    in VEX order); refuses when vertices were deleted, merged, added or duplicated."""
    n = block.count
    identity = meshdata.identity(n)
    if lines == identity or (len(lines) == n and array("i", sorted(lines)) == identity):
        return None if lines == identity else lines
    where = [-1] * (n + 1)
    strangers, repeated = 0, []
    for index, line in enumerate(lines):
        if line < 1 or line > n:
            strangers += 1
        elif where[line] >= 0:
            repeated.append(line)
        else:
            where[line] = index
    missing = [line for line in range(1, n + 1) if where[line] < 0]
    causes = []
    if missing:
        causes.append(f"VEX line{'s' if len(missing) > 1 else ''} {_some(missing)} "
                      f"{'have' if len(missing) > 1 else 'has'} no vertex (deleted or merged)")
    if repeated:
        causes.append(f"VEX line{'s' if len(repeated) > 1 else ''} {_some(sorted(set(repeated)))} "
                      "on more than one vertex (duplicated, extruded or subdivided)")
    if strangers:
        causes.append(f"{_plural(strangers, 'vertex', 'vertices')} without a VEX line (added)")
    raise Refusal(f"{block.obj.name} has {len(lines)} vertices, block {block.number} ({block.vex}) has {n}: "
                  + "; ".join(causes) + ". Edit by moving vertices only" + NOTHING_WRITTEN)


def _matrix(block):
    """From the object's local space to shape-file coordinates: the object transform, then
    the import's axes and scale undone."""
    obj = block.obj
    forward, up, scale = obj.get(PROP_FORWARD), obj.get(PROP_UP), obj.get(PROP_SCALE)
    if (forward not in AXES or up not in AXES or forward[-1] == up[-1] or not isinstance(scale, (int, float))
            or not math.isfinite(scale) or scale <= 0):
        raise Refusal(f"{obj.name}: the import's axes and scale in its properties {PROP_FORWARD}, {PROP_UP}, "
                      f"{PROP_SCALE} are not valid: import the shape file again" + NOTHING_WRITTEN)
    return shape_to_blender(forward, up, float(scale)).inverted()


def _scales(obj):
    """"scale -1 on x", "scale -1 on x, y and z", "scale -2 on x and -1 on z": an object's
    negative scales (with its delta scale), or ''."""
    negative = [(axis, a * d) for axis, a, d in zip("xyz", obj.scale, obj.delta_scale) if a * d < 0]
    values = {v for _, v in negative}
    if not negative:
        return ""
    if len(values) == 1:
        axes = [axis for axis, _ in negative]
        return f"scale {values.pop():g} on " + (", ".join(axes[:-1]) + " and " + axes[-1] if len(axes) > 1 else axes[0])
    parts = [f"{v:g} on {axis}" for axis, v in negative]
    return "scale " + ", ".join(parts[:-1]) + " and " + parts[-1]


def _mirror(obj):
    """What makes the object's transform a mirror: its scales and its parents'."""
    causes = [_scales(obj)] if _scales(obj) else []
    parent = obj.parent
    while parent is not None:
        if _scales(parent):
            causes.append(f"its parent {parent.name}: {_scales(parent)}")
        parent = parent.parent
    return "; ".join(causes) or "its transform turns it inside out"


def _mirrored(block):
    return (f"{block.obj.name} is mirrored ({block.mirror}): the shape file's faces would face inward; apply a "
            "mirror that keeps the faces, or export with 'Allow mirrored' on" + NOTHING_WRITTEN)


def _take(block, depsgraph):
    """The evaluated mesh of a block object in shape-file coordinates, rounded (halves away
    from zero), in VEX order; and whether its faces or edges differ from the import's."""
    obj = block.obj
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        if len(mesh.vertices) != len(obj.data.vertices):
            shown = [m.name for m in obj.modifiers if m.show_viewport]
            several = len(shown) > 1
            what = (f"the modifier{'s' if several else ''} {', '.join(shown)} "
                    f"{'change' if several else 'changes'}") if shown else "its evaluation changes"
            raise Refusal(f"{obj.name}: {what} the number of vertices ({len(obj.data.vertices)} to "
                          f"{len(mesh.vertices)}): apply or remove {'them' if several else 'it'}, or hide "
                          f"{'them' if several else 'it'} in the viewport" + NOTHING_WRITTEN)
        lines = meshdata.vex_lines(mesh)
        if lines is None:
            if meshdata.vex_lines(obj.data) is None:
                raise Refusal(f"{obj.name} has no integer point attribute {VEX_LINE}, which the import gives every "
                              "vertex: import the shape file again" + NOTHING_WRITTEN)
            raise Refusal(f"{obj.name}: its modifiers drop the point attribute {VEX_LINE}: apply or remove them"
                          + NOTHING_WRITTEN)
        block.lines = _order(block, lines)
        block.faces_changed = meshdata.topology(mesh, block.lines) != obj.get(PROP_TOPOLOGY)
        matrix = _matrix(block) @ evaluated.matrix_world
        if matrix.to_3x3().determinant() < 0:
            block.mirror = _mirror(obj)
        block.to_local = matrix.inverted_safe()
        mesh.transform(matrix)
        # Rounded, checked and put in VEX order by vorn-mesh apply, which refuses a
        # vertex that has no finite position or lies outside what a vertex holds.
        block.co = meshdata.floats(*meshdata.positions(mesh), 3)
    finally:
        evaluated.to_mesh_clear()


def _sent_rows(block):
    """The vertices as apply took them, (x, y, z) in VEX order: each coordinate rounded,
    halves away from zero (v + 0.5 is exact for a single-precision v, and int() cuts
    towards zero)."""
    rounded = [int(v + math.copysign(0.5, v)) for v in block.co]
    rows = _rows(rounded)
    if block.lines is None:
        return rows
    placed = [None] * len(rows)
    for row, line in zip(rows, block.lines):
        placed[line - 1] = row
    return placed


def _rows(coordinates):
    """Flat coordinates as (x, y, z) rows."""
    each = iter(coordinates)
    return list(zip(each, each, each))


def _changed_since(shape_name, block=None):
    if block is None:
        return f"{shape_name} changed since the import: import it again" + NOTHING_WRITTEN
    return (f"{block.obj.name}: its VEX file {block.vex} changed since the import: import {shape_name} again"
            + NOTHING_WRITTEN)


def _overlapping(blocks):
    """The blocks whose vertex bytes overlap another block's."""
    spans = sorted((b.start, b.start + 6 * b.count, j) for j, b in blocks.items() if b.count)
    found, reach, last = set(), -1, None
    for start, stop, j in spans:
        if start < reach:
            found.update((j, last))
        if stop > reach:
            reach, last = stop, j
    return found


def _followers(blocks, shared):
    """The vertices that vorn-mesh apply moved in the blocks it names as sharing bytes with a
    changed one, as (block, VEX line, vertex), as their VEX files now hold them: each object
    is made to show them, so that the next export sends them as the files now hold them."""
    followers = []
    for j in shared:
        if j not in blocks:
            continue
        block = blocks[j]
        now = block.coordinates
        rows = list(zip(map(int, now[0::3]), map(int, now[1::3]), map(int, now[2::3])))
        followers.extend((block, k + 1, new) for k, (old, new) in enumerate(zip(_sent_rows(block), rows))
                         if tuple(old) != new)
    return followers


def _follow(followers):
    """Each vertex that another block moved through their shared bytes is put where the
    shape file now holds it, in the object's mesh and its shape keys."""
    from mathutils import Vector

    notes = []
    for block, line, vertex in followers:
        obj = block.obj
        lines = meshdata.vex_lines(obj.data)
        index = list(lines).index(line)
        co = block.to_local @ Vector(vertex)
        obj.data.vertices[index].co = co
        if obj.data.shape_keys is not None:
            for key in obj.data.shape_keys.key_blocks:
                key.data[index].co = co
        obj.data.update()
        notes.append(f"{obj.name}: VEX line {line} shares its bytes with another block, which moved them: "
                     f"it now shows {vertex[0]}, {vertex[1]}, {vertex[2]}")
    return notes


def _packed(values):
    """An array of 32-bit numbers as vorn-mesh takes it: base64 of its little-endian bytes."""
    return base64.b64encode(tools.little(values)).decode("ascii")


def _edits(fingerprint, blocks, write_shape):
    # The floats as Blender holds them: vorn-mesh rounds, checks and orders them.
    parts = [f'{{"block":{b.number},"vex":{json.dumps(b.vex)},"fingerprint":{json.dumps(b.fingerprint)},'
             f'"vertices":"{_packed(b.co)}"' + (f',"lines":"{_packed(b.lines)}"' if b.lines is not None else "") + "}"
             for b in blocks]
    return (f'{{"vorn_mesh_json":{tools.JSON_VERSION},"shape":{{"fingerprint":{json.dumps(fingerprint)}}},'
            f'"write_shape":{"true" if write_shape else "false"},"blocks":[' + ",".join(parts) + "]}\n")


# A coordinate apply refuses: "block J VEX line K: coordinate V ...".
_COORDINATE = re.compile(r"^block (\d+) VEX line (\d+): coordinate (\S+) (is not a finite number|out of range "
                         r"-32768\.\.32767); nothing written$")
_CHANGED_SINCE = re.compile(r"^(.*) changed since it was read; nothing written$")
_BLOCK_CHANGED = re.compile(r"^block (\d+): (\d+) vert(?:ex|ices) changed \(.* lines? ([0-9, -]+)\)$")
_BLOCK = re.compile(r"\bblock (\d+)\b")
_SHARED = re.compile(r"^block (\d+): \d+ vert(?:ex|ices) changed \(.*\), bytes it shares with ")
# "PATH line K: makes a block header at byte P; ..." and "... unmakes the block header ...":
# the next extraction will find other blocks.
_HEADER = re.compile(r"^(.*) line (\d+): ((?:makes a|unmakes the) block header at byte \d+; the next extraction .*)$")


def _in_own_terms(line, shape_name, blocks, private):
    """A line of vorn-mesh apply in the add-on's terms: object names for block numbers,
    VEX lines, no temporary path."""
    line = line.replace(private + os.sep, "").replace(private, "")
    vex_owner = {b.vex: b for b in blocks.values()}
    m = _CHANGED_SINCE.match(line)
    if m:
        return _changed_since(shape_name, vex_owner.get(m.group(1)))
    m = _COORDINATE.match(line)
    if m and int(m.group(1)) in blocks:
        name = blocks[int(m.group(1))].obj.name
        if m.group(4).startswith("is not"):
            return f"{name}: the vertex of VEX line {m.group(2)} has no finite position" + NOTHING_WRITTEN
        return (f"{name}: the vertex of VEX line {m.group(2)} has a coordinate of {m.group(3)} in the shape file's "
                f"axes, outside {LOW}..{HIGH}" + NOTHING_WRITTEN)
    m = _HEADER.match(line)
    if m:
        vex = os.path.basename(m.group(1))
        owner = vex_owner.get(vex)
        return f"{owner.obj.name if owner else vex}: VEX line {m.group(2)} {m.group(3)}"
    m = _BLOCK_CHANGED.match(line)
    if m and int(m.group(1)) in blocks:
        count = int(m.group(2))
        return (f"{blocks[int(m.group(1))].obj.name}: {_plural(count, 'vertex', 'vertices')} changed "
                f"(VEX line{'s' if count > 1 else ''} {m.group(3).strip()})")
    if line == "nothing changed":
        return "nothing changed: the shape file holds every vertex where the objects show it"
    # "PATH line K" of the rebuild's messages (two blocks that set a shared byte to
    # different values, say): the object's VEX line.
    for b in blocks.values():
        line = re.sub(r"\S*" + re.escape(b.vex) + r" line (\d+)", lambda m, b=b: f"{b.obj.name} VEX line {m.group(1)}",
                      line)
    return _BLOCK.sub(lambda b: blocks[int(b.group(1))].obj.name if int(b.group(1)) in blocks else b.group(0), line)


def _accepted_prints(vorn_mesh, target, blocks, made):
    """The fingerprints of the shape file and of the VEX files as they are on disk now,
    which the edits name; refuses unless each file is as this model's import or one of its
    exports found or left it. Undo puts older fingerprints back on some objects, not the
    files: what the session's record knows counts as well. A VEX file saved again with
    other line ends holds the same numbers, and so counts as unchanged."""
    name, key = os.path.basename(target), paths.key(target)
    try:
        now = tools.read_blocks(vorn_mesh, target, lists=False)
    except tools.ToolError:
        # Work files vorn-mesh does not take (two extractions, say): apply refuses them
        # too, after its own check of the shape file.
        return next(iter(blocks.values())).obj.get(PROP_SHAPE_PRINT)
    if len(now.blocks) != len(blocks) or any(now.blocks[j]["vex"] != b.vex for j, b in blocks.items()):
        raise Refusal(_changed_since(name))
    shapes = known.shapes(key, made).union(*({b.obj.get(PROP_SHAPE_PRINT), b.obj.get(PROP_SHAPE_REBUILT)}
                                             for b in blocks.values()))
    if now.fingerprint not in shapes:
        raise Refusal(_changed_since(name))
    unknown = [j for j, b in sorted(blocks.items())
               if now.blocks[j]["fingerprint"] != b.fingerprint
               and now.blocks[j]["fingerprint"] not in known.vex_prints(key, made, j)]
    if unknown:
        try:
            full = tools.read_blocks(vorn_mesh, target)
        except tools.ToolError:
            # A VEX file saved otherwise that vorn-mesh no longer reads: not as imported.
            raise Refusal(_changed_since(name, blocks[unknown[0]])) from None
        for j in unknown:
            numbers = known.numbers(key, made, j) | {blocks[j].obj.get(PROP_NUMBERS)}
            if (full.fingerprint != now.fingerprint or full.blocks[j]["fingerprint"] != now.blocks[j]["fingerprint"]
                    or meshdata.numbers_digest(full.blocks[j]["vertices"]) not in numbers):
                raise Refusal(_changed_since(name, blocks[j]))
    for j, block in blocks.items():
        block.fingerprint = now.blocks[j]["fingerprint"]
    return now.fingerprint


def _rebuilt_print(vorn, vorn_mesh, target):
    """The fingerprint the shape file will have once vorn b takes the VEX files as they
    are now: vorn b run on copies in a private directory; None when that fails."""
    name = os.path.basename(target)
    work = "tmp_" + name
    private = tempfile.mkdtemp(prefix="vorn-")
    try:
        copy = os.path.join(private, name)
        shutil.copyfile(target, copy)
        os.mkdir(os.path.join(private, work))
        for entry in os.scandir(os.path.join(os.path.dirname(target), work)):
            if entry.is_file():
                shutil.copyfile(entry.path, os.path.join(private, work, entry.name))
        status, _ = tools.run([vorn, "b", copy])
        return tools.read_blocks(vorn_mesh, copy, lists=False).fingerprint if status == 0 else None
    except (OSError, tools.ToolError):
        return None
    finally:
        shutil.rmtree(private, ignore_errors=True)


def _refresh(target, blocks, made, now, rebuilt):
    """The fingerprints of the files as the export left them (`now`, which vorn-mesh apply
    printed), kept on the objects and in the session's record for the next export."""
    if len(now.blocks) != len(blocks) or any(now.blocks[j]["vex"] != b.vex for j, b in blocks.items()):
        raise tools.ToolError(f"{os.path.basename(target)} has other blocks after the export: import it again")
    shape_print = now.fingerprint
    for j, block in blocks.items():
        block.fingerprint = now.blocks[j]["fingerprint"]
    recorded = {}
    for j, block in blocks.items():
        numbers = meshdata.numbers_digest(block.coordinates)
        block.obj[PROP_VEX_PRINT] = block.fingerprint
        block.obj[PROP_SHAPE_PRINT] = shape_print
        block.obj[PROP_NUMBERS] = numbers
        if rebuilt:
            block.obj[PROP_SHAPE_REBUILT] = rebuilt
        elif PROP_SHAPE_REBUILT in block.obj:
            del block.obj[PROP_SHAPE_REBUILT]
        recorded[j] = (block.fingerprint, numbers)
    known.remember(paths.key(target), made, shape_print, recorded)
    if rebuilt:
        known.remember(paths.key(target), made, rebuilt, {})


def _apply(vorn_mesh, target, fingerprint, blocks, write_shape):
    """vorn-mesh apply of the blocks' vertices: its exit status, its text, the private
    directory the edits were in (gone), and once it applied them the fingerprints of the
    files as it left them (the document it prints after its lines)."""
    # The edits go into a directory of their own, never beside the shape file or into its work directory.
    private = tempfile.mkdtemp(prefix="vorn-")
    try:
        edits = os.path.join(private, "edits.json")
        with open(edits, "w", encoding="utf-8", newline="\n") as f:
            f.write(_edits(fingerprint, [blocks[j] for j in sorted(blocks)], write_shape))
        status, out = tools.run_bytes([vorn_mesh, "apply", "--fingerprints", target, edits])
    finally:
        shutil.rmtree(private, ignore_errors=True)
    at = out.find(b'{"vorn_mesh_json"') if status == 0 else -1
    while at > 0 and out[at - 1:at] != b"\n":  # the document begins a line
        at = out.find(b'{"vorn_mesh_json"', at + 1)
    if status == 0 and at < 0:
        raise tools.ToolError("vorn-mesh apply printed no fingerprints: install vorn-mesh and the add-on of one release")
    text = out[:at if at >= 0 else len(out)].decode("utf-8", "replace")
    after = tools.read_document(out[at:], False) if at >= 0 else None
    if after is not None:
        # The vertices of each block as its VEX file now holds them, in VEX order.
        try:
            for j, block in blocks.items():
                block.coordinates = tools.unpack(after.blocks[j]["vertices"], "f")
                if len(block.coordinates) != 3 * block.count:
                    raise ValueError(f"block {j}: its vertices")
        except (AttributeError, IndexError, KeyError, TypeError, ValueError) as e:
            raise tools.ToolError(f"vorn-mesh apply gave fingerprints the add-on cannot read ({e}): install "
                                  "vorn-mesh and the add-on of one release") from e
    return status, text, private, after


def export_shape(context, filepath, tool_dir, write_shape, allow_mirrored=False):
    """Returns (level, message) lines for the report; raises Refusal or ToolError."""
    target = os.path.normpath(os.path.abspath(filepath))
    shape_name = os.path.basename(target)
    vorn_mesh = tools.find_tool("vorn-mesh", tool_dir)
    vorn = None if write_shape else tools.find_tool("vorn", tool_dir)
    blocks, skipped, made, notes = _block_objects(context, target)

    # In edit mode the mesh's attributes are empty: they live in the edit mesh
    # until object mode writes them back (sculpting and painting keep theirs apart too).
    mode = context.object.mode if context.object is not None else 'OBJECT'
    if mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    try:
        depsgraph = context.evaluated_depsgraph_get()
        for j in sorted(blocks):
            _take(blocks[j], depsgraph)
        mirrored = [blocks[j] for j in sorted(blocks) if blocks[j].mirror]
        if mirrored and not allow_mirrored:
            raise Refusal(_mirrored(mirrored[0]))
        # The fingerprints on the objects, when they agree; else, or after apply finds the
        # files otherwise (an undo), those on disk, when this model's import or exports left them so.
        prints = {b.obj.get(PROP_SHAPE_PRINT) for b in blocks.values()}
        checked = len(prints) > 1 or bool(_overlapping(blocks))
        fingerprint = _accepted_prints(vorn_mesh, target, blocks, made) if checked else prints.pop()
    finally:
        if mode != 'OBJECT':
            bpy.ops.object.mode_set(mode=mode)

    report = [('INFO', n) for n in notes]
    if skipped:
        report.append(('INFO', f"skipped {len(skipped)} object{'s' if len(skipped) > 1 else ''} that "
                               f"{'are' if len(skipped) > 1 else 'is'} no block of {shape_name}: {_some(skipped)}"))
    for block in mirrored:
        report.append(('WARNING', f"{block.obj.name} is mirrored ({block.mirror}): written as shown, with 'Allow "
                                  "mirrored' on; the shape file keeps its polygons, so their faces now face inward"))
    for j in sorted(blocks):
        if blocks[j].faces_changed:
            report.append(('WARNING', f"{blocks[j].obj.name}: its faces were changed (flipped, triangulated or "
                                      "dissolved): faces are not written back, the shape file keeps its polygons; "
                                      "the vertices are written"))
    status, text, private, after = _apply(vorn_mesh, target, fingerprint, blocks, write_shape)
    if status != 0 and not checked and any(map(_CHANGED_SINCE.match, text.splitlines())):
        fingerprint = _accepted_prints(vorn_mesh, target, blocks, made)  # nothing was written
        status, text, private, after = _apply(vorn_mesh, target, fingerprint, blocks, write_shape)
    lines = [_in_own_terms(l, shape_name, blocks, private) for l in text.splitlines() if l.strip()]
    if status != 0:
        raise Refusal(" ".join(lines) if lines else f"vorn-mesh apply failed (exit status {status})")
    # Where blocks overlap, apply merges their bytes as vorn b does and rewrites the VEX
    # file of each block that shares a changed byte; its object follows.
    followers = _followers(blocks, [int(m.group(1)) for m in map(_SHARED.match, text.splitlines()) if m])
    rebuilt = None if write_shape else _rebuilt_print(vorn, vorn_mesh, target)
    _refresh(target, blocks, made, after, rebuilt)
    # A block header that an edit makes or unmakes is a warning, as is vorn b's.
    report.extend(('WARNING' if _HEADER.match(r) else 'INFO', l)
                  for r, l in zip([r for r in text.splitlines() if r.strip()], lines))
    report.extend(('INFO', l) for l in _follow(followers))
    if write_shape:
        report.insert(0, ('INFO', f"exported {len(blocks)} blocks into {target}"))
    else:
        report.insert(0, ('INFO', f"exported {len(blocks)} blocks into the VEX files of {shape_name} "
                                  f"(the shape file is unchanged; vorn b {shape_name} writes them into it)"))
    return report
