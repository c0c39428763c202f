# Bulk reads of a mesh's arrays (foreach_get into typed arrays), and the
# digest of its faces and edges in VEX lines: the export tells by it that faces
# were flipped, triangulated or dissolved since the import.
import hashlib
import sys
from array import array
from itertools import repeat
from operator import sub

VEX_LINE = "vex_line"  # INT point attribute: the vertex's line in its VEX file, from 1


def ints(collection, prop, per_item=1):
    values = array("i", bytes(4 * per_item * len(collection)))
    if values:
        collection.foreach_get(prop, values)
    return values


def floats(collection, prop, per_item=1):
    values = array("f", bytes(4 * per_item * len(collection)))
    if values:
        collection.foreach_get(prop, values)
    return values


# Where Blender keeps a part of the mesh as an attribute of its own (4.0 and later),
# whose bulk reads and writes are far faster than the collection's per-item ones.
CORNER_VERTS = ".corner_vert"  # the loops' vertex_index
EDGE_VERTS = ".edge_verts"  # the edges' vertices, two a row
POSITIONS = "position"  # the vertices' co, three a row, where Blender requires it (4.1 and later)


def part(mesh, collection, prop, attribute):
    """What to read or write the mesh's `prop` of `collection` through in bulk: the
    attribute of its own, or else the collection; with the property name to use."""
    attr = mesh.attributes.get(attribute)
    if attr is None:
        return collection, prop
    if attribute == POSITIONS:
        # A user's attribute of that name on an older Blender is no position.
        if not getattr(attr, "is_required", False) or attr.data_type != 'FLOAT_VECTOR' or attr.domain != 'POINT':
            return collection, prop
        return attr.data, "vector"
    return attr.data, "value"


def positions(mesh):
    """What the vertices' co is read or written through in bulk, and its property name."""
    return part(mesh, mesh.vertices, "co", POSITIONS)


def polygon_sizes(mesh):
    """The number of corners of each polygon. Blender 4 and later keep the polygons as
    ascending offsets into the corners, and derive loop_total from them one by one: there
    the sizes are the differences of the starts, taken on big integers of 32-bit lanes
    (each lane's difference is at least 0, so none borrows from the next)."""
    polygons = mesh.polygons
    if not polygons or not type(polygons[0]).bl_rna.properties["loop_total"].is_readonly:
        return ints(polygons, "loop_total")
    starts = ints(polygons, "loop_start")
    ends = starts[1:]
    ends.append(len(mesh.loops))
    a, b = (int.from_bytes(x.tobytes(), sys.byteorder) for x in (starts, ends))
    sizes = array("i")
    sizes.frombytes((b - a).to_bytes(4 * len(starts), sys.byteorder))
    return sizes


def corner_verts(mesh):
    return ints(*part(mesh, mesh.loops, "vertex_index", CORNER_VERTS))


def edge_verts(mesh):
    return ints(*part(mesh, mesh.edges, "vertices", EDGE_VERTS), 2)


_IDENTITY = []  # 1 .. 65535, made once: the most vertices a block header counts


def vex_lines(mesh):
    """The vex_line of every vertex, or None when the mesh has no such attribute."""
    attr = mesh.attributes.get(VEX_LINE)
    if attr is None or attr.domain != 'POINT' or attr.data_type != 'INT':
        return None
    return ints(attr.data, "value")


def identity(count):
    """The vex_line of every vertex of a mesh in VEX order."""
    if count > 65535:
        return array("i", range(1, count + 1))
    if not _IDENTITY:
        _IDENTITY.append(array("i", range(1, 65536)))
    return _IDENTITY[0][:count]


def topology(mesh, lines, sizes=None, corners=None):
    """A digest of the mesh's polygons (their sizes, their corners in VEX order) and of
    its edges (their ends): the same when only vertices move or are sorted, another
    after a polygon is flipped, split, joined or reordered, or an edge added or
    removed. `lines` None: the mesh is in VEX order; `sizes` and `corners`, when
    given, are the mesh's own (as just made). Bulk reads hashed as bytes; a pass over
    the corners only when the vertices were reordered."""
    if corners is None:
        sizes, corners = polygon_sizes(mesh), corner_verts(mesh)
    ends = edge_verts(mesh)
    if lines is not None and lines != identity(len(lines)):
        index = array("i", map(sub, lines, repeat(1)))  # a vertex's place in VEX order
        corners = array("i", map(index.__getitem__, corners))
        ends = array("i", map(index.__getitem__, ends))
    first, second = ends[0::2], ends[1::2]
    if not not_above(first, second):  # else (min, max) of each edge is (first, second)
        first, second = array("i", map(min, first, second)), array("i", map(max, first, second))
    digest = hashlib.sha256()
    for part in (sizes, corners, first, second):
        digest.update(len(part).to_bytes(8, "little"))
        digest.update(part.tobytes())
    return digest.hexdigest()


def not_above(first, second):
    """Whether first[k] <= second[k] for every k, for arrays of 32-bit numbers in
    0 .. 2**31 - 1 (vertex numbers), in bulk: read as integers of 32-bit lanes,
    second + 2**31 - first keeps every lane in 1 .. 2**32 - 1, so none borrows from the
    next, and a lane's top bit is set exactly where first[k] <= second[k]."""
    n = len(first)
    if n != len(second):
        raise ValueError("arrays of different lengths")
    top = array("i", [-1 << 31]) * n
    a, b, t = (int.from_bytes(x.tobytes(), sys.byteorder) for x in (first, second, top))
    return (b + t - a) & t == t


def numbers_digest(numbers):
    """A digest of a block's vertices in VEX order, x, y, z one after the other (whole
    numbers, or floats that hold them): the same for two VEX files that hold the same
    numbers, whatever their line ends."""
    # As 32-bit floats, which hold every coordinate exactly: vorn-mesh's compact
    # document gives them so, and an export's whole numbers become them in bulk.
    if not (isinstance(numbers, array) and numbers.typecode == "f"):
        numbers = array("f", numbers)
    return hashlib.sha256(numbers.tobytes()).hexdigest()
