"""Renders the sample house as the add-on imports it (doc/blender-import.png):

  bash doc/make-addon-render.sh

Blender runs headless; the add-on is installed from the built zip into a fresh
user configuration. Each block object gets a colour of its own and a wireframe
modifier draws its edges dark, so the faces read as the work files list them.
"""
import math
import os
import sys

import bpy
from mathutils import Vector

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "blender"))
import support  # noqa: E402

ZIP, TOOLS, SHAPE, OUT = support.script_args()

support.install_addon(ZIP, TOOLS)
support.clear_scene()
bpy.ops.import_scene.vorn_shape(filepath=SHAPE)
scene = bpy.context.scene
objects = sorted(bpy.data.collections[os.path.basename(SHAPE)].objects, key=lambda o: o["vorn_block"])

colours = [(0.80, 0.72, 0.55, 1), (0.62, 0.16, 0.12, 1)]
for obj, colour in zip(objects, colours):
    material = bpy.data.materials.new(obj.name)
    material.diffuse_color = colour
    material.use_nodes = True
    material.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = colour
    obj.data.materials.append(material)
    edges = obj.modifiers.new("edges", 'WIREFRAME')
    edges.thickness = 2.5
    edges.use_replace = False
    edges.material_offset = 1
    dark = bpy.data.materials.new(obj.name + " edges")
    dark.diffuse_color = (0.05, 0.05, 0.05, 1)
    dark.use_nodes = True
    dark.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.05, 0.05, 0.05, 1)
    obj.data.materials.append(dark)

# The ground, the sun and the camera, looking down on the house from a corner.
bpy.ops.mesh.primitive_plane_add(size=2000, location=(0, 0, -0.5))
ground = bpy.context.object
ground_material = bpy.data.materials.new("ground")
ground_material.use_nodes = True
ground_material.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.55, 0.6, 0.5, 1)
ground_material.diffuse_color = (0.55, 0.6, 0.5, 1)
ground.data.materials.append(ground_material)

sun_data = bpy.data.lights.new("sun", 'SUN')
sun_data.energy = 3.0
sun = bpy.data.objects.new("sun", sun_data)
sun.rotation_euler = (math.radians(40), math.radians(10), math.radians(-30))
scene.collection.objects.link(sun)

camera_data = bpy.data.cameras.new("camera")
camera_data.lens = 40
camera = bpy.data.objects.new("camera", camera_data)
camera.location = (520, -640, 470)
scene.collection.objects.link(camera)
direction = Vector((0, 0, 120)) - camera.location
camera.rotation_euler = direction.to_track_quat('-Z', 'Y').to_euler()
camera_data.clip_end = 5000
scene.camera = camera

world = bpy.data.worlds.new("sky")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.75, 0.82, 0.9, 1)
world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.6
world.color = (0.75, 0.82, 0.9)
scene.world = world

scene.render.resolution_x, scene.render.resolution_y = 960, 600
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = 'PNG'
scene.render.image_settings.color_mode = 'RGB'
scene.render.image_settings.compression = 100
scene.render.dither_intensity = 0  # flat colours: a small PNG
scene.render.filepath = OUT
# Workbench renders headless without a GPU context of its own.
scene.render.engine = 'BLENDER_WORKBENCH'
scene.display.shading.color_type = 'MATERIAL'
scene.display.shading.light = 'STUDIO'
scene.display.shading.show_cavity = True
bpy.ops.render.render(write_still=True)
