#!/usr/bin/env python3
"""Writes the control surface's image set (Gfx/Imagesets/csurface): SVG sources and set.txt.

Grey level = palette ramp position (white: the colour itself), alpha = coverage. Point images
come in four variants each (n, n + 1 one column wider, n + 2 one row taller, n + 3 both) so
that a point drawn at a half-pixel position stays centred; every image is drawn centred on its
point through its origin.
"""
import os
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "Gfx", "Imagesets", "csurface")


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}</svg>\n')


def variants(base, size, draw):
    """Four files for images base..base+3 of a square size; draw(cx, cy) gives the body."""
    out = []
    for v in range(4):
        w = size + (1 if v & 1 else 0)
        h = size + (1 if v & 2 else 0)
        out.append((base + v, w, h, svg(w, h, draw(w / 2.0, h / 2.0))))
    return out


def point(cx, cy):
    return (f'  <circle cx="{cx}" cy="{cy}" r="6.5" fill="#ffffff" stroke="#3c3c3c" stroke-width="1.5"/>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="2" fill="#a0a0a0"/>\n')


def ring(width):
    return lambda cx, cy: f'  <circle cx="{cx}" cy="{cy}" r="8.5" fill="none" stroke="#ffffff" stroke-width="{width}"/>\n'


def anchor(cx, cy):
    return (f'  <rect x="{cx - 8}" y="{cy - 8}" width="16" height="16" rx="3" fill="#ffffff" stroke="#3c3c3c"'
            f' stroke-width="1.5" transform="rotate(45 {cx} {cy})"/>\n')


def anchor_ring(width):
    return lambda cx, cy: (f'  <rect x="{cx - 10}" y="{cy - 10}" width="20" height="20" rx="4" fill="none" stroke="#ffffff"'
                           f' stroke-width="{width}" transform="rotate(45 {cx} {cy})"/>\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith(".svg") or name == "set.txt":
            os.remove(os.path.join(OUT, name))
    images = []  # (id, origin, file, svg text)
    for base, size, draw in ((0, 20, point), (10, 20, ring(1.5)), (20, 20, ring(2.5)),
                             (30, 30, anchor), (40, 30, anchor_ring(1.5)), (70, 30, anchor_ring(2.5))):
        half = size // 2
        for image_id, w, h, text in variants(base, size, draw):
            images.append((image_id, f"-{half},-{half}", f"img_{image_id}.svg", text))
    # Selection-area edges, repeated along the frame.
    edge_h = "".join(f'  <rect x="{x}" y="0" width="3" height="2" fill="#ffffff"/>\n' for x in range(0, 53, 6))
    edge_v = "".join(f'  <rect x="0" y="{y}" width="2" height="3" fill="#ffffff"/>\n' for y in range(0, 53, 6))
    images.append((50, "0,0", "img_50.svg", svg(53, 2, edge_h)))
    images.append((60, "0,0", "img_60.svg", svg(2, 53, edge_v)))
    # Slider bars: knob, selected knob, start cap, track middle, end cap, knob shadow.
    for base, vertical in ((100, True), (200, False)):
        w, h = (25, 40) if vertical else (40, 25)
        knob = lambda fill: (f'  <rect x="{w / 2 - 6}" y="{h / 2 - 6}" width="12" height="12" rx="3" fill="{fill}"'
                             f' stroke="#3c3c3c" stroke-width="1.5"/>\n')
        if vertical:
            cap_start = f'  <rect x="{w / 2 - 2}" y="{h / 2 - 2}" width="4" height="{h / 2 + 2}" rx="2" fill="#ffffff"/>\n'
            cap_end = f'  <rect x="{w / 2 - 2}" y="0" width="4" height="{h / 2 + 2}" rx="2" fill="#ffffff"/>\n'
            middle_size = (25, 480)
            middle = f'  <rect x="{w / 2 - 2}" y="0" width="4" height="480" fill="#ffffff"/>\n'
            middle_origin = "-20,0"
        else:
            cap_start = f'  <rect x="{w / 2 - 2}" y="{h / 2 - 2}" width="{w / 2 + 2}" height="4" rx="2" fill="#ffffff"/>\n'
            cap_end = f'  <rect x="0" y="{h / 2 - 2}" width="{w / 2 + 2}" height="4" rx="2" fill="#ffffff"/>\n'
            middle_size = (480, 25)
            middle = f'  <rect x="0" y="{h / 2 - 2}" width="480" height="4" fill="#ffffff"/>\n'
            middle_origin = "0,-20"
        shadow = f'  <rect x="{w / 2 - 6}" y="{h / 2 - 4}" width="12" height="12" rx="3" fill="#000000" fill-opacity="0.6"/>\n'
        images.append((base, "-20,-20", f"img_{base}.svg", svg(w, h, knob("#ffffff"))))
        images.append((base + 1, "-20,-20", f"img_{base + 1}.svg", svg(w, h, knob("#ffffff") +
                       f'  <rect x="{w / 2 - 8}" y="{h / 2 - 8}" width="16" height="16" rx="4" fill="none" stroke="#ffffff" stroke-width="1"/>\n')))
        images.append((base + 2, "-20,-20", f"img_{base + 2}.svg", svg(w, h, cap_start)))
        images.append((base + 3, middle_origin, f"img_{base + 3}.svg", svg(middle_size[0], middle_size[1], middle)))
        images.append((base + 4, "-20,-20", f"img_{base + 4}.svg", svg(w, h, cap_end)))
        images.append((base + 5, "-20,-20", f"img_{base + 5}.svg", svg(w, h, shadow)))
    lines = ["# Image set \"csurface\": the control surface's points, selection rings, area frame and slider bars.",
             "# Generated by tools/skin/csurface_images.py; grey level = palette ramp position, alpha = coverage.",
             "# 0-3 point, 10-13 selected ring, 20-23 current ring, 30-33 anchor, 40-43 selected anchor ring,",
             "# 70-73 current anchor ring (n + 1 one column wider, n + 2 one row taller, n + 3 both);",
             "# 50 / 60 area frame edges; 100-105 vertical and 200-205 horizontal slider bars.", ""]
    for image_id, origin, name, text in sorted(images):
        with open(os.path.join(OUT, name), "w") as f:
            f.write(text)
        lines.append(f"image {image_id} origin={origin} {name}:0")
    with open(os.path.join(OUT, "set.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
