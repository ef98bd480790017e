"""Small solid models built from boxes, cylinders, cones, spheres and lathed profiles, written as glTF 2.0.

A model is one triangle list with a colour per vertex (COLOR_0), in metres, +Y up and +Z its front (the
side facing away from whoever holds it). The game's loader bakes any material's base colour into the
vertex colours, so an artist's replacement file may use materials instead; textures are not read.

Files are written as .gltf with the buffer inline (a base64 data URI), so they stay one text file each
and two runs give identical bytes.
"""

import base64
import json
import math
import struct


class Mesh:
    def __init__(self):
        self.positions = []  # (x, y, z)
        self.normals = []
        self.colors = []  # (r, g, b) in 0..1
        self.indices = []

    def _quad(self, corners, normal, color):
        base = len(self.positions)
        for c in corners:
            self.positions.append(tuple(c))
            self.normals.append(tuple(normal))
            self.colors.append(tuple(color))
        self.indices += [base, base + 1, base + 2, base, base + 2, base + 3]

    def box(self, center, size, color):
        """An axis-aligned box."""
        cx, cy, cz = center
        hx, hy, hz = (s / 2 for s in size)
        x0, x1, y0, y1, z0, z1 = cx - hx, cx + hx, cy - hy, cy + hy, cz - hz, cz + hz
        # Counter-clockwise seen from outside.
        self._quad([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1), color)
        self._quad([(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)], (0, 0, -1), color)
        self._quad([(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)], (1, 0, 0), color)
        self._quad([(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)], (-1, 0, 0), color)
        self._quad([(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)], (0, 1, 0), color)
        self._quad([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0), color)
        return self

    def lathe(self, center, profile, color, axis="y", segments=20, caps=True):
        """A solid of revolution: `profile` is [(radius, height)] from one end to the other along `axis`."""
        def place(r, h, a):
            u, v = r * math.cos(a), r * math.sin(a)
            if axis == "y":
                p = (u, h, v)
            elif axis == "z":
                p = (u, v, h)
            else:
                p = (h, u, v)
            return (center[0] + p[0], center[1] + p[1], center[2] + p[2])

        def along(d):
            return {"y": (0, d, 0), "z": (0, 0, d), "x": (d, 0, 0)}[axis]

        for (r0, h0), (r1, h1) in zip(profile, profile[1:]):
            dr, dh = r1 - r0, h1 - h0
            length = math.hypot(dr, dh) or 1.0
            nr, nh = dh / length, -dr / length  # the side's outward normal in the profile plane
            for s in range(segments):
                a0, a1 = 2 * math.pi * s / segments, 2 * math.pi * (s + 1) / segments
                quad = [place(r0, h0, a0), place(r1, h1, a0), place(r1, h1, a1), place(r0, h0, a1)]
                base = len(self.positions)
                for i, (r, a) in enumerate([(r0, a0), (r1, a0), (r1, a1), (r0, a1)]):
                    n = place(nr, nh, a)
                    n = (n[0] - center[0], n[1] - center[1], n[2] - center[2])
                    self.positions.append(quad[i])
                    self.normals.append(n)
                    self.colors.append(tuple(color))
                # Which way each triangle faces is settled from its normals when written.
                self.indices += [base, base + 1, base + 2, base, base + 2, base + 3]
        if caps:
            for (r, h), sign in ((profile[0], -1), (profile[-1], 1)):
                if r <= 0:
                    continue
                base = len(self.positions)
                c = place(0, h, 0)
                self.positions.append(c)
                self.normals.append(along(sign))
                self.colors.append(tuple(color))
                for s in range(segments + 1):
                    self.positions.append(place(r, h, 2 * math.pi * s / segments))
                    self.normals.append(along(sign))
                    self.colors.append(tuple(color))
                for s in range(segments):
                    self.indices += [base, base + 1 + s, base + 2 + s]
        return self

    def cylinder(self, center, radius, length, color, axis="y", segments=20, radius_end=None):
        """A cylinder (or a cone's frustum, to `radius_end`) centred on `center` along `axis`."""
        r1 = radius if radius_end is None else radius_end
        return self.lathe(center, [(radius, -length / 2), (r1, length / 2)], color, axis, segments)

    def sphere(self, center, radii, color, rings=10, segments=16):
        """An ellipsoid with semi-axes `radii`."""
        base = len(self.positions)
        for i in range(rings + 1):
            t = math.pi * i / rings
            for j in range(segments + 1):
                p = 2 * math.pi * j / segments
                n = (math.sin(t) * math.cos(p), math.cos(t), math.sin(t) * math.sin(p))
                self.positions.append(tuple(center[k] + radii[k] * n[k] for k in range(3)))
                self.normals.append(n)
                self.colors.append(tuple(color))
        for i in range(rings):
            for j in range(segments):
                a = base + i * (segments + 1) + j
                b = a + segments + 1
                self.indices += [a, a + 1, b, a + 1, b + 1, b]
        return self

    def bounds(self):
        lo = [min(p[k] for p in self.positions) for k in range(3)]
        hi = [max(p[k] for p in self.positions) for k in range(3)]
        return lo, hi


