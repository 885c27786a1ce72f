#!/usr/bin/env python3
"""Draws the default theme's 109 images and writes them, as PNG bytes, into
scene/resources/default_theme/default_theme_images.{h,cpp}.

Run by hand, not by the build; the output is committed, so building needs neither this tool nor
anything it uses (Python's zlib and struct only):
    python3 tools/make_default_theme_images.py scene/resources/default_theme

Every image is drawn from a few shapes (rounded boxes, rings, discs, triangles, strokes), sampled
4 x 4 per pixel for smooth edges, in one grey look: boxes dark with a darker rim, hover lighter,
pressed darker, disabled faded, focus and selection in a pale blue. Each image is written in the
smallest PNG kind that holds it exactly (grey, grey with alpha, RGB or RGBA).
"""

import math
import os
import struct
import sys
import zlib

# name, width, height: in the order the theme builder declares them.
IMAGES = """
panel_bg 8 8; button_normal 16 16; button_pressed 16 16; button_hover 16 16; button_disabled 16 16;
button_focus 16 16; focus 12 12; option_button_normal 32 16; option_button_pressed 32 16;
option_button_hover 32 16; option_button_disabled 32 16; option_arrow 12 12; checked 16 16;
checked_disabled 16 16; unchecked 16 16; unchecked_disabled 16 16; radio_checked 16 16;
radio_checked_disabled 16 16; radio_unchecked 16 16; radio_unchecked_disabled 16 16; toggle_on 64 32;
toggle_on_disabled 64 32; toggle_off 64 32; toggle_off_disabled 64 32; line_edit 10 10;
line_edit_disabled 10 10; icon_close 16 16; progress_bar 16 16; progress_fill 16 16; tree_bg 10 10;
tree_bg_disabled 10 10; tab 8 8; space 8 8; arrow_right 12 12; arrow_down 12 12; scroll_bg 12 12;
scroll_grabber 12 12; scroll_grabber_hl 12 12; scroll_grabber_pressed 12 12; hslider_bg 16 16;
hslider_grabber 16 16; hslider_grabber_hl 16 16; hslider_grabber_disabled 16 16; hslider_tick 4 16;
vslider_bg 16 16; vslider_grabber 16 16; vslider_grabber_hl 16 16; vslider_grabber_disabled 16 16;
vslider_tick 16 4; updown 16 16; popup_window 42 70; close 16 16; close_hl 16 16;
icon_parent_folder 16 16; icon_reload 16 16; icon_visibility 16 16; icon_folder 16 16; icon_file 16 16;
popup_bg 16 16; popup_bg_disabled 16 16; selection 16 16; vseparator 8 8; submenu 8 8;
graph_node 16 64; graph_node_selected 16 64; graph_node_default 16 16; graph_node_default_focus 16 16;
graph_node_comment 16 64; graph_node_comment_focus 16 64; graph_node_breakpoint 16 64;
graph_node_position 16 64; graph_port 10 10; graph_node_close 12 12; window_resizer 16 16;
selection_oof 16 16; tree_title 16 16; tree_title_pressed 16 16; tree_updown 8 16; dropdown 8 8;
tab_current 16 16; tab_behind 16 16; tab_disabled 16 16; tab_container_bg 16 16;
scroll_button_right 16 16; scroll_button_right_hl 16 16; scroll_button_left 16 16;
scroll_button_left_hl 16 16; tab_menu 16 16; tab_menu_hl 16 16; tab_close 16 16; hseparator 8 8;
icons_close 16 16; icon_color_pick 16 16; icon_add 16 16; color_picker_hue 1 256;
color_picker_sample 256 20; mini_checkerboard 16 16; overbright_indicator 16 16; tooltip_bg 16 16;
vsplit_bg 8 8; vsplitter 64 8; hsplit_bg 8 8; hsplitter 8 64; icon_zoom_less 16 16;
icon_zoom_reset 16 16; icon_zoom_more 16 16; icon_snap_grid 16 16; icon_grid_minimap 16 16;
error_icon 16 16
"""

# Colours, RGBA 0-255.
RIM = (26, 26, 30, 255)
BOX = (58, 58, 64, 255)
BOX_HOVER = (74, 74, 82, 255)
BOX_PRESSED = (40, 40, 46, 255)
BOX_DISABLED = (58, 58, 64, 110)
DARK = (34, 34, 38, 255)
PANEL = (46, 46, 52, 255)
MARK = (224, 224, 224, 255)
MARK_DIM = (224, 224, 224, 100)
ACCENT = (140, 176, 232, 255)
ACCENT_SOFT = (140, 176, 232, 90)
GREY_SOFT = (160, 160, 160, 70)


