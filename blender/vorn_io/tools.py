# Finding and running vorn and vorn-mesh. They check the shape file and its
# work files and do every write: the add-on passes paths as arguments (never
# through a shell), takes their exit status and console text as the outcome,
# and reads the blocks and the files' fingerprints only from the document of
# `vorn-mesh json`. What the add-on checks itself is Blender's side (each
# object's vertices still one per VEX line, mirrored objects) and whether the
# fingerprints are those its import or exports saw; it reads no file's bytes,
# and copies the work files only for the preview of what vorn b will make.
import base64
import json
import os
import stat
import subprocess
import sys
from array import array

_EXE = ".exe" if os.name == "nt" else ""
_HERE = os.path.dirname(os.path.abspath(__file__))
# The extraction prints a hex dump of the whole file; a text block shows its start.
TEXT_BLOCK_LIMIT = 4 << 20
# The version of the documents of `vorn-mesh json` and `vorn-mesh apply` this add-on speaks.
JSON_VERSION = 2


class ToolError(Exception):
    """A tool that is missing, or that failed: the message is for the user."""


def candidates(name, preferred_dir, path_list, own_dir, pathmod=os.path, exe=_EXE, pathsep=os.pathsep):
    """Where the executable `name` is looked for, in order: the add-on's own folder
    (a zip of one platform carries the programs of its release there), the folder set
    in the preferences, then the PATH's absolute folders. An empty or relative PATH
    entry, and on Windows the search of shutil.which, would also take a program from
    the current folder: never."""
    found = [pathmod.join(own_dir, name + exe)]
    if preferred_dir:
        found.append(pathmod.join(preferred_dir, name + exe))
    found.extend(pathmod.join(folder, name + exe) for folder in path_list.split(pathsep)
                 if folder and pathmod.isabs(folder))
    return found


def _runnable(path, own):
    """A program that can be run; one in the add-on's own folder that lost its
    executable bit (installs from a zip drop it) gets it back where the system has one."""
    if not os.path.isfile(path):
        return False
    if os.access(path, os.X_OK):
        return True
    if not own or os.name == "nt" or os.path.islink(path):
        return False
    try:
        mode = os.stat(path).st_mode
        # Execute where read is allowed: the same people may run it.
        os.chmod(path, mode | (mode & (stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)) >> 2)
    except OSError:
        return False
    return os.access(path, os.X_OK)


def find_tool(name, preferred_dir):
    """The executable `name`, from the first place of `candidates` that holds it."""
    for k, candidate in enumerate(candidates(name, preferred_dir, os.environ.get("PATH", ""), _HERE)):
        if _runnable(candidate, k == 0):
            return candidate
    where = f"the add-on's folder {_HERE}" + (f", the folder {preferred_dir}" if preferred_dir else "")
    raise ToolError(
        f"{name} not found ({where} and the PATH were searched): "
        "set the folder of vorn and vorn-mesh in the add-on's preferences"
    )


_versions = {}  # path -> ((size, mtime), its version line)


def tool_version(path):
    """The version line of vorn-mesh at `path` ("vorn-mesh 0.1.0"), asked once per file
    as it is; '' when it gives none."""
    try:
        st = os.stat(path)
    except OSError:
        return ""
    key = (st.st_size, st.st_mtime_ns)
    known = _versions.get(path)
    if known and known[0] == key:
        return known[1]
    try:
        # The preferences ask while they are drawn: a program that does not answer
        # within seconds gives no version rather than holding Blender.
        done = subprocess.run([path, "--version"], stdin=subprocess.DEVNULL, capture_output=True, timeout=10,
                              creationflags=getattr(subprocess, "CREATE_NO_WINDOW", 0))
        status, out = done.returncode, done.stdout.decode("utf-8", "replace")
    except (OSError, subprocess.SubprocessError):
        status, out = 1, ""
    line = out.strip().splitlines()[0] if status == 0 and out.strip() else ""
    _versions[path] = (key, line)
    return line


