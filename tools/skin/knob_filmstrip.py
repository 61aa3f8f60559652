#!/usr/bin/env python3
"""Writes the SVG sources of the image set "knob" (Gfx/Imagesets/knob): 85 frames of a knob whose
pointer follows the knob's value arc, and the backdrop "LabelBG" of the scale labels.

The frames match the knob's angle mapping: value v lies at the circle position
c = zoneStart + v x (1 - zoneStart + zoneEnd) (mod 1), screen angle (c - 0.5) x 360 degrees
clockwise from the right, with the shipped zones 0.89 and 0.60; frame i shows v = i / 84.
The knob view is 70 x 74 with its face centred at (35, 33.3), face radius 18.9, ring 30.8.

Three layers per frame, each tinted by the knob's colour slot of its index:
  0 body.svg       face, bevel, ring track and scale ticks ("Knob")
  1 pointer_NN.svg the pointer line on the face ("Indicator")
  2 arc_NN.svg     the value arc on the ring from the minimum to the value (swatch accent)
Grey level = palette ramp position, alpha = coverage.

Usage: knob_filmstrip.py <Gfx/Imagesets/knob>
       knob_filmstrip.py <Gfx/Imagesets/knobgain> 0.8 knobgain
The second form writes the same frames scaled (the gain knobs' 56 x 59 view), each file's
drawing wrapped in one scale transform, and a tighter backdrop for knobs that stand close
together: the band under the labels 2 px narrower on the outside and no outline, so that the
ring reaches 36.4 px from the knob's centre instead of 38.
"""
import math
import os
import sys

FRAMES = 85
ZONE_START, ZONE_END = 0.89, 0.60
W, H = 70, 67
CX, CY = 35.0, 33.3
FACE_R = 18.9
TRACK_R = 26.5


def angle_of(v):
    c = (ZONE_START + v * (1.0 - ZONE_START + ZONE_END)) % 1.0
    return (c - 0.5) * 2.0 * math.pi


def point(a, r):
    return CX + r * math.cos(a), CY + r * math.sin(a)


def svg(body, w=W, h=H):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}</svg>\n')


def arc_path(v0, v1, r):
    a0, a1 = angle_of(v0), angle_of(v1)
    sweep = (v1 - v0) * (1.0 - ZONE_START + ZONE_END) * 360.0
    x0, y0 = point(a0, r)
    x1, y1 = point(a1, r)
    large = 1 if sweep > 180.0 else 0
    return f'M {x0:.3f} {y0:.3f} A {r} {r} 0 {large} 1 {x1:.3f} {y1:.3f}'


def body():
    ticks = []
    for k in range(11):
        a = angle_of(k / 10.0)
        x0, y0 = point(a, 29.6)
        x1, y1 = point(a, 31.6 if k % 5 else 32.4)
        ticks.append(f'  <line x1="{x0:.3f}" y1="{y0:.3f}" x2="{x1:.3f}" y2="{y1:.3f}" '
                     f'stroke="#8c8c8c" stroke-width="1.2" stroke-linecap="round"/>\n')
    return svg(
        '  <!-- knob body: ring track, scale ticks, face with bevel and cap -->\n'
        '  <defs>\n'
        '    <linearGradient id="bevel" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#e8e8e8"/><stop offset="1" stop-color="#404040"/></linearGradient>\n'
        '    <linearGradient id="cap" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#8a8a8a"/><stop offset="1" stop-color="#b4b4b4"/></linearGradient>\n'
        '  </defs>\n'
        f'  <path d="{arc_path(0.0, 1.0, TRACK_R)}" fill="none" stroke="#2c2c2c" stroke-width="4" '
        'stroke-linecap="round"/>\n'
        + ''.join(ticks) +
        f'  <circle cx="{CX}" cy="{CY + 1.2}" r="{FACE_R + 1.0}" fill="#000000" fill-opacity="0.55"/>\n'
        f'  <circle cx="{CX}" cy="{CY}" r="{FACE_R}" fill="url(#bevel)"/>\n'
        f'  <circle cx="{CX}" cy="{CY}" r="{FACE_R - 2.6}" fill="url(#cap)"/>\n')