def check_bounds(name, mesh, size, tolerance=1e-4):
    """Fails the build of a model whose extent is not the collider's `size`, centred on its origin."""
    lo, hi = mesh.bounds()
    for k in range(3):
        if abs(lo[k] + size[k] / 2) > tolerance or abs(hi[k] - size[k] / 2) > tolerance:
            raise SystemExit(f"{name}: model spans {lo} .. {hi}, not the collider's {size}")


def gltf(mesh):
    """The mesh as a glTF 2.0 document (a dict), one node, one mesh, one triangle primitive."""
    def pack(fmt, rows):
        return b"".join(struct.pack(fmt, *r) for r in rows)

    def rnd(v):
        return tuple(round(c, 6) for c in v)

    # The game's frame is left-handed (+X right, +Y up, +Z front); glTF's is right-handed with +Z the
    # front, so X is mirrored on the way out (and back on the way in). Each triangle is first turned to
    # face the way its vertex normals point, then its winding reversed with the mirror, so that seen from
    # outside it runs counter-clockwise as glTF wants.
    tris = []
    for t in range(0, len(mesh.indices), 3):
        a, b, c = mesh.indices[t:t + 3]
        pa, pb, pc = mesh.positions[a], mesh.positions[b], mesh.positions[c]
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        n = [mesh.normals[a][k] + mesh.normals[b][k] + mesh.normals[c][k] for k in range(3)]
        outward = sum(cross[k] * n[k] for k in range(3)) >= 0
        tris += [a, c, b] if outward else [a, b, c]
    pos = [rnd((-p[0], p[1], p[2])) for p in mesh.positions]
    nrm = []
    for n in mesh.normals:
        length = math.sqrt(sum(c * c for c in n)) or 1.0
        nrm.append(rnd((-n[0] / length, n[1] / length, n[2] / length)))
    col = [rnd(tuple(c) + (1.0,)) for c in mesh.colors]
    blobs = [pack("<3f", pos), pack("<3f", nrm), pack("<4f", col), pack("<I", [(i,) for i in tris])]
    views, offset = [], 0
    for i, b in enumerate(blobs):
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(b)}
        view["target"] = 34963 if i == 3 else 34962
        views.append(view)
        offset += len(b)
    data = b"".join(blobs)
    lo = [min(p[k] for p in pos) for k in range(3)]
    hi = [max(p[k] for p in pos) for k in range(3)]
    n = len(pos)
    return {
        "asset": {"version": "2.0", "generator": "Shadowvorn content scripts"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 2}, "indices": 3,
                                    "mode": 4, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0,
                                                "roughnessFactor": 0.8}}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": n, "type": "VEC3",
             "min": [round(c, 6) for c in lo], "max": [round(c, 6) for c in hi]},
            {"bufferView": 1, "componentType": 5126, "count": n, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": n, "type": "VEC4"},
            {"bufferView": 3, "componentType": 5125, "count": len(tris), "type": "SCALAR"},
        ],
        "bufferViews": views,
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode("ascii")}],
    }


def write_gltf(path, mesh):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(gltf(mesh), f, indent=1)
        f.write("\n")