def run(args, console_path=None):
    """Runs args (a list; args[0] the executable). Returns (status, text); with
    console_path the console text goes to that file and text is ''."""
    status, out = run_bytes(args, console_path)
    return status, out.decode("utf-8", "replace")


def run_bytes(args, console_path=None):
    """As run, with the console text as bytes."""
    flags = getattr(subprocess, "CREATE_NO_WINDOW", 0)  # no console window on Windows
    try:
        if console_path:
            with open(console_path, "wb") as out:
                done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                      creationflags=flags)
            return done.returncode, b""
        done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              creationflags=flags)
    except (OSError, subprocess.SubprocessError) as e:
        raise ToolError(f"{os.path.basename(args[0])} could not be run: {e}") from e
    return done.returncode, done.stdout


def one_line(text):
    return " ".join(text.split())


class Blocks:
    """The compact document of `vorn-mesh json --compact`: the shape file's fingerprint,
    the notices of the reading and the blocks, each a dict with block, vex, start, count
    and fingerprint, and with lists=True also doubled and the arrays, decoded: vertices
    (x, y, z as floats), sizes and corners (the polygons), edges (two numbers each)."""

    def __init__(self, document, lists):
        shape = document["shape"]
        self.fingerprint = shape["fingerprint"]
        self.notices = document.get("notices", [])
        self.blocks = document["blocks"]
        if (not isinstance(self.fingerprint, str) or not isinstance(self.blocks, list)
                or not isinstance(self.notices, list) or not all(isinstance(n, str) for n in self.notices)):
            raise TypeError("shape, notices or blocks")
        for number, block in enumerate(self.blocks):
            if (block["block"] != number or not isinstance(block["vex"], str) or not isinstance(block["count"], int)
                    or not isinstance(block["start"], int) or not isinstance(block["fingerprint"], str)
                    or block["count"] < 0 or lists and not isinstance(block["doubled"], int)):
                raise TypeError(f"block {number}")
            if lists:
                _decode(block, number)

    def vertex_rows(self, number):
        """The vertices of block `number` as (x, y, z) of whole numbers, in VEX order."""
        v = self.blocks[number]["vertices"]
        return list(zip(map(int, v[0::3]), map(int, v[1::3]), map(int, v[2::3])))


def unpack(text, code):
    """A base64 string of little-endian 32-bit numbers as an array of type `code`."""
    values = array(code)
    if values.itemsize != 4:
        raise TypeError(f"no 32-bit array type {code!r}")
    values.frombytes(base64.b64decode(text.encode("ascii"), validate=True))
    if sys.byteorder == "big":
        values.byteswap()
    return values


def little(values):
    """The bytes of an array of 32-bit numbers, little-endian."""
    if sys.byteorder == "big":
        values = array(values.typecode, values)
        values.byteswap()
    return values.tobytes()


def all_below(values, count):
    """Whether every number of `values` (32-bit) is in 0 .. count - 1, for a count of at
    most 65536 (a block header counts at most 65535 vertices). Checked on the bytes, in
    bulk, with no Python object per number: the two high bytes of each are zero, no
    second byte is above that of count, and where it equals it the low byte is below
    count's; those few numbers (at most 256 vertices' corners) one by one."""
    if count > 1 << 16:
        raise ValueError("a count above 65536")
    raw = little(values)
    high, low = divmod(count, 256)
    second = raw[1::4]
    if raw[2::4].count(0) + raw[3::4].count(0) != 2 * len(values) or second.translate(None, bytes(range(min(high, 255) + 1))):
        return False
    at = second.find(high) if high < 256 else -1
    while at >= 0:
        if raw[4 * at] >= low:
            return False
        at = second.find(high, at + 1)
    return True


def _follows(starts, sizes, total):
    """Whether starts are where polygons of these sizes begin, one after another in
    `total` corners: starts[0] is 0, each is the one before plus its size, and the last
    ends at total. In bulk: read as one integer of 32-bit lanes, starts[:-1] + sizes[:-1]
    is starts[1:] when every number is below 2**31, so no lane carries into the next."""
    n = len(sizes)
    if len(starts) != n:
        return False
    if n == 0:
        return total == 0
    first, size = little(starts), little(sizes)
    if (starts[0] != 0 or starts[-1] + sizes[-1] != total
            or first[3::4].translate(None, bytes(range(128))) or size[3::4].translate(None, bytes(range(128)))):
        return False
    return (int.from_bytes(first[:-4], "little") + int.from_bytes(size[:-4], "little")
            == int.from_bytes(first[4:], "little"))