def pointer(i):
    a = angle_of(i / (FRAMES - 1.0))
    x0, y0 = point(a, 5.5)
    x1, y1 = point(a, FACE_R - 3.2)
    return svg(f'  <!-- pointer of frame {i} -->\n'
               f'  <line x1="{x0:.3f}" y1="{y0:.3f}" x2="{x1:.3f}" y2="{y1:.3f}" stroke="#ffffff" '
               'stroke-width="3" stroke-linecap="round"/>\n')


def arc(i):
    v = i / (FRAMES - 1.0)
    # At the minimum the arc is a dot at the start, so that every frame has three layers.
    d = arc_path(0.0, max(v, 0.004), TRACK_R)
    return svg(f'  <!-- value arc of frame {i} -->\n'
               f'  <path d="{d}" fill="none" stroke="#f0f0f0" stroke-width="3" stroke-linecap="round"/>\n')


def label_bg(tight=False):
    # 120 x 120, centred on the knob face: an arc under the labels (radius 38, 12 high) over the
    # labels' 0.7 of a turn and a little beyond, open at the bottom so that the value read-out
    # under the knob stays visible.
    def at(t, r):
        a = (0.7 * t + 0.15) * 2.0 * math.pi - math.pi / 2.0
        return 60.0 - r * math.cos(a), 60.0 - r * math.sin(a)

    def arc(r):
        x0, y0 = at(-0.05, r)
        x1, y1 = at(1.05, r)
        return f'M {x0:.3f} {y0:.3f} A {r} {r} 0 1 1 {x1:.3f} {y1:.3f}'

    if tight:
        return svg('  <!-- backdrop of the scale labels round the knob, tight: no outline -->\n'
                   f'  <path d="{arc(38)}" fill="none" stroke="#1e1e1e" stroke-opacity="0.82" '
                   'stroke-width="15" stroke-linecap="round"/>\n', 120, 120)
    return svg('  <!-- backdrop of the scale labels round the knob -->\n'
               f'  <path d="{arc(39)}" fill="none" stroke="#1e1e1e" stroke-opacity="0.82" '
               'stroke-width="17" stroke-linecap="round"/>\n'
               f'  <path d="{arc(47.5)}" fill="none" stroke="#5a5a5a" stroke-opacity="0.9" '
               'stroke-width="1" stroke-linecap="round"/>\n', 120, 120)


def scaled(text, scale):
    # The same drawing on a canvas scaled and rounded to whole pixels.
    head, rest = text.split('\n', 1)
    w = int(head.split('width="')[1].split('"')[0])
    h = int(head.split('height="')[1].split('"')[0])
    sw, sh = round(w * scale), round(h * scale)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{sw}" height="{sh}" viewBox="0 0 {sw} {sh}">'
            f'<g transform="scale({scale})">\n' + rest.replace('</svg>', '</g></svg>'))


def main():
    out = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    name = sys.argv[3] if len(sys.argv) > 3 else 'knob'
    for old in os.listdir(out):
        if old.startswith(('pointer_', 'arc_')) and old.endswith('.svg'):
            os.remove(os.path.join(out, old))
    files = {'body.svg': body(), 'label_bg.svg': label_bg(tight=scale != 1.0)}
    for i in range(FRAMES):
        files[f'pointer_{i:02d}.svg'] = pointer(i)
        files[f'arc_{i:02d}.svg'] = arc(i)
    args = ' '.join(sys.argv[2:])
    lines = [f'# Image set "{name}": knob frames 0-84 (value i / 84 on the arc from zone 0.89 to 0.60) and',
             f'# the scale-label backdrop 100. Written by tools/skin/knob_filmstrip.py{" " + args if args else ""}.',
             '# Grey level in the SVG files = palette ramp position, alpha = coverage.',
             '# range <name> <first> <last> ("-" = default range)',
             '# image <id> [margin=<px>] <file.svg>[:<colour index>] ...',
             '',
             'range - 0 84',
             'range LabelBG 100 100']
    for i in range(FRAMES):
        lines.append(f'image {i} body.svg:0 pointer_{i:02d}.svg:1 arc_{i:02d}.svg:2')
    lines.append('image 100 label_bg.svg:0')
    files['set.txt'] = '\n'.join(lines) + '\n'
    for file, text in files.items():
        if scale != 1.0 and file.endswith('.svg'):
            text = scaled(text, scale)
        with open(os.path.join(out, file), 'w') as f:
            f.write(text)


if __name__ == '__main__':
    main()