class Canvas:
    SAMPLES = 4

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]  # premultiplied, 0-1

    def paint(self, inside, color):
        """Blends color over every pixel by the share of its samples that inside() accepts."""
        n = self.SAMPLES
        r, g, b, a = (c / 255.0 for c in color)
        for y in range(self.height):
            for x in range(self.width):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                            hits += 1
                if not hits:
                    continue
                cover = a * hits / (n * n)
                p = self.pixels[y * self.width + x]
                p[0] = r * cover + p[0] * (1 - cover)
                p[1] = g * cover + p[1] * (1 - cover)
                p[2] = b * cover + p[2] * (1 - cover)
                p[3] = cover + p[3] * (1 - cover)

    def set(self, x, y, color):
        a = color[3] / 255.0
        self.pixels[y * self.width + x] = [color[0] / 255.0 * a, color[1] / 255.0 * a, color[2] / 255.0 * a, a]

    def rgba(self):
        out = []
        for p in self.pixels:
            a = p[3]
            if a <= 0:
                out.append((0, 0, 0, 0))
                continue
            out.append(tuple(min(255, int(round(c / a * 255))) for c in p[:3]) + (int(round(a * 255)),))
        return out


# -- Shapes: predicates over a point ---------------------------------------------------------------


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def rim(x0, y0, x1, y1, r, width=1):
    outer = rounded(x0, y0, x1, y1, r)
    inner = rounded(x0 + width, y0 + width, x1 - width, y1 - width, max(0, r - width))
    return lambda x, y: outer(x, y) and not inner(x, y)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width=1.2):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit

    return inside


