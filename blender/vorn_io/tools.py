# Finding and running vorn and vorn-mesh. Every check of the shape file stays
# theirs: the add-on passes paths as arguments (never through a shell) and
# takes their exit status and console text as the outcome.
import os
import subprocess

_EXE = ".exe" if os.name == "nt" else ""
_HERE = os.path.dirname(os.path.abspath(__file__))
# The extraction prints a hex dump of the whole file; a text block shows its start.
TEXT_BLOCK_LIMIT = 4 << 20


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
    flags = getattr(subprocess, "CREATE_NO_WINDOW", 0)  # no console window on Windows
    try:
        if console_path:
            with open(console_path, "wb") as out:
                done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                      creationflags=flags)
            return done.returncode, ""
        done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              creationflags=flags)
    except (OSError, subprocess.SubprocessError) as e:
        raise ToolError(f"{os.path.basename(args[0])} could not be run: {e}") from e
    return done.returncode, done.stdout.decode("utf-8", "replace")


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


def copy_to_console(path, stream):
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            stream.write(chunk)
    stream.flush()
