# The work files of one extraction, read as strictly as vorn-mesh reads them:
# the same file names, the same line rules and the same messages, so a VEX or
# FAC file that vorn-mesh refuses is refused here too.
import os
import re

LINE_END = b"\r\n" if os.name == "nt" else b"\n"

_DIGITS = re.compile(rb"[0-9]+\Z")
_INTEGER = re.compile(rb"(?:\+?[0-9]+|-[0-9]+)\Z")
_INT32_MAX = 2**31 - 1
_INT64_MIN, _INT64_MAX = -(2**63), 2**63 - 1


class WorkError(Exception):
    """A work directory or file that cannot be read as one extraction's."""


class Block:
    """One block as its work files describe it; vertex numbers are block-local."""

    def __init__(self, number, count, start, vex_name):
        self.number = number
        self.count = count  # vertices, from the name; the VEX file holds as many lines
        self.start = start  # byte position of the first vertex, from the name
        self.vex_name = vex_name
        self.fac_name = "FAC" + vex_name[3:]
        self.vertices = []  # (x, y, z) per VEX line
        self.faces = []  # the FAC lists, in file order
        self.notes = []


class WorkSet:
    def __init__(self, directory):
        self.directory = directory
        self.block_count = 0
        self.blocks = []  # block j at row j


def work_dir(shape_path):
    """The work directory of a shape file: tmp_<name> beside it."""
    head, name = os.path.split(shape_path)
    return os.path.join(head, "tmp_" + name)


def _blank_trim(field):
    return field.strip(b" \t")


def parse_work_name(name, prefix):
    """The numbers (count, block, vertices, start) of KIND_<base>_<count>_<j>_<n>_<start>_.TXT,
    or None. The base may hold '_', so the numbers lie between the known prefix and suffix."""
    suffix = "_.TXT"
    if len(name) < len(prefix) + len(suffix) or not name.startswith(prefix) or not name.endswith(suffix):
        return None
    parts = name[len(prefix) : len(name) - len(suffix)].split("_")
    if len(parts) != 4:
        return None
    numbers = []
    for part in parts:
        digits = part.encode("utf-8", "surrogateescape")
        if not _DIGITS.match(digits) or int(digits) > _INT32_MAX:
            return None
        numbers.append(int(digits))
    return tuple(numbers)


