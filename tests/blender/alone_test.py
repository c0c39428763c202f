"""The zip of one platform installed alone: no folder in the preferences, no vorn on the
PATH. The add-on takes the vorn and vorn-mesh it carries, imports the sample and
exports the README's edit (the roof's ridge 40 up) exactly.

  blender -b --factory-startup --python-exit-code 1 --python tests/blender/alone_test.py -- \
      ZIP SAMPLE SCRATCH_DIR [extension]

With "extension" the zip was installed beforehand as an extension (Blender 4.2 and
later, blender --command extension install-file) and is only checked to be enabled.
With "wine" the zip is Windows' and its vorn.exe and vorn-mesh.exe run under Wine:
the preferences' folder holds two scripts that hand the add-on's calls to them (with
Wine's own PATH, so still no vorn on it), and the work files are Windows' (CR LF).
"""
import os
import shutil
import sys

import bpy

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import support  # noqa: E402

ARGS = support.script_args()
ZIP, SAMPLE, SCRATCH = ARGS[:3]
AS_EXTENSION = "extension" in ARGS[3:]
UNDER_WINE = "wine" in ARGS[3:]


def wine_scripts(folder):
    """vorn and vorn-mesh that run the add-on's own vorn.exe and vorn-mesh.exe under Wine."""
    scripts = os.path.join(SCRATCH, "wine-tools")
    os.makedirs(scripts, exist_ok=True)
    for name in ("vorn", "vorn-mesh"):
        path = os.path.join(scripts, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\nexec wine "{os.path.join(folder, name + ".exe")}" "$@"\n')
        os.chmod(path, 0o755)
    return scripts


def install():
    os.environ["PATH"] = "/usr/bin:/bin"
    assert shutil.which("vorn") is None and shutil.which("vorn-mesh") is None, "vorn is on the PATH"
    if AS_EXTENSION:
        support.enable_extension("")
    else:
        support.install_addon(ZIP, "")


def case_alone():
    tools = support.addon_module("tools")
    folder = os.path.dirname(tools.__file__)
    where = folder
    if UNDER_WINE:
        where = wine_scripts(folder)
        support.set_tool_dir(where)
    for name in ("vorn", "vorn-mesh"):
        assert tools.find_tool(name, where if UNDER_WINE else "") == os.path.join(where, name), name
        assert os.access(os.path.join(where, name), os.X_OK), name
    version = tools.tool_version(os.path.join(where, "vorn-mesh"))
    assert version.startswith("vorn-mesh "), version
    shape = support.fresh_copy(SAMPLE, os.path.join(SCRATCH, "alone"))
    with open(shape, "rb") as f:
        before = f.read()
    support.clear_scene()
    assert bpy.ops.import_scene.vorn_shape(filepath=shape) == {'FINISHED'}
    roof = bpy.data.objects["block_1"]
    ridge = next(v for v in roof.data.vertices if tuple(v.co) == (0.0, 0.0, 260.0))
    ridge.co.z += 40
    assert bpy.ops.export_scene.vorn_shape(filepath=shape) == {'FINISHED'}
    with open(shape, "rb") as f:
        after = f.read()
    # cmp -l house.old house.sh: 242 4 54 (octal), the one byte of the hand edit.
    changed = [(k + 1, before[k], after[k]) for k in range(len(before)) if before[k] != after[k]]
    assert len(after) == len(before) and changed == [(242, 0o4, 0o54)], changed
    vex = os.path.join(os.path.dirname(shape), "tmp_house.sh", "VEX_house.sh_2_1_5_215_.TXT")
    with open(vex, "rb") as f:
        assert f.read().endswith(b"0,300,0\r\n" if UNDER_WINE else b"0,300,0\n"), "the VEX file's last line"
    tools_used = "its own vorn.exe and vorn-mesh.exe under Wine" if UNDER_WINE else "tools of its own folder"
    print(f"the zip alone: {tools_used} ({version}), the sample imported and the ridge exported exactly")


install()
support.run_cases([("the zip alone", case_alone)])
