# Finding and running vorn and vorn-mesh. Every check of the shape file and of
# its work files stays theirs: the add-on passes paths as arguments (never
# through a shell), takes their exit status and console text as the outcome,
# and reads the blocks only from the document of `vorn-mesh json`.
import json
import os
import re
import subprocess

_EXE = ".exe" if os.name == "nt" else ""
_HERE = os.path.dirname(os.path.abspath(__file__))
# The extraction prints a hex dump of the whole file; a text block shows its start.
TEXT_BLOCK_LIMIT = 4 << 20
# The version of the documents of `vorn-mesh json` and `vorn-mesh apply` this add-on speaks.
JSON_VERSION = 1


class ToolError(Exception):
    """A tool that is missing, or that failed: the message is for the user."""


def _runnable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_tool(name, preferred_dir):
    """The executable `name`: in the folder set in the preferences, then on the PATH,
    then in the add-on's own folder."""
    if preferred_dir:
        candidate = os.path.join(preferred_dir, name + _EXE)
        if _runnable(candidate):
            return candidate
    # The PATH's absolute folders only: an empty or relative entry, and on Windows
    # the search of shutil.which, would also take a program from the current folder.
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = os.path.join(folder, name + _EXE)
        if os.path.isabs(folder) and _runnable(candidate):
            return candidate
    candidate = os.path.join(_HERE, name + _EXE)
    if _runnable(candidate):
        return candidate
    where = f"the folder {preferred_dir}, " if preferred_dir else ""
    raise ToolError(
        f"{name} not found ({where}the PATH and {_HERE} were searched): "
        "set the folder of vorn and vorn-mesh in the add-on's preferences"
    )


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
    """The document of `vorn-mesh json`: the shape file's fingerprint, the notices of the
    reading and the blocks, each a dict with block, vex, start, count, fingerprint,
    vertices and faces (without the lists: only the first five)."""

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
                    or lists and (len(block["vertices"]) != block["count"] or not isinstance(block["faces"], list))):
                raise TypeError(f"block {number}")


def _lists_cut(names):
    # In a valid document a key with its quotes, a colon and an array of numbers only
    # can be nothing but that key (a quote inside a string is escaped): the array is
    # emptied before parsing, which spares Python a million numbers it would not use.
    return re.compile(rb'("(?:' + b"|".join(names) + rb')":)\[[-0-9,\[\]]*\]')


_EDGES = _lists_cut([b"edges"])
_ALL_LISTS = _lists_cut([b"vertices", b"faces", b"edges"])


def read_blocks(vorn_mesh, shape_path, lists=True):
    """The blocks of a shape file as `vorn-mesh json` reads them from its work files,
    without the EDG lists (the add-on makes the edges from the FAC lists), and with
    lists=False without any list, for the fingerprints alone; raises ToolError with
    vorn-mesh's message when it refuses them."""
    status, out = run_bytes([vorn_mesh, "json", shape_path])
    if status != 0:
        raise ToolError(f"{os.path.basename(shape_path)}: " + one_line(out.decode("utf-8", "replace")))
    try:
        document = json.loads((_EDGES if lists else _ALL_LISTS).sub(rb"\1[]", out))
        version = document["vorn_mesh_json"]
    except (ValueError, TypeError, KeyError) as e:
        raise ToolError(f"vorn-mesh json gave no document the add-on can read ({e}): "
                        "install vorn-mesh and the add-on of one release") from e
    if version != JSON_VERSION:
        raise ToolError(f"vorn-mesh json writes version {version} of its document, the add-on reads version "
                        f"{JSON_VERSION}: install vorn-mesh and the add-on of one release")
    try:
        return Blocks(document, lists)
    except (TypeError, KeyError) as e:
        raise ToolError(f"vorn-mesh json gave a document the add-on cannot read ({e}): "
                        "install vorn-mesh and the add-on of one release") from e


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
