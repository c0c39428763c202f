# Where the block objects' shape file is. Once the .blend is saved, the path is
# kept relative to it (Blender's "//" form), so a copied project folder works on
# its own shape file; beside it the absolute path as it was at the import or the
# last save, which the export compares it with.
import os
import time

import bpy
from bpy.app.handlers import persistent

PROP_SHAPE = "vorn_shape"  # "//house.sh" once the .blend is saved, else absolute
PROP_SHAPE_ABS = "vorn_shape_abs"  # absolute, as at the import or the last save


def key(path):
    return os.path.normcase(os.path.normpath(path))


def _relative(path, blend_path):
    if not blend_path:
        return path
    try:
        return bpy.path.relpath(path, start=os.path.dirname(blend_path))
    except ValueError:  # another drive on Windows: no relative path
        return path


def record(obj, path, blend_path=None):
    """Keeps the absolute `path` on obj: relative to the .blend once it is saved."""
    path = os.path.normpath(os.path.abspath(path))
    obj[PROP_SHAPE] = _relative(path, bpy.data.filepath if blend_path is None else blend_path)
    obj[PROP_SHAPE_ABS] = path


def is_block(obj):
    return isinstance(obj.get(PROP_SHAPE), str)


def resolve(obj):
    """(the shape file the object's path names now, the absolute path kept beside it);
    the first is None when the path is relative and the .blend is not saved."""
    stored, kept = obj.get(PROP_SHAPE), obj.get(PROP_SHAPE_ABS)
    kept = os.path.normpath(kept) if isinstance(kept, str) and kept else None
    if not isinstance(stored, str) or not stored:
        return None, kept
    if stored.startswith("//"):
        if not bpy.data.filepath:
            return None, kept
        # A .blend saved on Windows may hold "//models\\house.sh": a separator on every system.
        return os.path.normpath(bpy.path.abspath(stored.replace("\\", "/"))), kept
    return os.path.normpath(stored), kept


# Saving: the paths are made relative to the folder the .blend is saved into.
# Blender 4 and later name that file to the handler before the save; Blender 3
# does not, so there a save into another folder (the first save, Save As) is
# written once more after the paths were made relative to it, and a saved copy
# (Save Copy) is written once more, as soon as the save is over and its operator
# tells where it went, with the paths relative to the copy's folder.
_pending = []  # (object name, its shape file) of the save under way
_named = False  # whether Blender named the file being saved
_resaving = False
_started = 0.0  # when the save under way began
_open = ""  # the .blend open when it began
_copy_target = ""  # the copy being written once more (Blender 3)


@persistent
def _save_pre(*args):
    global _named, _started, _open
    target = args[0] if args and isinstance(args[0], str) else _copy_target
    _named = bool(target)
    _started, _open = time.time(), bpy.data.filepath
    _pending.clear()
    for obj in bpy.data.objects:
        if is_block(obj):
            # Only a path that names a file is kept anew: a .blend moved away from its
            # shape file keeps the path as stored and the place the model was last found.
            now, _ = resolve(obj)
            if now and os.path.isfile(now):
                _pending.append((obj.name_full, now))
                record(obj, now, target or bpy.data.filepath)


@persistent
def _save_post(*args):
    # The paths again relative to the .blend as it is open now (a saved copy leaves it
    # where it was); on Blender 3 the file is written once more when that changed them.
    global _resaving
    changed = False
    for name, now in _pending:
        obj = bpy.data.objects.get(name)
        if obj is not None:
            before = obj.get(PROP_SHAPE)
            record(obj, now)
            changed |= before != obj.get(PROP_SHAPE)
    copied = bool(_pending) and not _named and not _resaving and bpy.data.filepath == _open and (
        not _open or not os.path.isfile(_open) or os.path.getmtime(_open) < _started)
    _pending.clear()
    if copied:  # the open .blend was not written: a copy was, somewhere
        if not bpy.app.timers.is_registered(copy_saved):
            bpy.app.timers.register(copy_saved, first_interval=0)
    elif changed and not _named and not _resaving and bpy.data.filepath:
        _resaving = True
        try:
            bpy.ops.wm.save_mainfile(filepath=bpy.data.filepath)
        finally:
            _resaving = False


def copy_saved():
    """Blender 3, once a Save Copy is over: the copy written once more, its paths relative
    to its own folder (into a new file beside it, then put in its place)."""
    global _copy_target
    last = bpy.context.window_manager.operator_properties_last("wm.save_as_mainfile")
    target = os.path.abspath(bpy.path.abspath(last.filepath)) if last is not None and last.copy else ""
    if (not target or not os.path.isfile(target) or os.path.getmtime(target) < _started - 1
            or key(target) == key(bpy.data.filepath or "")
            or _open and key(os.path.dirname(target)) == key(os.path.dirname(_open))):  # the same folder: right
        return None
    folder, name = os.path.split(target)
    fresh = os.path.join(folder, f".{name}.vorn-{os.getpid()}.blend")
    _copy_target = target
    try:
        bpy.ops.wm.save_as_mainfile(filepath=fresh, copy=True, compress=last.compress,
                                    relative_remap=last.relative_remap)
        os.replace(fresh, target)
    except (RuntimeError, OSError) as e:
        print(f"vorn_io: the paths of the copy {target} stay relative to {os.path.dirname(_open)}: {e}")
    finally:
        _copy_target = ""
        if os.path.exists(fresh):
            os.remove(fresh)
    return None


def register():
    bpy.app.handlers.save_pre.append(_save_pre)
    bpy.app.handlers.save_post.append(_save_post)


def unregister():
    if bpy.app.timers.is_registered(copy_saved):
        bpy.app.timers.unregister(copy_saved)
    for handlers, fn in ((bpy.app.handlers.save_pre, _save_pre), (bpy.app.handlers.save_post, _save_post)):
        if fn in handlers:
            handlers.remove(fn)
