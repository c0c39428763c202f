# Bulk reads of a mesh's arrays (foreach_get into typed arrays), and the
# digest of its faces and edges in VEX lines: the export tells by it that faces
# were flipped, triangulated or dissolved since the import.
import hashlib
from array import array
from itertools import accumulate, repeat
from operator import add, mul, sub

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


def topology(mesh, lines):
    """A digest of the mesh's polygons and edges in VEX lines: the same for any order of
    the vertices, edges, polygons and of a polygon's corners, another after a polygon
    is flipped, split or joined, or an edge added or removed. A polygon counts by three
    sums over its corners c with the next corner n: c, c * c and c * n * n (the last
    changes when the polygon is flipped); all of it in bulk, no loop per vertex."""
    step = 1 << 17  # above any VEX line (a block has at most 65535 vertices)
    line = lines.__getitem__
    corner_vertex = ints(mesh.loops, "vertex_index")
    corner_edge = ints(mesh.loops, "edge_index")
    ends = ints(mesh.edges, "vertices", 2)
    starts = ints(mesh.polygons, "loop_start")
    totals = ints(mesh.polygons, "loop_total")
    first, second = list(map(line, ends[0::2])), list(map(line, ends[1::2]))
    edge_keys = sorted(map(add, map(mul, map(min, first, second), repeat(step)), map(max, first, second)))
    # The corner's edge leads to the next corner: its other end.
    end_sums = list(map(add, ends[0::2], ends[1::2]))
    here = list(map(line, corner_vertex))
    after = list(map(line, map(sub, map(end_sums.__getitem__, corner_edge), corner_vertex)))
    stops = list(map(add, starts, totals))
    polygon_keys = []
    for terms in (here, map(mul, here, here), map(mul, here, map(mul, after, after))):
        running = list(accumulate(terms, initial=0))
        polygon_keys.append(list(map(sub, map(running.__getitem__, stops), map(running.__getitem__, starts))))
    polygons = sorted(zip(totals, *polygon_keys))
    digest = hashlib.sha256()
    digest.update(repr((len(polygons), len(edge_keys))).encode())
    digest.update(repr(polygons).encode())
    digest.update(array("q", edge_keys).tobytes())
    return digest.hexdigest()
