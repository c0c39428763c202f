# One trip of an OBJ file through Blender, run headless by .ci/roundtrip.sh:
#   blender -b --factory-startup --python-exit-code 1 --python .ci/roundtrip.py -- IN OUT [option ...]
# Options (each KEY=VALUE):
#   import=new|legacy-split|legacy-keep   which importer; legacy-keep is "Keep Vert Order" (split_mode OFF)
#   export=new|legacy                      which exporter
#   iaxes=FORWARD,UP  eaxes=FORWARD,UP     axes on import and export (Blender's names: Y, -Z, ...;
#                                          both default to Blender's defaults, -Z,Y)
#   scale=S            the exporter's scale
#   cube=keep          leave the factory scene's Cube in the scene
#   copy=reference|both  import twice: delete the first (reference) copy, or export both
#   move=OBJECT:X,Y,Z:NX,NY,NZ   move the vertex at X,Y,Z of OBJECT's mesh (*: of any mesh) (the importers put the
#                                axes into the object's matrix, so the mesh holds the file's numbers)
#   subdivide=OBJECT   add a subdivision modifier, exported applied
#   merge=OBJECT:X,Y,Z:NX,NY,NZ  move a vertex onto another and merge by distance
import sys

import bmesh
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
src, dst = args[0], args[1]
opt = dict(a.split("=", 1) for a in args[2:])
iaxes = opt.get("iaxes", "-Z,Y").split(",")
eaxes = opt.get("eaxes", "-Z,Y").split(",")


def enum_new(axis):
    return axis.replace("-", "NEGATIVE_")


if opt.get("cube") != "keep":
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o)


def do_import():
    kind = opt.get("import", "new")
    if kind == "new":
        bpy.ops.wm.obj_import(filepath=src, forward_axis=enum_new(iaxes[0]), up_axis=enum_new(iaxes[1]))
    else:
        bpy.ops.import_scene.obj(filepath=src, split_mode="ON" if kind == "legacy-split" else "OFF",
                                 axis_forward=iaxes[0], axis_up=iaxes[1])


do_import()
if "copy" in opt:
    first = [o for o in bpy.data.objects if o.type == "MESH" and o.name != "Cube"]
    do_import()
    if opt["copy"] == "reference":
        for o in first:
            bpy.data.objects.remove(o)


def find(name):
    for o in bpy.data.objects:
        if o.name == name:
            return o
    raise SystemExit("no object " + name)


def vec(text):
    return tuple(float(c) for c in text.split(","))


def vertex_at(name, xyz):
    """The one vertex at xyz in the object `name` ("*": in any mesh object)."""
    objs = [o for o in bpy.data.objects if o.type == "MESH" and (name == "*" or o.name == name)]
    hits = [v for o in objs for v in o.data.vertices if all(abs(v.co[i] - xyz[i]) < 1e-3 for i in range(3))]
    if len(hits) != 1:
        raise SystemExit("%d vertices at %s in %s" % (len(hits), xyz, name))
    return hits[0]


if "move" in opt:
    name, at, to = opt["move"].split(":")
    vertex_at(name, vec(at)).co = vec(to)

if "merge" in opt:
    name, at, to = opt["merge"].split(":")
    obj = find(name)
    vertex_at(name, vec(at)).co = vec(to)
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=0.001)
    bm.to_mesh(obj.data)
    bm.free()

apply = False
if "subdivide" in opt:
    find(opt["subdivide"]).modifiers.new("Subdivision", "SUBSURF")
    apply = True

for o in bpy.data.objects:
    if o.type == "MESH":
        print("roundtrip: object %s, %d vertices" % (o.name, len(o.data.vertices)))

if opt.get("export", "new") == "new":
    bpy.ops.wm.obj_export(filepath=dst, forward_axis=enum_new(eaxes[0]), up_axis=enum_new(eaxes[1]),
                          global_scale=float(opt.get("scale", "1")), apply_modifiers=apply)
else:
    bpy.ops.export_scene.obj(filepath=dst, axis_forward=eaxes[0], axis_up=eaxes[1], use_mesh_modifiers=apply,
                             global_scale=float(opt.get("scale", "1")), keep_vertex_order=True)
