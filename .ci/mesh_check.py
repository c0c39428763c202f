#!/usr/bin/env python3
"""Checks of vorn-mesh's outputs against outside readers (standard library only).

  mesh_check.py obj KEPT_DIR       every OBJ kept by the tests, read by `assimp info`
  mesh_check.py dom DOM WORK_DIR   a page's DOM as the browser built it: dots per block in the
                                   views, one legend entry per block made by the page's script,
                                   and the 3D view's data holding every block's vertices
  mesh_check.py png FILE           a screenshot that is not blank
"""
import base64
import html.parser
import json
import os
import re
import struct
import subprocess
import sys
import zlib

DOT_LIMIT = 2000  # blocks up to this many vertices have one dot element per vertex and view
# A VEX file's name, read whole (fullmatch): base, count, block, vertices, start.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "vex_name.txt")) as f:
    NAME = re.compile(f.read().strip())


def lines(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8-sig")
    return [l.rstrip("\r") for l in text.split("\n") if l.strip("\r \t")]


def work_set(work_dir):
    """Block number -> (vertices, faces) from the work files."""
    blocks = {}
    for name in os.listdir(work_dir):
        m = NAME.fullmatch(name)
        if not m:
            continue
        n = int(m.group(4))
        vex = lines(os.path.join(work_dir, name))[:n]
        vertices = [tuple(int(c) for c in l.split(",")[:3]) for l in vex]
        faces = [[int(i) for i in l.split(",")] for l in lines(os.path.join(work_dir, "FAC" + name[3:]))]
        blocks[int(m.group(3))] = (vertices, faces)
    return blocks


def assimp_meshes(obj, raw):
    """Mesh lines of `assimp info`: name -> list of (vertices, faces)."""
    args = ["assimp", "info", obj] + (["-r"] if raw else [])
    out = subprocess.run(args, capture_output=True, text=True, timeout=300)
    if out.returncode != 0 or "Unable to load" in out.stdout + out.stderr:
        raise SystemExit(f"assimp could not read {obj}:\n{out.stdout}{out.stderr}")
    meshes = {}
    for m in re.finditer(r"^\s+\d+ \((.*)\): \[(\d+) / \d+ / (\d+) \|", out.stdout, re.M):
        meshes.setdefault(m.group(1), []).append((int(m.group(2)), int(m.group(3))))
    return meshes


def check_obj(kept):
    checked = 0
    for entry in sorted(os.listdir(kept), key=lambda s: int(s) if s.isdigit() else -1):
        folder = os.path.join(kept, entry)
        objs = [f for f in os.listdir(folder) if f.endswith(".obj")]
        base = objs[0][: -len(".obj")]
        obj = os.path.join(folder, objs[0])
        blocks = work_set(os.path.join(folder, "tmp_" + base))
        raw = assimp_meshes(obj, True)
        # Processed, a scene without a mesh fails the reader's own validation.
        any_face = any(all(0 <= i < len(v) for i in f) for v, fs in blocks.values() for f in fs)
        cooked = assimp_meshes(obj, False) if any_face else {}
        for j, (vertices, faces) in sorted(blocks.items()):
            kept_faces = [f for f in faces if all(0 <= i < len(vertices) for i in f)]
            # A vertex that no kept list of two or more names gets a line to itself.
            named = {i for f in kept_faces if len(f) > 1 for i in f}
            loose = [[k, k] for k in range(len(vertices)) if k not in named]
            kept_faces += loose
            name = f"block_{j}"
            # Unprocessed, the reader gives every face its own corners.
            want = [(sum(len(f) for f in kept_faces), len(kept_faces))] if kept_faces else []
            if raw.get(name, []) != want:
                raise SystemExit(f"{obj}: {name}: assimp -r reads {raw.get(name)}, the work files give {want}")
            # Processed, identical corners are joined again: one vertex per
            # distinct position that a polygon uses.
            if kept_faces and not loose and all(len(f) >= 3 for f in kept_faces):
                used = {vertices[i] for f in kept_faces for i in f}
                got = sum(v for v, _ in cooked.get(name, []))
                if got != len(used):
                    raise SystemExit(f"{obj}: {name}: assimp reads {got} vertices, the work files give {len(used)}")
            checked += 1
        print(f"  {obj}: {len(blocks)} blocks, {sum(len(v) for v, _ in blocks.values())} vertices, "
              f"{sum(len(f) for _, f in blocks.values())} faces: as the work files give")
    print(f"  assimp read {len(os.listdir(kept))} OBJ files, {checked} blocks")


class Dots(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.block = None
        self.dots = {}
        self.rasters = {}
        self.entries = 0
        self.canvas = 0
        self.in_data = False
        self.data = ""

    def handle_data(self, text):
        if self.in_data:
            self.data += text

    def handle_endtag(self, tag):
        if tag == "script":
            self.in_data = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script" and a.get("id") == "vorn-data":
            self.in_data = True
        elif tag == "label" and a.get("class", "").split()[:1] == ["entry"]:
            self.entries += 1
        elif tag == "canvas" and a.get("id") == "view3d":
            self.canvas += 1
        elif tag == "section" and "data-block" in a:
            self.block = int(a["data-block"])
            self.dots[self.block] = 0
            self.rasters[self.block] = 0
        elif tag == "circle" and a.get("class") == "v":
            self.dots[self.block] += 1
        elif tag == "path" and a.get("class") == "vr":
            self.rasters[self.block] += 1


def check_dom(dom, work_dir):
    blocks = work_set(work_dir)
    parser = Dots()
    with open(dom, encoding="utf-8") as f:
        parser.feed(f.read())
    if sorted(parser.dots) != sorted(blocks):
        raise SystemExit(f"{dom}: sections for blocks {sorted(parser.dots)}, the work files have {sorted(blocks)}")
    for j, (vertices, _) in sorted(blocks.items()):
        n = len(vertices)
        want = (3 * n, 0) if n <= DOT_LIMIT else (0, 3)
        got = (parser.dots[j], parser.rasters[j])
        if got != want:
            raise SystemExit(f"{dom}: block {j} ({n} vertices): {got[0]} dots and {got[1]} dot rasters, want {want}")
        print(f"  block {j}: {n} vertices, {got[0]} dots" + (", drawn as rasters" if got[1] else ""))
    # The 3D view: its canvas, a legend entry per block (the script ran), and
    # every block's coordinates in its data, in VEX order.
    if parser.canvas != 1 or parser.entries != len(blocks):
        raise SystemExit(f"{dom}: {parser.canvas} 3D canvases and {parser.entries} legend entries, "
                         f"want 1 and {len(blocks)}")
    data = json.loads(parser.data)
    if [b["j"] for b in data["blocks"]] != sorted(blocks):
        raise SystemExit(f"{dom}: the 3D data hold blocks {[b['j'] for b in data['blocks']]}")
    for b in data["blocks"]:
        raw = base64.b64decode(b["v"])
        width = b["c"]
        values = struct.unpack(f"<{len(raw) // width}{'h' if width == 2 else 'i'}", raw)
        got = [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]
        if got != blocks[b["j"]][0]:
            raise SystemExit(f"{dom}: the 3D data of block {b['j']} differ from its VEX file")
    print(f"  3D view: {len(data['blocks'])} blocks in its data as the VEX files give, {parser.entries} legend entries")


def check_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit(f"{path}: unexpected PNG format {depth}/{colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    colours, inked = set(), 0
    for y in range(height):
        row = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = row[0], bytearray(row[1:])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b, c = previous[i], previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(0, stride, channels * 4):  # every fourth pixel is enough to tell
            pixel = bytes(line[x:x + 3])
            colours.add(pixel)
            inked += pixel != b"\xff\xff\xff"
        previous = line
    # The top of the page is the 3D view: its picture, or with no WebGL its
    # message, fills the window; the views with their red dots lie below.
    print(f"  {path}: {width}x{height}, {len(colours)} colours, {inked} sampled pixels not white")
    if len(colours) < 8 or inked < 1000:
        raise SystemExit(f"{path}: the screenshot looks blank")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "obj":
        check_obj(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "dom":
        check_dom(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "png":
        check_png(sys.argv[2])
    else:
        raise SystemExit(__doc__)
