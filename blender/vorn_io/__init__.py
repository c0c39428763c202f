# File > Import and File > Export "vorn shape (.sh)": the vertex blocks of a
# shape file as Blender objects, through the tools vorn and vorn-mesh, which
# know the file format and make every check of it.
#
# Blender 3.x reads bl_info; 4.2 and later install the same folder as an
# extension through blender_manifest.toml.

bl_info = {
    "name": "vorn shape (.sh)",
    "author": "vorn developers",
    "version": (0, 1, 0),
    "blender": (3, 0, 0),
    "location": "File > Import > vorn shape (.sh), File > Export > vorn shape (.sh)",
    "description": "Import and export the vertex blocks of shape files, vertex order kept, through vorn",
    "category": "Import-Export",
}

if "bpy" in locals():
    import importlib

    for _module in (tools, meshdata, paths, known, import_shape, export_shape):  # noqa: F821 (a reload)
        importlib.reload(_module)
else:
    from . import tools, meshdata, paths, known, import_shape, export_shape

import bpy
from bpy.props import BoolProperty, EnumProperty, FloatProperty, StringProperty
from bpy_extras.io_utils import ImportHelper, orientation_helper


class VornPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    tool_dir: StringProperty(
        name="Folder of vorn and vorn-mesh",
        description="Where the add-on looks for vorn and vorn-mesh when its own folder has none; "
        "then on the PATH",
        subtype='DIR_PATH',
    )

    def draw(self, context):
        layout = self.layout
        layout.prop(self, "tool_dir")
        folder = bpy.path.abspath(self.tool_dir) if self.tool_dir else ""
        box = layout.box()
        for name in ("vorn", "vorn-mesh"):
            try:
                path = tools.find_tool(name, folder)
            except tools.ToolError as e:
                box.label(text=str(e), icon='ERROR')
                continue
            shown = f"{name}: {path}"
            if name == "vorn-mesh":
                version = tools.tool_version(path)
                shown += f" ({version})" if version else " (gives no version: not of this release)"
            box.label(text=shown)


def _tool_dir(context):
    addon = context.preferences.addons.get(__package__)
    path = addon.preferences.tool_dir if addon else ""
    return bpy.path.abspath(path) if path else ""


def _report(operator, lines):
    for level, message in lines:
        operator.report({level}, message)


@orientation_helper(axis_forward='-Z', axis_up='Y')
class IMPORT_SCENE_OT_vorn_shape(bpy.types.Operator, ImportHelper):
    """Import the vertex blocks of a shape file: one object per block, vertex order kept"""

    bl_idname = "import_scene.vorn_shape"
    bl_label = "Import vorn shape"
    bl_options = {'REGISTER', 'UNDO'}

    filename_ext = ".sh"
    filter_glob: StringProperty(default="*.sh", options={'HIDDEN'})

    global_scale: FloatProperty(
        name="Scale",
        description="Blender units per shape-file unit (the export divides by it again)",
        default=1.0,
        min=1e-4,
        max=1e4,
    )
    console: EnumProperty(
        name="Console text",
        description="Where the console text of vorn e (block lines, dump, slot lines) goes",
        items=(
            ('NONE', "Not kept", "Only the work files: the console text is not kept"),
            ('TEXT', "Text block", "A text block named after the shape file"),
            ('CONSOLE', "System console", "Blender's system console (standard output)"),
        ),
        default='NONE',
    )

    def execute(self, context):
        try:
            lines = import_shape.import_shape(context, bpy.path.abspath(self.filepath), _tool_dir(context),
                                              self.axis_forward, self.axis_up, self.global_scale, self.console)
        except tools.ToolError as e:
            self.report({'ERROR'}, str(e))
            return {'CANCELLED'}
        _report(self, lines)
        return {'FINISHED'}


class EXPORT_SCENE_OT_vorn_shape(bpy.types.Operator):
    """Write the vertices of the block objects, as the viewport shows them, back into their shape file"""

    bl_idname = "export_scene.vorn_shape"
    bl_label = "Export vorn shape"
    bl_options = {'REGISTER'}

    filepath: StringProperty(name="Shape file", subtype='FILE_PATH', options={'SKIP_SAVE'})
    filter_glob: StringProperty(default="*.sh", options={'HIDDEN'})
    write_shape: BoolProperty(
        name="write into the shape file",
        description="Rebuild the shape file from the VEX files; off: only the VEX files change",
        default=True,
    )
    allow_mirrored: BoolProperty(
        name="Allow mirrored",
        description="Export objects whose transform mirrors them (an odd number of negative scales), with a "
        "warning: the shape file keeps its polygons, so their faces then face inward",
        default=False,
        options={'SKIP_SAVE'},  # asked again at every export
    )

    def invoke(self, context, event):
        # The target is the shape file the objects came from; the dialog can name another.
        if not self.filepath:
            self.filepath = export_shape.source_shape(context)
        context.window_manager.fileselect_add(self)
        return {'RUNNING_MODAL'}

    def execute(self, context):
        if not self.filepath:
            self.filepath = export_shape.source_shape(context)
        if not self.filepath:
            self.report({'ERROR'}, "no shape file chosen, and no object in the scene comes from one")
            return {'CANCELLED'}
        try:
            lines = export_shape.export_shape(context, bpy.path.abspath(self.filepath), _tool_dir(context),
                                              self.write_shape, self.allow_mirrored)
        except (export_shape.Refusal, tools.ToolError) as e:
            self.report({'ERROR'}, str(e))
            return {'CANCELLED'}
        _report(self, lines)
        return {'FINISHED'}


def _menu_import(self, context):
    self.layout.operator(IMPORT_SCENE_OT_vorn_shape.bl_idname, text="vorn shape (.sh)")


def _menu_export(self, context):
    self.layout.operator(EXPORT_SCENE_OT_vorn_shape.bl_idname, text="vorn shape (.sh)")


_classes = (VornPreferences, IMPORT_SCENE_OT_vorn_shape, EXPORT_SCENE_OT_vorn_shape)


def register():
    for cls in _classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(_menu_import)
    bpy.types.TOPBAR_MT_file_export.append(_menu_export)
    paths.register()


def unregister():
    paths.unregister()
    bpy.types.TOPBAR_MT_file_export.remove(_menu_export)
    bpy.types.TOPBAR_MT_file_import.remove(_menu_import)
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
