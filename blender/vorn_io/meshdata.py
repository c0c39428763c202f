# Bulk reads of a mesh's arrays (foreach_get into typed arrays), and the
# digest of its faces and edges in VEX lines: the export tells by it that faces
# were flipped, triangulated or dissolved since the import.
import hashlib
from array import array
from itertools import repeat
from operator import lt, sub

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


def vex_lines(mesh):
    """The vex_line of every vertex, or None when the mesh has no such attribute."""
    attr = mesh.attributes.get(VEX_LINE)
    if attr is None or attr.domain != 'POINT' or attr.data_type != 'INT':
        return None
    return ints(attr.data, "value")


def identity(count):
    """The vex_line of every vertex of a mesh in VEX order."""
    return array("i", range(1, count + 1))


def topology(mesh, lines, sizes=None, corners=None):
    """A digest of the mesh's polygons (their sizes, their corners in VEX order) and of
    its edges (their ends): the same when only vertices move or are sorted, another
    after a polygon is flipped, split, joined or reordered, or an edge added or
    removed. `lines` None: the mesh is in VEX order; `sizes` and `corners`, when
    given, are the mesh's own (as just made). Bulk reads hashed as bytes; a pass over
    the corners only when the vertices were reordered."""
    if corners is None:
        sizes, corners = ints(mesh.polygons, "loop_total"), ints(mesh.loops, "vertex_index")
    ends = ints(mesh.edges, "vertices", 2)
    if lines is not None and lines != identity(len(lines)):
        index = array("i", map(sub, lines, repeat(1)))  # a vertex's place in VEX order
        corners = array("i", map(index.__getitem__, corners))
        ends = array("i", map(index.__getitem__, ends))
    first, second = ends[0::2], ends[1::2]
    if not all(map(lt, first, second)):
        first, second = array("i", map(min, first, second)), array("i", map(max, first, second))
    digest = hashlib.sha256()
    for part in (sizes, corners, first, second):
        digest.update(len(part).to_bytes(8, "little"))
        digest.update(part.tobytes())
    return digest.hexdigest()


def numbers_digest(numbers):
    """A digest of a block's vertices in VEX order, x, y, z one after the other (whole
    numbers, or floats that hold them): the same for two VEX files that hold the same
    numbers, whatever their line ends."""
    # As 32-bit floats, which hold every coordinate exactly: vorn-mesh's compact
    # document gives them so, and an export's whole numbers become them in bulk.
    if not (isinstance(numbers, array) and numbers.typecode == "f"):
        numbers = array("f", numbers)
    return hashlib.sha256(numbers.tobytes()).hexdigest()
