# The states of a shape file and of its VEX files that this Blender session read
# (the import) or wrote (each export) for one import's objects. Undo and redo put
# back the fingerprints kept on the objects, but not the files on disk: an export
# after an undo finds the files as this session's last export left them, which it
# tells apart from a change by another program through this record. The record is
# the session's own (module state), so undo does not roll it back.
_states = {}  # (shape file's key, import id) -> _State


class _State:
    def __init__(self):
        self.shapes = set()  # fingerprints of the shape file
        self.vex = {}  # block number -> fingerprints of its VEX file
        self.numbers = {}  # block number -> digests of its VEX file's numbers


def _state(key, import_id):
    return _states.setdefault((key, import_id), _State())


def remember(key, import_id, shape_print, blocks):
    """blocks: block number -> (the VEX file's fingerprint, the digest of its numbers)."""
    state = _state(key, import_id)
    if shape_print:
        state.shapes.add(shape_print)
    for j, (vex_print, numbers) in blocks.items():
        state.vex.setdefault(j, set()).add(vex_print)
        if numbers:
            state.numbers.setdefault(j, set()).add(numbers)


def shapes(key, import_id):
    state = _states.get((key, import_id))
    return state.shapes if state else set()


def vex_prints(key, import_id, j):
    state = _states.get((key, import_id))
    return state.vex.get(j, set()) if state else set()


def numbers(key, import_id, j):
    state = _states.get((key, import_id))
    return state.numbers.get(j, set()) if state else set()
