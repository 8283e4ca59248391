#!/usr/bin/env python3
# Writes the web page's icon, kelvo.svg: the drawing of the game's icon (tools/make_icons.py), a
# shaded ball in front of a box, as vector shapes, so one small file is sharp at every size a
# browser or an installed app shows. Same geometry, colours and outline; the ball's lighting
# becomes two radial gradients, its diffuse shading and its glint over it, each stop taken from
# make_icons.ball_light's own light along the light's axis. The same tools give the same bytes.
import argparse

import make_icons as icon

SIZE = 28  # the view box: the outline, a 28th of the icon, is one unit wide
LINE = SIZE / icon.OUTLINE_PARTS
# The shading's gradient, in ball radii along the light's axis from the ball's centre towards the
# light: its focal point and its end circle's centre; the end circle reaches the far side of the
# ball's face. Placed by trial against make_icons' own 256-pixel image, where its rings follow
# the diffuse light's bands best.
SHADE_FOCUS, SHADE_CENTRE = 1.0, 1.1
SHADE_STOPS = 8
# The glint's gradient: rings around the point that faces the half-vector. On the ball they are
# circles; seen from the front, ellipses squashed towards that point by the half-vector's depth.
# They reach out to where the glint has faded to nothing.
GLINT_RADIUS = 0.6
GLINT_STOPS = 6


def number(value, places=2):
    text = f"{value:.{places}f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def colour(rgb):
    return "#" + "".join(f"{min(255, max(0, int(c + 0.5))):02x}" for c in rgb)


def svg():
    cx, cy, r = (f * SIZE for f in icon.BALL_CIRCLE)
    face = (r - LINE) / r  # the face inside the outline, in ball radii
    # Away from the light, in the picture's plane.
    length = (icon.LIGHT[0] ** 2 + icon.LIGHT[1] ** 2) ** 0.5
    ux, uy = -icon.LIGHT[0] / length, -icon.LIGHT[1] / length

    # Ring t of the shading runs from the focal point (t = 0) to the end circle (t = 1), which
    # touches the face's far edge on the axis; its far point on the axis is where its colour is.
    reach = SHADE_CENTRE + face
    shade = []
    for k in range(SHADE_STOPS):
        t = k / (SHADE_STOPS - 1)
        along = -SHADE_FOCUS + t * (SHADE_FOCUS - SHADE_CENTRE + reach)
        shade.append((t, colour(icon.ball_light(along * ux, along * uy)[0])))
    gx, gy = icon.HALF[0], icon.HALF[1]
    # Across the squash: towards the glint's point (v), and along the rings there (w).
    length = (gx * gx + gy * gy) ** 0.5
    vx, vy = gx / length, gy / length
    wx, wy = -vy, vx
    glints = []
    for k in range(GLINT_STOPS):
        t = k / (GLINT_STOPS - 1)
        glints.append((t, icon.ball_light(gx + t * GLINT_RADIUS * wx,
                                          gy + t * GLINT_RADIUS * wy)[1]))
    squash = icon.HALF[2]

    def at(along):
        return number(cx + along * r * ux), number(cy + along * r * uy)

    fx, fy = at(-SHADE_FOCUS)
    sx, sy = at(-SHADE_CENTRE)
    bx0, by0, bx1, by1 = (f * SIZE for f in icon.BOX_RECT)
    n = number
    lines = [
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {SIZE} {SIZE}">',
        f'<radialGradient id="s" gradientUnits="userSpaceOnUse" cx="{sx}" cy="{sy}" '
        f'r="{n(reach * r)}" fx="{fx}" fy="{fy}">',
        *(f'<stop offset="{n(t)}" stop-color="{c}"/>' for t, c in shade),
        '</radialGradient>',
        f'<radialGradient id="g" gradientUnits="userSpaceOnUse" cx="0" cy="0" '
        f'r="{n(GLINT_RADIUS * r)}" gradientTransform="matrix({n(vx * squash, 3)} '
        f'{n(vy * squash, 3)} {n(wx, 3)} {n(wy, 3)} {n(cx + gx * r)} {n(cy + gy * r)})">',
        *(f'<stop offset="{n(t)}" stop-color="#fff" stop-opacity="{n(a)}"/>'
          for t, a in glints),
        '</radialGradient>',
        # The box: its outline, its face and the lighter band along its top.
        f'<rect x="{n(bx0 + LINE / 2)}" y="{n(by0 + LINE / 2)}" width="{n(bx1 - bx0 - LINE)}" '
        f'height="{n(by1 - by0 - LINE)}" fill="{colour(icon.BOX)}" '
        f'stroke="{colour(icon.BOX_EDGE)}" stroke-width="{n(LINE)}"/>',
        f'<rect x="{n(bx0 + LINE)}" y="{n(by0 + LINE)}" width="{n(bx1 - bx0 - 2 * LINE)}" '
        f'height="{n((icon.TOP_BAND - 1) * LINE)}" fill="{colour(icon.BOX_TOP)}"/>',
        # The ball in front: its outline and shaded face, then the glint on the face.
        f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r - LINE / 2)}" fill="url(#s)" '
        f'stroke="{colour(icon.BALL_EDGE)}" stroke-width="{n(LINE)}"/>',
        f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r - LINE)}" fill="url(#g)"/>',
        '</svg>',
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Writes the web page's icon (kelvo.svg).")
    parser.add_argument("output", help="the .svg file to write")
    args = parser.parse_args()
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        out.write(svg())


if __name__ == "__main__":
    main()
