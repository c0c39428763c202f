"""The add-on's zips as Blender 3.x and 4.2 and later take them.

  python3 tests/blender/manifest_test.py VORN_IO_ZIP [vorn_io-VERSION-PLATFORM.zip...]

Each is one folder vorn_io/ holding __init__.py with bl_info (3.x) and a
blender_manifest.toml (4.2 and later) whose fields meet the extension rules:
the required fields, an id that is the folder's name, a tagline of at most 64
characters without a closing full stop, SPDX licences, and one version in both.
The plain zip holds the Python alone and names no platform; the zip of a platform
(linux-x64, windows-x64) holds the same Python, the version of its name, a manifest
that names that platform alone, and vorn and vorn-mesh built for it.
"""
import ast
import os
import re
import struct
import sys
import tomllib
import zipfile

# Per platform: the programs' names, and how their first bytes name the machine.
PROGRAMS = {
    "linux-x64": (("vorn", "vorn-mesh"), lambda b: b[:4] == b"\x7fELF" and struct.unpack_from("<H", b, 18)[0] == 62),
    "windows-x64": (("vorn.exe", "vorn-mesh.exe"),
                    lambda b: b[:2] == b"MZ" and b[struct.unpack_from("<I", b, 0x3C)[0]:][:6] == b"PE\0\0\x64\x86"),
}
python = None
for path in sys.argv[1:]:
    m = re.fullmatch(r"vorn_io-([0-9.]+)-([a-z0-9-]+)\.zip", os.path.basename(path))
    platform = m.group(2) if m else None
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        assert all(n.startswith("vorn_io/") for n in names), names
        assert "__pycache__" not in " ".join(names), names
        manifest = tomllib.loads(z.read("vorn_io/blender_manifest.toml").decode("utf-8"))
        init = ast.parse(z.read("vorn_io/__init__.py").decode("utf-8"))
        sources = {n: z.read(n) for n in names if n.endswith(".py")}
        assert "vorn_io/__init__.py" in sources, names
        programs = PROGRAMS[platform][0] if platform else ()
        assert sorted(names) == sorted([*sources, "vorn_io/blender_manifest.toml", *("vorn_io/" + p for p in programs)]), names
        for name in programs:
            assert PROGRAMS[platform][1](z.read("vorn_io/" + name)), f"{name} is no {platform} program"
    assert python is None or sources == python, f"{path}: other Python files than the first zip's"
    python = sources
    if platform:
        assert manifest.get("platforms") == [platform], manifest.get("platforms")
        assert m.group(1) == manifest["version"], (path, manifest["version"])
    else:
        assert "platforms" not in manifest, manifest["platforms"]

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
    print(f"{os.path.basename(path)}: {len(names)} files, version {manifest['version']}, for Blender "
          f"{info['blender']} and {manifest['blender_version_min']} and later")
