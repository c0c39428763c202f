"""Helpers for scripts that Blender runs headless with the add-on installed from its zip.

Blender is started with a fresh user configuration (BLENDER_USER_CONFIG,
BLENDER_USER_SCRIPTS and BLENDER_USER_DATAFILES set to empty directories), so
installing the zip is what makes the add-on known.
"""
import os
import re
import shutil
import struct
import sys

import bpy

NAME = re.compile(r"^VEX_(.*)_(\d+)_(\d+)_(\d+)_(\d+)_\.TXT$")


def script_args():
    return sys.argv[sys.argv.index("--") + 1 :] if "--" in sys.argv else []


def install_addon(zip_path, tool_dir):
    for variable in ("BLENDER_USER_CONFIG", "BLENDER_USER_SCRIPTS", "BLENDER_USER_DATAFILES"):
        if not os.environ.get(variable):
            raise SystemExit(f"{variable} must name a fresh directory")
    if "vorn_io" in bpy.context.preferences.addons:
        raise SystemExit("the add-on is already enabled: the user configuration is not fresh")
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module="vorn_io")
    set_tool_dir(tool_dir)


def set_tool_dir(path):
    bpy.context.preferences.addons["vorn_io"].preferences.tool_dir = path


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
        m = NAME.match(name)
        if not m:
            continue
        vertices = [tuple(int(c) for c in l.split(",")) for l in _lines(os.path.join(directory, name))]
        faces = [[int(i) for i in l.split(",")] for l in _lines(os.path.join(directory, "FAC" + name[3:]))]
        blocks[int(m.group(3))] = dict(vex=name, start=int(m.group(5)), vertices=vertices, faces=faces)
        assert len(vertices) == int(m.group(4)), name
    return blocks


def read_vertex(data, start, k):
    return struct.unpack_from("<3h", data, start + 6 * k)


def changed_bytes(before, after):
    assert len(before) == len(after), "the shape file changed its length"
    return [i for i in range(len(before)) if before[i] != after[i]]