def _lines(data):
    """(number, line) for every line, counted from 1: the line end, one trailing CR and a
    leading UTF-8 byte order mark dropped; a last line without a line end counts."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    if not data:
        return
    pieces = data.split(b"\n")
    if data.endswith(b"\n"):
        pieces.pop()
    for number, line in enumerate(pieces, 1):
        yield number, line[:-1] if line.endswith(b"\r") else line


# The lines vorn e writes: plain integers between single commas. Eighteen digits
# at most, so every value fits 64 bits without a check.
_PLAIN = re.compile(rb"-?[0-9]{1,18}(?:,-?[0-9]{1,18})*\Z")


def _fields(line):
    """The integers of a line split at ',' (a run of commas is one separator), or None."""
    if _PLAIN.match(line):
        return [int(field) for field in line.split(b",")]
    values = []
    for field in line.split(b","):
        if not field:
            continue
        field = _blank_trim(field)
        if not _INTEGER.match(field):
            return None
        value = int(field)
        if value < _INT64_MIN or value > _INT64_MAX:
            return None
        values.append(value)
    return values


def _read_text(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise WorkError(f"{path}: cannot be {'opened' if isinstance(e, FileNotFoundError) else 'read'}") from e
    if b"\0" in data:
        raise WorkError(f"{path}: not a text file")
    return data


# A work file as vorn e writes it holds only these bytes.
_PLAIN_BYTES = b"0123456789,-\r\n"


def _plain_rows(data, low, high):
    """The rows of a text as vorn e writes it: integers within low..high between single
    commas, every line ended by LF or CR LF. None for any other text, which the
    line-by-line rules then read: for a plain text they give the same rows."""
    if not data.endswith(b"\n") or data.translate(None, _PLAIN_BYTES) or data.count(b"\r") != data.count(b"\r\n"):
        return None
    try:
        # int() takes a field of digits with one leading '-', which is what from_chars
        # takes; an empty field, a lone or a second '-' raise.
        rows = [list(map(int, line.split(b","))) for line in data[:-1].replace(b"\r\n", b"\n").split(b"\n")]
    except ValueError:
        return None
    if min(map(min, rows)) < low or max(map(max, rows)) > high:
        return None
    return rows


_SPACE = b" \t\n\v\f\r"
_WHOLE = re.compile(rb"[ \t]*([+-]?[0-9]+)[ \t]*\Z")


def _shown(line, limit=60):
    out = "".join(chr(c) if 0x20 <= c <= 0x7E else f"\\x{c:02X}" for c in line[:limit])
    return out + ("..." if len(line) > limit else "")


def _read_vertices(path, block):
    """The rebuild's rules: one line per vertex, three whole numbers a line,
    coordinates within two bytes; an empty line inside is refused too."""
    want = block.count
    data = _read_text(path)
    rows = _plain_rows(data, -32768, 32767)
    if rows is not None and len(rows) == want and min(map(len, rows), default=3) >= 3:
        block.vertices = [tuple(row[:3]) for row in rows]
        return
    lines = list(_lines(data))
    last_text = max((n for n, line in lines if line.strip(_SPACE)), default=0)
    if len(lines) < want or last_text > want:
        got = len(lines) if len(lines) < want else last_text
        raise WorkError(f"{path}: {got} lines for {want} vertices (a line was deleted or added); nothing written")
    for number, line in lines[:want]:
        if not line.strip(_SPACE):
            raise WorkError(f"{path} line {number}: empty: vorn b keeps this vertex's bytes, "
                            "which vorn-mesh does not read; write its x,y,z")
        fields = [f for f in line.split(b",") if f][:3]
        matches = [_WHOLE.match(f) for f in fields]
        if len(fields) < 3 or not all(matches):
            raise WorkError(f"{path} line {number}: not three whole numbers x,y,z: {_shown(line)}; nothing written")
        values = []
        for m in matches:
            written = m.group(1)
            value = int(written)
            if value < -32768 or value > 32767:
                raise WorkError(f"{path} line {number}: coordinate {written.decode()} out of range -32768..32767")
            values.append(value)
        block.vertices.append(tuple(values))


def _read_faces(path):
    data = _read_text(path)
    rows = _plain_rows(data, _INT64_MIN, _INT64_MAX)
    if rows is not None:
        return rows
    lists = []
    for number, line in _lines(data):
        if not _blank_trim(line):
            continue
        values = _fields(line)
        if not values:
            raise WorkError(f"{path} line {number}: not a list of vertex numbers")
        lists.append(values)
    return lists


def read_work_set(shape_path, vertices=True):
    """The VEX and FAC files of exactly one extraction of `shape_path` (the EDG files
    hold nothing the add-on needs). Without vertices: the names and the FAC lists, for
    the export, whose VEX files vorn-mesh reads and checks itself."""
    directory = work_dir(shape_path)
    if not os.path.isdir(directory):
        raise WorkError(f"{directory}: no work directory (run vorn e {shape_path} first)")
    prefix = "VEX_" + os.path.basename(shape_path) + "_"
    found = {}  # block -> [(fields, name)]
    counts = set()
    try:
        names = os.listdir(directory)
    except OSError as e:
        raise WorkError(f"{directory}: cannot be listed") from e
    for name in names:
        fields = parse_work_name(name, prefix)
        if fields is None:
            continue
        found.setdefault(fields[1], []).append((fields, name))
        counts.add(fields[0])

    again = f"; remove the directory and run vorn e {shape_path} again"
    if len(counts) > 1:
        raise WorkError(f"{directory}: VEX files of more than one extraction{again}")
    work = WorkSet(directory)
    work.block_count = counts.pop() if counts else 0
    for j in sorted(found):
        if len(found[j]) > 1:
            raise WorkError(f"{directory}: block {j} has {len(found[j])} VEX files{again}")
    for j in range(work.block_count):
        if j not in found:
            raise WorkError(f"{directory}: the VEX file of block {j} is missing{again}")
    if len(found) != work.block_count:
        raise WorkError(f"{directory}: VEX files of more than one extraction{again}")

    for j in range(work.block_count):
        (_, _, count, start), name = found[j][0]
        block = Block(j, count, start, name)
        if vertices:
            _read_vertices(os.path.join(directory, block.vex_name), block)
        block.faces = _read_faces(os.path.join(directory, block.fac_name))
        work.blocks.append(block)
    return work


def obj_text(work, title, coordinates):
    """An OBJ file of the blocks: `o block_<j>`, the vertices in VEX order and the FAC lists
    as `f`, `l` and `p` elements, as vorn-mesh obj writes them (a list that names a vertex
    outside its block is left out). `coordinates[j]` holds block j's vertices."""
    # The name stays on its comment line: a control byte (a line end in a
    # file name, say) is written as \xHH, as vorn-mesh obj writes it.
    name = bytes(title.encode("utf-8", "surrogateescape"))
    name = b"".join(b"\\x%02x" % c if c < 0x20 or c == 0x7F else bytes([c]) for c in name)
    out = [b"# vorn Blender add-on: the vertex blocks of " + name]
    base = 1  # OBJ numbers vertices over the whole file, from 1
    for block in work.blocks:
        n = block.count
        out.append(b"o block_%d" % block.number)
        out.extend(b"v %d %d %d" % v for v in coordinates[block.number])
        for face in block.faces:
            if any(i < 0 or i >= n for i in face):
                continue
            kind = b"p" if len(face) == 1 else b"l" if len(face) == 2 else b"f"
            out.append(kind + b"".join(b" %d" % (base + i) for i in face))
        base += n
    return LINE_END.join(out) + LINE_END
