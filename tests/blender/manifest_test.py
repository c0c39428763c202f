"""The add-on's zip as Blender 3.x and 4.2 and later take it.

  python3 tests/blender/manifest_test.py VORN_IO_ZIP

One folder vorn_io/ holding __init__.py with bl_info (3.x) and a
blender_manifest.toml (4.2 and later) whose fields meet the extension rules:
the required fields, an id that is the folder's name, a tagline of at most 64
characters without a closing full stop, SPDX licences, and one version in both.
"""
import ast
import sys
import tomllib
import zipfile

with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    assert all(n.startswith("vorn_io/") for n in names), names
    assert "__pycache__" not in " ".join(names), names
    manifest = tomllib.loads(z.read("vorn_io/blender_manifest.toml").decode("utf-8"))
    init = ast.parse(z.read("vorn_io/__init__.py").decode("utf-8"))

for field in ("schema_version", "id", "version", "name", "tagline", "maintainer", "type", "blender_version_min",
              "license"):
    assert field in manifest, f"the manifest lacks {field}"
assert manifest["schema_version"] == "1.0.0" and manifest["type"] == "add-on", manifest
assert manifest["id"] == "vorn_io", manifest["id"]
tagline = manifest["tagline"]
assert len(tagline) <= 64 and tagline[-1] not in ".!?", tagline
assert all(lic.startswith("SPDX:") for lic in manifest["license"]), manifest["license"]
assert tuple(map(int, manifest["blender_version_min"].split("."))) >= (4, 2, 0), manifest["blender_version_min"]
assert all(isinstance(v, str) for v in manifest.get("permissions", {}).values()), manifest.get("permissions")

info = next(ast.literal_eval(node.value) for node in init.body
            if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", "") == "bl_info")
assert info["version"] == tuple(map(int, manifest["version"].split("."))), (info["version"], manifest["version"])
assert info["blender"] >= (3, 0, 0) and info["category"] == "Import-Export", info
print(f"vorn_io.zip: {len(names)} files, version {manifest['version']}, for Blender {info['blender']} and "
      f"{manifest['blender_version_min']} and later")
