# Bulk reads of a mesh's arrays (foreach_get into typed arrays), and the
# digest of its faces and edges in VEX lines: the export tells by it that faces
# were flipped, triangulated or dissolved since the import.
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
    is flipped, split or joined, or an edge added or removed. A polygon counts by two
    sums over its corners c, each with the next corner n: of c, and of c * n * n, which
    a flip changes; the polygons and the edges are summed, not sorted. All of it in
    bulk, no loop per vertex."""
    step = 1 << 17  # above any VEX line (a block has at most 65535 vertices)
    line = lines.__getitem__
    here = list(map(line, ints(mesh.loops, "vertex_index")))
    starts = ints(mesh.polygons, "loop_start")
    stops = list(map(add, starts, ints(mesh.polygons, "loop_total")))
    # The next corner is the following one, but for a polygon's last: its first.
    after = here[1:] + here[:1]
    list(map(after.__setitem__, map(sub, stops, repeat(1)), map(here.__getitem__, starts)))
    keys = None
    for terms in (here, map(mul, here, map(mul, after, after))):
        running = list(accumulate(terms, initial=0))
        sums = map(sub, map(running.__getitem__, stops), map(running.__getitem__, starts))
        keys = list(sums) if keys is None else list(map(add, map(mul, keys, repeat(1 << 64)), sums))
    ends = ints(mesh.edges, "vertices", 2)
    first, second = list(map(line, ends[0::2])), list(map(line, ends[1::2]))
    edge_keys = list(map(add, map(mul, map(min, first, second), repeat(step)), map(max, first, second)))
    return ":".join(map(str, (len(keys), len(here), sum(keys), sum(map(mul, keys, keys)),
                              len(edge_keys), sum(edge_keys), sum(map(mul, edge_keys, edge_keys)))))
