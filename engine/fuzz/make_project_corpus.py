#!/usr/bin/env python3
"""Writes the project reader's seed corpus: small .gpell archives, stored and deflated, with
groups, masks, a selection, and hostile cases (repeated and path-like ids, deep nesting, no
manifest, a damaged checksum, a 9 KB manifest of three million empty layers, one large picture
named by 9000 layers). Entries carry a fixed date, so the same script always writes the same
files. Run from this folder:
python3 make_project_corpus.py"""
import io, json, os, struct, zipfile, zlib

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

def rgba_png(w, h, seed=0):
    rows = b"".join(b"\x00" + bytes(((x * 40 + seed) % 256, (y * 60) % 256, 200, 1 + (x + y * w) % 254)[c]
                                    for x in range(w) for c in range(4)) for y in range(h))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))

def layer(id, **extra):
    rec = {"id": id, "type": "raster", "name": "Layer " + id, "visible": True, "opacity": 1, "fill": 1,
           "blend": "normal", "locks": {"pixels": False, "position": False, "all": False}, "link": None,
           "x": 0, "y": 0, "fx": {}}
    rec.update(extra)
    return rec

def manifest(children, **extra):
    m = {"app": "Gloam Pell", "version": 2, "w": 8, "h": 6, "dpi": 300, "mode": "RGB", "name": "seed",
         "guides": {"h": [2], "v": []}, "comps": [], "active": children[-1]["id"] if children else None,
         "root": {"id": "root", "type": "group", "name": "root", "children": children,
                  "expanded": True, "passThrough": True}}
    m.update(extra)
    return json.dumps(m, separators=(",", ":"))

def archive(entries, method=zipfile.ZIP_STORED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method, compresslevel=9 if method == zipfile.ZIP_DEFLATED else None) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0)), data, method)
    return buf.getvalue()

png = rgba_png(8, 6)
files = {}
files["plain.gpell"] = archive([("project.json", manifest([layer("a1", px="px/a1.png")])),
                                ("px/a1.png", png), ("thumbnail.png", png)])
group = {"id": "g1", "type": "group", "name": "G", "children": [layer("b2", px="px/b2.png")],
         "expanded": False, "passThrough": False}
masked = layer("a1", px="px/a1.png", mask={"x": 1, "y": 1, "enabled": False, "linked": True,
                                            "src": "mask/a1.png", "bg": 255})
files["groups_mask_sel.gpell"] = archive(
    [("project.json", manifest([masked, group], sel="sel.png")), ("px/a1.png", png), ("px/b2.png", rgba_png(3, 2, 9)),
     ("mask/a1.png", rgba_png(4, 4, 3)), ("sel.png", png)], zipfile.ZIP_DEFLATED)
files["ids.gpell"] = archive([("project.json", manifest(
    [layer("x"), layer("x"), layer("../x", px="../x.png"), layer("root")], active="../x"))])
deep = layer("leaf")
for i in range(80):
    deep = {"id": "g%d" % i, "type": "group", "children": [deep]}
files["deep.gpell"] = archive([("project.json", manifest([deep]))])
files["no_manifest.gpell"] = archive([("thumbnail.png", png)])
# Three million empty layers: 9 MB of manifest in about 9 KB; the reader must refuse it while
# only counting, before it builds a single layer.
files["layer_bomb.gpell"] = archive(
    [("project.json", '{"w":10,"h":10,"root":{"children":[' + ",".join(["{}"] * 3000000) + "]}}")],
    zipfile.ZIP_DEFLATED)
# One transparent 4000 × 4000 picture (64 MB decoded) named by 9000 layers, in under a kilobyte:
# the reader must decode it once and share it, not once a layer.
blank_rows = zlib.compress((b"\x00" + b"\x00" * 16000) * 4000, 9)
blank = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4000, 4000, 8, 6, 0, 0, 0)) +
         chunk(b"IDAT", blank_rows) + chunk(b"IEND", b""))
files["shared_picture.gpell"] = archive(
    [("project.json", '{"w":10,"h":10,"root":{"children":[' + ",".join(['{"px":"p.png"}'] * 9000) + "]}}"),
     ("p.png", blank)], zipfile.ZIP_DEFLATED)
bad = bytearray(files["plain.gpell"])
bad[bad.index(b"\x89PNG") + 20] ^= 0xFF
files["bad_crc.gpell"] = bytes(bad)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "project")
os.makedirs(out, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
