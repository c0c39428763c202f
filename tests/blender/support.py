"""Helpers for scripts that Blender runs headless with the add-on installed from its zip.

Blender is started with a fresh user configuration (BLENDER_USER_CONFIG,
BLENDER_USER_SCRIPTS and BLENDER_USER_DATAFILES set to empty directories), so
installing the zip is what makes the add-on known: here as an add-on, or before
Blender starts as an extension (blender --command extension install-file), which
Blender 4.2 and later name bl_ext.<repository>.vorn_io.
"""
import importlib
import os
import re
import shutil
import struct
import sys
import time
import traceback

import bpy

# A VEX file's name, read whole (fullmatch): base, count, block, vertices, start.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "vex_name.txt")) as f:
    NAME = re.compile(f.read().strip())


def script_args():
    return sys.argv[sys.argv.index("--") + 1 :] if "--" in sys.argv else []


def run_cases(cases):
    """Runs each (name, function) of `cases` in turn, with a line for each, and ends
    with the one line "N passed, N failed"; exits with 1 when a case failed."""
    failed = 0
    for name, fn in cases:
        t0 = time.perf_counter()
        try:
            fn()
            print(f"  ok   {name} ({time.perf_counter() - t0:.2f} s)")
        except Exception:
            failed += 1
            print(f"  FAIL {name}\n{traceback.format_exc()}")
    print(f"{len(cases) - failed} passed, {failed} failed", flush=True)
    if failed:
        sys.exit(1)


def install_addon(zip_path, tool_dir):
    for variable in ("BLENDER_USER_CONFIG", "BLENDER_USER_SCRIPTS", "BLENDER_USER_DATAFILES"):
        if not os.environ.get(variable):
            raise SystemExit(f"{variable} must name a fresh directory")
    if "vorn_io" in bpy.context.preferences.addons:
        raise SystemExit("the add-on is already enabled: the user configuration is not fresh")
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module="vorn_io")
    set_tool_dir(tool_dir)


def enable_extension(tool_dir):
    """The extension that `blender --command extension install-file -e` installed and enabled."""
    for variable in ("BLENDER_USER_CONFIG", "BLENDER_USER_SCRIPTS", "BLENDER_USER_DATAFILES"):
        if not os.environ.get(variable):
            raise SystemExit(f"{variable} must name a fresh directory")
    names = [name for name in bpy.context.preferences.addons.keys() if name.startswith("bl_ext.")]
    if names != ["bl_ext.user_default.vorn_io"]:
        raise SystemExit(f"the extensions enabled are {names}, not bl_ext.user_default.vorn_io alone")
    set_tool_dir(tool_dir)


def module_name():
    names = [name for name in bpy.context.preferences.addons.keys() if name.split(".")[-1] == "vorn_io"]
    assert len(names) == 1, names
    return names[0]


def addon_module(part=None):
    """The add-on's package, or one of its modules."""
    return importlib.import_module(module_name() + ("." + part if part else ""))


def set_tool_dir(path):
    bpy.context.preferences.addons[module_name()].preferences.tool_dir = path


def clear_scene():
    if bpy.context.object is not None and bpy.context.object.mode != 'OBJECT':
        bpy.ops.object.mode_set(mode='OBJECT')
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)
    for collection in list(bpy.data.collections):
        bpy.data.collections.remove(collection)
    for text in list(bpy.data.texts):
        bpy.data.texts.remove(text)
    for camera in list(bpy.data.cameras):
        bpy.data.cameras.remove(camera)
    for light in list(bpy.data.lights):
        bpy.data.lights.remove(light)


def fresh_copy(source, directory, name=None):
    """`source` copied into a new, empty `directory`; returns the copy's path."""
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    target = os.path.join(directory, name or os.path.basename(source))
    shutil.copyfile(source, target)
    return target


def snapshot(directory):
    """Every file under `directory`: relative path -> bytes."""
    files = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, directory)] = f.read()
    return files


def _lines(path):
    with open(path, "rb") as f:
        return [l for l in f.read().decode("ascii").split("\n") if l]


def work_blocks(shape_path):
    """Block j -> dict(vex=name, start=position, vertices=[(x, y, z)], faces=[[i, ...]])."""
    directory = os.path.join(os.path.dirname(shape_path), "tmp_" + os.path.basename(shape_path))
    blocks = {}
    for name in os.listdir(directory):
        m = NAME.fullmatch(name)
        if not m:
            continue
        vertices = [tuple(int(c) for c in l.split(",")) for l in _lines(os.path.join(directory, name))]
        faces = [[int(i) for i in l.split(",")] for l in _lines(os.path.join(directory, "FAC" + name[3:]))]
        blocks[int(m.group(3))] = dict(vex=name, start=int(m.group(5)), vertices=vertices, faces=faces)
        assert len(vertices) == int(m.group(4)), name
    return blocks


def lap_shape():
    """Two blocks that share bytes: the second's header is the first's vertex 2
    (82 00 01 00 00 00 after the 00 that ends vertex 1), and its one vertex is the
    first's vertex 3."""
    vertices = [(10, 20, 30), (40, 50, 7), (130, 1, 0), (100, 200, 300)]
    body = b"".join(struct.pack("<3h", *v) for v in vertices)
    return b".PIC" + bytes([0x00, 0x82, 0x00, 0x04, 0x00, 0x00, 0x00]) + body + bytes([0x48, 0, 0, 0])


def read_vertex(data, start, k):
    return struct.unpack_from("<3h", data, start + 6 * k)


def changed_bytes(before, after):
    assert len(before) == len(after), "the shape file changed its length"
    return [i for i in range(len(before)) if before[i] != after[i]]
