"""The zip of one platform installed alone: no folder in the preferences, no vorn on the
PATH. The add-on takes the vorn and vorn-mesh it carries, imports the sample and
exports the README's edit (the roof's ridge 40 up) exactly.

  blender -b --factory-startup --python-exit-code 1 --python tests/blender/alone_test.py -- \
      ZIP SAMPLE SCRATCH_DIR [extension]

With "extension" the zip was installed beforehand as an extension (Blender 4.2 and
later, blender --command extension install-file) and is only checked to be enabled.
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
AS_EXTENSION = ARGS[3:] == ["extension"]


def main():
    os.environ["PATH"] = "/usr/bin:/bin"
    assert shutil.which("vorn") is None and shutil.which("vorn-mesh") is None, "vorn is on the PATH"
    if AS_EXTENSION:
        support.enable_extension("")
    else:
        support.install_addon(ZIP, "")
    tools = support.addon_module("tools")
    folder = os.path.dirname(tools.__file__)
    for name in ("vorn", "vorn-mesh"):
        assert tools.find_tool(name, "") == os.path.join(folder, name), tools.find_tool(name, "")
        assert os.access(os.path.join(folder, name), os.X_OK), name
    version = tools.tool_version(os.path.join(folder, "vorn-mesh"))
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
    print(f"the zip alone: tools of its own folder ({version}), the sample imported and the ridge exported exactly")


try:
    main()
except BaseException:
    import traceback

    traceback.print_exc()
    sys.exit(1)