def _decode(block, number):
    count = block["count"]
    vertices = unpack(block["vertices"], "f")
    sizes, starts, corners, edges = (unpack(block[key], "i") for key in ("sizes", "starts", "corners", "edges"))
    # What vorn-mesh guarantees, checked in bulk: Blender takes the numbers as they are.
    if (len(vertices) != 3 * count or len(edges) % 2 or (sizes and min(sizes) < 3)
            or not _follows(starts, sizes, len(corners)) or not all_below(corners, count)
            or not all_below(edges, count)):
        raise TypeError(f"block {number}: its arrays")
    block.update(vertices=vertices, sizes=sizes, starts=starts, corners=corners, edges=edges)


def read_document(out, lists):
    """The Blocks of a document vorn-mesh printed; raises ToolError when the add-on cannot read it."""
    try:
        document = json.loads(out)
        version = document["vorn_mesh_json"]
    except (ValueError, TypeError, KeyError) as e:
        raise ToolError(f"vorn-mesh json gave no document the add-on can read ({e}): "
                        "install vorn-mesh and the add-on of one release") from e
    if version != JSON_VERSION:
        raise ToolError(f"vorn-mesh json writes version {version} of its document, the add-on reads version "
                        f"{JSON_VERSION}: install vorn-mesh and the add-on of one release")
    try:
        return Blocks(document, lists)
    except (TypeError, KeyError, ValueError, AttributeError) as e:
        raise ToolError(f"vorn-mesh json gave a document the add-on cannot read ({e}): "
                        "install vorn-mesh and the add-on of one release") from e


def read_blocks(vorn_mesh, shape_path, lists=True):
    """The blocks of a shape file as `vorn-mesh json --compact` reads them from its work
    files; with lists=False the fingerprints alone (`vorn-mesh json --fingerprints`),
    for what was just written. Raises ToolError with vorn-mesh's message when it refuses
    them."""
    status, out = run_bytes([vorn_mesh, "json", "--compact" if lists else "--fingerprints", shape_path])
    if status != 0:
        raise ToolError(f"{os.path.basename(shape_path)}: " + one_line(out.decode("utf-8", "replace")))
    return read_document(out, lists)


def extract_blocks(vorn_mesh, shape_path):
    """`vorn e` of the shape file and the blocks it wrote, in one run (`vorn-mesh json
    --extract`): its notices are the extraction's ("kept PATH as KEPT: ..."), its console
    text is not kept. Raises ToolError with the extraction's message when it fails."""
    status, out = run_bytes([vorn_mesh, "json", "--extract", shape_path])
    if status != 0:
        raise ToolError(f"vorn e {shape_path} failed (exit status {status}): " + one_line(out.decode("utf-8", "replace")))
    return read_document(out, True)


def console_head(path, limit):
    """The first `limit` bytes of a console file as text, and how many bytes follow."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(limit)
    return head.decode("utf-8", "replace"), max(0, size - len(head))


def console_tail_lines(path, count=3):
    """The last lines of a console file: where a tool states why it stopped."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        f.seek(max(0, size - 4096))
        tail = f.read().decode("utf-8", "replace")
    return [l for l in tail.splitlines() if l.strip()][-count:]


def console_notices(path):
    """The notices at the end of the extraction's console text, after its dump and slot
    lines: the work files it kept aside ("kept PATH as KEPT: ..."), in order."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        f.seek(max(0, size - (1 << 20)))
        tail = f.read().decode("utf-8", "replace").splitlines()
    notices = []
    for line in reversed(tail):
        if not line.startswith("kept "):
            break
        notices.append(line)
    return notices[::-1]


def copy_to_console(path, stream):
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            stream.write(chunk)
    stream.flush()