def stroke(x0, y0, x1, y1, width=1.5):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0 if length2 == 0 else max(0, min(1, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2

    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


# -- Images ----------------------------------------------------------------------------------------


def box(c, fill, border=RIM, radius=3):
    w, h = c.width, c.height
    c.paint(rounded(0, 0, w, h, radius), border)
    c.paint(rounded(1, 1, w - 1, h - 1, max(0, radius - 1)), fill)


def cross(c, color, inset):
    w, h = c.width, c.height
    c.paint(stroke(inset, inset, w - inset, h - inset, 1.6), color)
    c.paint(stroke(w - inset, inset, inset, h - inset, 1.6), color)


def triangle(c, direction, color, inset=0.0):
    w, h = c.width - 2 * inset, c.height - 2 * inset
    x0, y0 = inset, inset
    s = min(w, h) * 0.35
    cx, cy = x0 + w / 2, y0 + h / 2
    points = {
        "right": [(cx - s * 0.6, cy - s), (cx + s * 0.8, cy), (cx - s * 0.6, cy + s)],
        "left": [(cx + s * 0.6, cy - s), (cx - s * 0.8, cy), (cx + s * 0.6, cy + s)],
        "down": [(cx - s, cy - s * 0.6), (cx + s, cy - s * 0.6), (cx, cy + s * 0.8)],
        "up": [(cx - s, cy + s * 0.6), (cx + s, cy + s * 0.6), (cx, cy - s * 0.8)],
    }[direction]
    c.paint(polygon(points), color)


def draw(name, c):
    w, h = c.width, c.height
    faded = "disabled" in name
    mark = MARK_DIM if faded else MARK
    fills = {"normal": BOX, "hover": BOX_HOVER, "pressed": BOX_PRESSED, "disabled": BOX_DISABLED}

    if name in ("panel_bg", "tab", "vsplit_bg", "hsplit_bg", "tab_container_bg"):
        c.paint(rect(0, 0, w, h), PANEL if name != "tab_container_bg" else BOX)
        if name == "tab_container_bg":
            c.paint(rim(0, 0, w, h, 0), RIM)
    elif name.startswith("button_") or name.startswith("option_button_"):
        state = name.rsplit("_", 1)[1]
        if state == "focus":
            c.paint(rim(0, 0, w, h, 3), ACCENT)
        else:
            box(c, fills[state])
    elif name in ("focus", "graph_node_default_focus", "graph_node_comment_focus"):
        c.paint(rim(0, 0, w, h, 2), ACCENT)
    elif name == "option_arrow" or name == "dropdown":
        triangle(c, "down", MARK)
    elif name in ("checked", "checked_disabled", "unchecked", "unchecked_disabled"):
        c.paint(rounded(2, 2, w - 2, h - 2, 2), DARK)
        c.paint(rim(2, 2, w - 2, h - 2, 2), mark)
        if name.startswith("checked"):
            c.paint(stroke(4.5, 8.5, 7, 11, 1.8), mark)
            c.paint(stroke(7, 11, 11.5, 5, 1.8), mark)
    elif name.startswith("radio_"):
        c.paint(disc(w / 2, h / 2, 6), DARK)
        c.paint(ring(w / 2, h / 2, 6), mark)
        if "unchecked" not in name:
            c.paint(disc(w / 2, h / 2, 3), mark)
    elif name.startswith("toggle_"):
        on = "_on" in name
        c.paint(rounded(4, 8, w - 4, h - 8, 8), (ACCENT[0], ACCENT[1], ACCENT[2], 110 if faded else 255) if on else
                (BOX[0], BOX[1], BOX[2], 110 if faded else 255))
        knob_x = w - 16 if on else 16
        c.paint(disc(knob_x, h / 2, 10), mark)
    elif name in ("line_edit", "line_edit_disabled", "tree_bg", "tree_bg_disabled", "scroll_bg", "progress_bar"):
        box(c, (DARK[0], DARK[1], DARK[2], 120) if faded else DARK, radius=2)
    elif name == "progress_fill":
        c.paint(rounded(0, 0, w, h, 2), ACCENT)
    elif name in ("icon_close", "close", "tab_close", "icons_close", "graph_node_close"):
        cross(c, MARK, 3.5 if w == 16 else 3)
    elif name == "close_hl":
        c.paint(disc(w / 2, h / 2, 7), BOX_HOVER)
        cross(c, MARK, 4.5)
    elif name == "space":
        c.paint(disc(w / 2, h / 2, 1), MARK_DIM)
    elif name in ("arrow_right", "submenu"):
        triangle(c, "right", MARK)
    elif name == "arrow_down":
        triangle(c, "down", MARK)
    elif name.startswith("scroll_grabber"):
        fill = {"scroll_grabber": (110, 110, 118, 255), "scroll_grabber_hl": (140, 140, 150, 255),
                "scroll_grabber_pressed": (90, 90, 98, 255)}[name]
        c.paint(rounded(2, 2, w - 2, h - 2, 3), fill)
    elif name == "hslider_bg":
        c.paint(rounded(0, h / 2 - 2, w, h / 2 + 2, 2), DARK)
    elif name == "vslider_bg":
        c.paint(rounded(w / 2 - 2, 0, w / 2 + 2, h, 2), DARK)
    elif "slider_grabber" in name:
        fill = (ACCENT if name.endswith("_hl") else
                (MARK_DIM if faded else MARK))
        c.paint(disc(w / 2, h / 2, 6), RIM)
        c.paint(disc(w / 2, h / 2, 5), fill)
    elif name == "hslider_tick":
        c.paint(rect(1, 0, 3, h), MARK_DIM)
    elif name == "vslider_tick":
        c.paint(rect(0, 1, w, 3), MARK_DIM)
    elif name == "updown" or name == "tree_updown":
        s = min(w, h / 2) * 0.35
        cx = w / 2
        c.paint(polygon([(cx - s, h * 0.42), (cx + s, h * 0.42), (cx, h * 0.42 - 1.4 * s)]), MARK)
        c.paint(polygon([(cx - s, h * 0.58), (cx + s, h * 0.58), (cx, h * 0.58 + 1.4 * s)]), MARK)
    elif name == "popup_window":
        c.paint(rounded(0, 0, w, h, 4), RIM)
        c.paint(rounded(1, 1, w - 1, 25, 3), BOX_PRESSED)
        c.paint(rect(1, 24, w - 1, h - 1), PANEL)
    elif name in ("popup_bg", "popup_bg_disabled"):
        box(c, (PANEL[0], PANEL[1], PANEL[2], 140) if faded else PANEL, radius=2)
    elif name == "selection":
        c.paint(rounded(0, 0, w, h, 2), ACCENT_SOFT)
    elif name == "selection_oof":
        c.paint(rounded(0, 0, w, h, 2), GREY_SOFT)
    elif name == "vseparator":
        c.paint(rect(w / 2 - 0.5, 0, w / 2 + 0.5, h), RIM)
    elif name == "hseparator":
        c.paint(rect(0, h / 2 - 0.5, w, h / 2 + 0.5), RIM)
    elif name.startswith("graph_node") and h == 64:
        title = {"graph_node": BOX_PRESSED, "graph_node_selected": (70, 90, 130, 255),
                 "graph_node_comment": (46, 46, 52, 120), "graph_node_breakpoint": (140, 50, 50, 255),
                 "graph_node_position": (150, 130, 50, 255)}[name]
        body = (46, 46, 52, 120) if name == "graph_node_comment" else PANEL
        c.paint(rounded(0, 0, w, h, 4), RIM)
        c.paint(rounded(1, 1, w - 1, h - 1, 3), body)
        c.paint(rounded(1, 1, w - 1, 24, 3), title)
    elif name == "graph_node_default":
        box(c, PANEL)
    elif name == "graph_port":
        c.paint(disc(w / 2, h / 2, 4.5), MARK)
    elif name == "window_resizer":
        for k in (4, 8, 12):
            c.paint(stroke(w - 1, h - 1 - k, w - 1 - k, h - 1, 1.2), MARK_DIM)
    elif name in ("tree_title", "tree_title_pressed"):
        top = BOX_HOVER if name == "tree_title" else BOX_PRESSED
        for y in range(h):
            t = y / (h - 1)
            color = tuple(int(round(top[i] * (1 - t) + RIM[i] * t)) for i in range(3)) + (255,)
            for x in range(w):
                c.set(x, y, color)
    elif name in ("tab_current", "tab_behind", "tab_disabled"):
        fill = {"tab_current": BOX, "tab_behind": BOX_PRESSED, "tab_disabled": BOX_DISABLED}[name]
        c.paint(rounded(0, 0, w, h + 4, 3), RIM)
        c.paint(rounded(1, 1, w - 1, h + 4, 2), fill)
    elif name.startswith("scroll_button_"):
        direction = "right" if "right" in name else "left"
        if name.endswith("_hl"):
            c.paint(rounded(0, 0, w, h, 3), BOX_HOVER)
        triangle(c, direction, MARK)
    elif name.startswith("tab_menu"):
        if name.endswith("_hl"):
            c.paint(rounded(0, 0, w, h, 3), BOX_HOVER)
        for y in (4.5, 8, 11.5):
            c.paint(stroke(4, y, 12, y, 1.5), MARK)
    elif name == "icon_parent_folder":
        c.paint(stroke(8, 3, 8, 13, 1.8), MARK)
        c.paint(stroke(8, 3, 4, 7, 1.8), MARK)
        c.paint(stroke(8, 3, 12, 7, 1.8), MARK)
    elif name == "icon_reload":
        c.paint(lambda x, y: 16 <= (x - 8) ** 2 + (y - 8) ** 2 <= 30 and not (x > 8 and y < 8), MARK)
        c.paint(polygon([(8, 1), (12.5, 3.5), (8, 6)]), MARK)
    elif name == "icon_visibility":
        c.paint(lambda x, y: ((x - 8) / 7) ** 2 + ((y - 8) / 4) ** 2 <= 1, MARK)
        c.paint(disc(8, 8, 2.5), DARK)
    elif name == "icon_folder":
        c.paint(rounded(1, 3, 8, 7, 1), MARK)
        c.paint(rounded(1, 5, 15, 13, 1), MARK)
    elif name == "icon_file":
        c.paint(polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)]), MARK)
        c.paint(polygon([(10, 1), (10, 4), (13, 4)]), DARK)
    elif name == "icon_color_pick":
        c.paint(stroke(3, 13, 10, 6, 2.2), MARK)
        c.paint(disc(11.5, 4.5, 2.8), MARK)
    elif name in ("icon_add", "icon_zoom_more"):
        c.paint(stroke(8, 3, 8, 13, 1.8), MARK)
        c.paint(stroke(3, 8, 13, 8, 1.8), MARK)
    elif name == "icon_zoom_less":
        c.paint(stroke(3, 8, 13, 8, 1.8), MARK)
    elif name == "icon_zoom_reset":
        c.paint(ring(8, 8, 5.5, 1.6), MARK)
        c.paint(disc(8, 8, 1.5), MARK)
    elif name == "icon_snap_grid":
        for k in (4.5, 8, 11.5):
            c.paint(stroke(k, 2, k, 14, 1.0), MARK_DIM)
            c.paint(stroke(2, k, 14, k, 1.0), MARK_DIM)
        c.paint(disc(8, 8, 2), MARK)
    elif name == "icon_grid_minimap":
        c.paint(rim(1, 1, 15, 15, 1, 1.2), MARK)
        c.paint(rect(8, 8, 13, 13), MARK)
    elif name == "color_picker_hue":
        for y in range(h):
            hue = y / h
            rgb = hsv_to_rgb(hue)
            c.set(0, y, rgb + (255,))
    elif name in ("color_picker_sample", "mini_checkerboard"):
        cell = 4 if name == "mini_checkerboard" else 10
        for y in range(h):
            for x in range(w):
                light = ((x // cell) + (y // cell)) % 2 == 0
                c.set(x, y, (204, 204, 204, 255) if light else (128, 128, 128, 255))
    elif name == "overbright_indicator":
        c.paint(polygon([(0, 0), (10, 0), (0, 10)]), (255, 255, 255, 255))
        c.paint(polygon([(0, 0), (6, 0), (0, 6)]), (0, 0, 0, 255))
    elif name == "tooltip_bg":
        box(c, (232, 232, 212, 255), border=(96, 96, 80, 255), radius=2)
    elif name == "vsplitter":
        for k in range(-2, 3):
            c.paint(disc(w / 2 + k * 4, h / 2, 1), MARK_DIM)
    elif name == "hsplitter":
        for k in range(-2, 3):
            c.paint(disc(w / 2, h / 2 + k * 4, 1), MARK_DIM)
    elif name == "error_icon":
        c.paint(disc(8, 8, 7.5), (200, 50, 50, 255))
        c.paint(stroke(8, 4, 8, 9, 2), (255, 255, 255, 255))
        c.paint(disc(8, 12, 1.2), (255, 255, 255, 255))
    else:
        raise SystemExit("make_default_theme_images: no drawing for " + name)


def hsv_to_rgb(hue):
    i = int(hue * 6) % 6
    f = hue * 6 - int(hue * 6)
    q, t = 1 - f, f
    r, g, b = [(1, t, 0), (q, 1, 0), (0, 1, t), (0, q, 1), (t, 0, 1), (1, 0, q)][i]
    return (int(round(r * 255)), int(round(g * 255)), int(round(b * 255)))


# -- PNG -------------------------------------------------------------------------------------------


def encode_png(width, height, pixels):
    grey = all(p[0] == p[1] == p[2] for p in pixels)
    opaque = all(p[3] == 255 for p in pixels)
    if grey and opaque:
        kind, row = 0, lambda p: bytes([p[0]])
    elif grey:
        kind, row = 4, lambda p: bytes([p[0], p[3]])
    elif opaque:
        kind, row = 2, lambda p: bytes(p[:3])
    else:
        kind, row = 6, lambda p: bytes(p)
    raw = b"".join(b"\0" + b"".join(row(p) for p in pixels[y * width:(y + 1) * width]) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_default_theme_images.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    entries = [e.split() for e in IMAGES.replace("\n", " ").split(";") if e.strip()]
    header = ["// Generated by tools/make_default_theme_images.py; do not edit.",
              "#ifndef VEXEL_DEFAULT_THEME_IMAGES_H", "#define VEXEL_DEFAULT_THEME_IMAGES_H", "",
              "// One image of the default look: PNG bytes. Its address is its identity for the texture cache.",
              "struct EmbeddedImage {", "    const unsigned char *png;", "    int size;", "};", ""]
    source = ["// Generated by tools/make_default_theme_images.py; do not edit.", "",
              '#include "scene/resources/default_theme/default_theme_images.h"', ""]
    for name, width, height in entries:
        width, height = int(width), int(height)
        canvas = Canvas(width, height)
        draw(name, canvas)
        png = encode_png(width, height, canvas.rgba())
        header.append("extern const EmbeddedImage %s_png; // %d x %d" % (name, width, height))
        body = ", ".join(str(b) for b in png)
        lines = []
        line = "   "
        for value in body.split(", "):
            if len(line) + len(value) + 2 > 118:
                lines.append(line.rstrip())
                line = "   "
            line += " " + value + ","
        lines.append(line.rstrip())
        source.append("static const unsigned char %s_bytes[] = {" % name)
        source.extend(lines)
        source.append("};")
        source.append("const EmbeddedImage %s_png = {%s_bytes, %d};" % (name, name, len(png)))
        source.append("")
    header += ["", "#endif // VEXEL_DEFAULT_THEME_IMAGES_H", ""]
    with open(os.path.join(folder, "default_theme_images.h"), "w") as f:
        f.write("\n".join(header))
    with open(os.path.join(folder, "default_theme_images.cpp"), "w") as f:
        f.write("\n".join(source))
    print("%d images" % len(entries))


if __name__ == "__main__":
    main()
