#!/usr/bin/env python3
"""Draws what the simulator saw: the tracks of the AI aircraft in a journal of the stand-in
simulator (one JSON object per line), over the stands of an airport file, into a PNG.

    journal_plot.py JOURNAL --out PICTURE.png [--stands AIRPORT.xml [--zoom-stands]] [--size 1000]
        [--airports AIRPORTS.xml] [--scenario SCENARIO.json --range NM] [--log LOG] [--reports PEER_LOG]

Ground segments are drawn yellow, airborne ones cyan, as the simulator had the aircraft (the
"onGround" of each pose; a journal without it is read by altitude); a green dot marks where an aircraft was
created, a red one where it was removed; stands are white with a tick toward their heading.
Static aircraft (tails ending in '*') are magenta with a tick toward the heading they were
created with. Each track is labelled with its tail number where the label finds room beside its
start; labels that would cover another are left out. An orange cross marks where an aircraft
jumped onto the ground in one frame, with a line from where it was: "PUT DOWN" where the
program's log (--log) says it put that aircraft down at its report on the ground, "JUMP" where
it does not. The airports of the data base (--airports) within the picture are grey squares with
their codes, the range of the run (--range around the user aircraft of --scenario) a grey ring.
A scale bar in kilometres and nautical miles and the latitudes and longitudes along the edges
give the picture its size. With the feed peer's log (--reports) the picture stops where the peer
starts playing its recording again, as the run's summary does: from then on the feed sends its
flights back to where they began. --zoom-stands frames the stands rather than all traffic. Only
the standard library is used.
"""
import argparse
import json
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run"))
from run_summary import replay_start  # noqa: E402  (the summary's own cut, so that both stop at one time)

# 3x5 glyphs for labels: each row is three bits, top row first.
GLYPHS = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101110011", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "101101111111101", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111", "0": "111101101101111", "1": "010110010010111",
    "2": "110001010100111", "3": "110001010001110", "4": "101101111001001", "5": "111100110001110",
    "6": "011100111101111", "7": "111001010010010", "8": "111101111101111", "9": "111101111001110",
    "-": "000000111000000", "_": "000000000000111", "*": "000101010101000", " ": "000000000000000",
    ".": "000000000000010", ",": "000000000010100", "/": "001001010100100", ":": "000010000010000",
    "(": "010100100100010", ")": "010001001001010", "+": "000010111010000",
}

BACKGROUND = (16, 24, 40)
GROUND = (250, 210, 60)
AIR = (80, 220, 255)
CREATED = (60, 220, 90)
REMOVED = (240, 70, 60)
STAND = (230, 230, 230)
STATIC = (230, 80, 230)
PUT_DOWN = (255, 140, 0)
AIRPORT = (150, 160, 175)
RING = (175, 185, 210)
GRID = (40, 50, 70)
TEXT = (255, 255, 255)
NOTE = (200, 200, 200)

# An aircraft that comes onto the ground farther than this from its last pose, and faster than any
# roll, was put there (a landing roll at 150 kt makes 3 m a frame at 30 frames a second).
JUMP_M = 100.0
FASTEST_ON_GROUND_MPS = 200.0 * 1852.0 / 3600.0  # no roll is faster than 200 kt
# The program's line begins with the flight's callsign (its tail number in the simulator).
PUT_DOWN_LINE = re.compile(r"^(\S+) .* put down at its report on the ground \d+ m behind its landing")
EARTH_M = 6371008.8
METRES_PER_DEGREE = EARTH_M * math.pi / 180.0
TEXT_SCALE = 2
# The user's own airport: the one of the data base within this reach of the user aircraft.
HOME_M = 5 * 1852.0


def text_width(text, scale=TEXT_SCALE):
    return 4 * scale * len(text) - scale


def text_height(scale=TEXT_SCALE):
    return 5 * scale


class Canvas:
    def __init__(self, width, height, background=BACKGROUND):
        self.width, self.height = width, height
        self.pixels = bytearray(bytes(background) * (width * height))

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = 3 * (y * self.width + x)
            self.pixels[i:i + 3] = bytes(colour)

    def dot(self, x, y, colour, radius=2):
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                if dx * dx + dy * dy <= radius * radius:
                    self.set(x + dx, y + dy, colour)

    def square(self, x, y, colour, half=3):
        for k in range(-half, half + 1):
            self.set(x + k, y - half, colour)
            self.set(x + k, y + half, colour)
            self.set(x - half, y + k, colour)
            self.set(x + half, y + k, colour)

    def cross(self, x, y, colour, half=6):
        self.line(x - half, y - half, x + half, y + half, colour, 3)
        self.line(x - half, y + half, x + half, y - half, colour, 3)

    def line(self, x0, y0, x1, y1, colour, width=1, dashed=False):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for s in range(steps + 1):
            if dashed and (s // 4) % 2:
                continue
            x = round(x0 + (x1 - x0) * s / steps)
            y = round(y0 + (y1 - y0) * s / steps)
            if width <= 1:
                self.set(x, y, colour)
            else:
                self.dot(x, y, colour, width // 2)

    def dashed_circle(self, cx, cy, radius, colour):
        steps = max(int(2 * math.pi * radius / 3), 8)
        for s in range(steps):
            if (s // 4) % 2:
                continue
            a = 2 * math.pi * s / steps
            self.set(round(cx + radius * math.cos(a)), round(cy + radius * math.sin(a)), colour)

    def text(self, x, y, text, colour, scale=TEXT_SCALE):
        for ch in text.upper():
            glyph = GLYPHS.get(ch, GLYPHS[" "])
            for row in range(5):
                for col in range(3):
                    if glyph[row * 3 + col] == "1":
                        for sy in range(scale):
                            for sx in range(scale):
                                self.set(x + col * scale + sx, y + row * scale + sy, colour)
            x += 4 * scale

    def save_png(self, path):
        raw = b"".join(b"\x00" + bytes(self.pixels[3 * y * self.width:3 * (y + 1) * self.width])
                       for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            out.write(chunk(b"IEND", b""))


class Labels:
    """Places labels where they cover no other label, no marker and stay on the canvas: each tries
    a few places around its point, and one that finds none is left out."""

    PAD = 2

    def __init__(self, canvas):
        self.canvas = canvas
        self.taken = []

    def keep_clear(self, x0, y0, x1, y1):
        self.taken.append((x0, y0, x1, y1))

    def free(self, box):
        x0, y0, x1, y1 = box
        if x0 < 0 or y0 < 0 or x1 >= self.canvas.width or y1 >= self.canvas.height:
            return False
        p = self.PAD
        return all(x1 + p < a0 or a1 + p < x0 or y1 + p < b0 or b1 + p < y0 for a0, b0, a1, b1 in self.taken)

    def place(self, x, y, text, colour, gap=8, far=False):
        """Beside the point; a label that must be shown (far) goes farther out where the room
        beside it is taken, with a line to its point."""
        w, h = text_width(text), text_height()
        for reach in ((gap, 4 * gap, 8 * gap, 14 * gap) if far else (gap,)):
            for dx, dy in ((reach, -h - reach // 2), (reach, reach // 2), (-reach - w, -h - reach // 2),
                           (-reach - w, reach // 2), (-w // 2, -h - reach - 2), (-w // 2, reach + 2),
                           (reach, -h // 2), (-reach - w, -h // 2)):
                box = (x + dx, y + dy, x + dx + w, y + dy + h)
                if self.free(box):
                    self.taken.append(box)
                    if reach > gap:
                        near_x = min(max(x, box[0]), box[2])
                        near_y = min(max(y, box[1]), box[3])
                        self.canvas.line(x, y, near_x, near_y, colour)
                    self.canvas.text(box[0], box[1], text, colour)
                    return True
        return False


def read_journal(path, until=None):
    """Objects by id: tail, poses [(lat, lon, alt, ground, time or None)], created and removed flags; without
    what the journal holds after `until` (its clock, s)."""
    objects = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            try:
                entry = json.loads(line)
            except json.JSONDecodeError:
                print(f"journal line {number} skipped: not JSON", file=sys.stderr)
                continue
            if until is not None and isinstance(entry.get("t"), (int, float)) and entry["t"] > until:
                continue
            kind, obj = entry.get("kind"), entry.get("object")
            if obj is None:
                continue
            record = objects.setdefault(obj, {"tail": "", "poses": [], "created": False, "removed": False,
                                              "heading": None})
            if kind == "created":
                record["tail"] = str(entry.get("tail", ""))
                record["heading"] = entry.get("heading")
                record["created"] = True
                if "lat" in entry and "lon" in entry:
                    record["poses"].append((entry["lat"], entry["lon"], entry.get("alt", 0.0), entry.get("onGround"),
                                            entry.get("t")))
            elif kind == "pose":
                try:
                    record["poses"].append((float(entry["lat"]), float(entry["lon"]), float(entry.get("alt", 0.0)),
                                            entry.get("onGround"), entry.get("t")))
                except (KeyError, TypeError, ValueError):
                    continue
            elif kind == "removed":
                record["removed"] = True
    return objects


def read_stands_file(path):
    # An airport file has three top-level elements and no single root: wrap it before parsing.
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if text.startswith("<?xml"):
        text = text[text.index("?>") + 2:]
    root = ET.fromstring("<file>" + text + "</file>")
    stands = []
    for element in root.iter("parkpos"):
        try:
            lat, lon = float(element.get("latitude", 0)), float(element.get("longitude", 0))
            heading = float(element.get("heading", 0) or 0)
        except ValueError:
            continue
        if lat == 0 and lon == 0:
            continue
        stands.append((element.get("id", ""), lat, lon, heading))
    return stands


def read_airports(path):
    """[(code, lat, lon)] of the airports data base."""
    out = []
    for element in ET.parse(path).getroot().iter("airport"):
        try:
            out.append((element.get("code", ""), float(element.get("lat")), float(element.get("lon"))))
        except (TypeError, ValueError):
            continue
    return out


def read_user(path):
    with open(path, encoding="utf-8") as f:
        user = json.load(f).get("user", {})
    return float(user.get("latitude", 0.0)), float(user.get("longitude", 0.0))


def put_down_tails(path):
    """{tail: how many times the program's log says it put that aircraft down at its report}."""
    out = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = PUT_DOWN_LINE.match(line)
            if m:
                tail = m.group(1)
                out[tail] = out.get(tail, 0) + 1
    return out


def distance_m(a, b):
    lat1, lon1, lat2, lon2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * EARTH_M * math.asin(math.sqrt(min(1.0, h)))


def is_ground(pose, lowest):
    return pose[3] if pose[3] is not None else (pose[2] - lowest) < 50


def jumps_onto_ground(poses, lowest):
    """[(from, to)] of the poses between which the aircraft came onto the ground farther than it
    could move there in the time between them (a journal without times shows none)."""
    return [(a, b) for a, b in zip(poses, poses[1:])
            if is_ground(b, lowest) and a[4] is not None and b[4] is not None and distance_m(a, b) > JUMP_M
            and distance_m(a, b) > FASTEST_ON_GROUND_MPS * max(b[4] - a[4], 0.0)]


def nice_step(span, wanted):
    """A round step (1, 2 or 5 times a power of ten) that cuts the span into about `wanted` parts."""
    raw = span / max(wanted, 1)
    power = 10 ** math.floor(math.log10(raw))
    for k in (1, 2, 5, 10):
        if k * power >= raw:
            return k * power
    return 10 * power


def degrees_text(value, positive, negative, decimals):
    return f"{abs(value):.{decimals}f}{positive if value >= 0 else negative}"


class Frame:
    """Latitude and longitude to pixels: the points within the area (left, top, right, bottom) of
    the picture, north up, the east shrunk by the cosine of the middle latitude."""

    def __init__(self, points, size, area):
        self.size = size
        left, top, right, bottom = area
        lat0 = sum(p[0] for p in points) / len(points)
        self.kx = math.cos(math.radians(lat0))
        xs = [p[1] * self.kx for p in points]
        ys = [p[0] for p in points]
        self.scale = min((right - left) / max(max(xs) - min(xs), 1e-4),
                         (bottom - top) / max(max(ys) - min(ys), 1e-4))  # pixels per degree of latitude
        self.cx, self.cy = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
        self.mx, self.my = (left + right) / 2, (top + bottom) / 2

    def px(self, lat, lon):
        return (round(self.mx + (lon * self.kx - self.cx) * self.scale), round(self.my - (lat - self.cy) * self.scale))

    def lat_at(self, y):
        return self.cy + (self.my - y) / self.scale

    def lon_at(self, x):
        return (self.cx + (x - self.mx) / self.scale) / self.kx

    def metres_per_pixel(self):
        return METRES_PER_DEGREE / self.scale


def wrapped(words, width):
    """The words in lines no wider than the width (pixels)."""
    lines, line = [], ""
    for word in words:
        candidate = f"{line}  {word}" if line else word
        if line and text_width(candidate) > width:
            lines.append(line)
            line = word
        else:
            line = candidate
    return lines + ([line] if line else [])


def draw_graticule(canvas, frame, labels):
    """Latitudes along the left edge and longitudes along the bottom, at round steps, with faint
    lines across."""
    size = frame.size
    lat_top, lat_bottom = frame.lat_at(0), frame.lat_at(size)
    lon_left, lon_right = frame.lon_at(0), frame.lon_at(size)
    step = nice_step(lat_top - lat_bottom, 8)
    decimals = max(0, -math.floor(math.log10(step)))
    lat = math.ceil(lat_bottom / step) * step
    while lat <= lat_top:
        _, y = frame.px(lat, lon_left)
        for x in range(0, size, 4):
            canvas.set(x, y, GRID)
        text = degrees_text(lat, "N", "S", decimals)
        box = (4, y - text_height() // 2, 4 + text_width(text), y + text_height() // 2)
        if labels.free(box):
            canvas.text(box[0], box[1], text, NOTE)
            labels.keep_clear(*box)
        lat += step
    step = nice_step(lon_right - lon_left, 10)
    decimals = max(0, -math.floor(math.log10(step)))
    lon = math.ceil(lon_left / step) * step
    while lon <= lon_right:
        x, _ = frame.px(frame.lat_at(0), lon)
        for y in range(0, size, 4):
            canvas.set(x, y, GRID)
        text = degrees_text(lon, "E", "W", decimals)
        box = (x - text_width(text) // 2, size - 4 - text_height(), x - text_width(text) // 2 + text_width(text),
               size - 4)
        if labels.free(box):
            canvas.text(box[0], box[1], text, NOTE)
            labels.keep_clear(*box)
        lon += step


def draw_scale(canvas, frame, labels, x, y):
    """Bars of a round number of kilometres and of nautical miles, a fifth of the picture or so."""
    per_pixel = frame.metres_per_pixel()
    wanted = frame.size / 5 * per_pixel
    for unit, metres, row in (("KM", 1000.0, 0), ("NM", 1852.0, 1)):
        length = nice_step(wanted / metres, 1)
        pixels = round(length * metres / per_pixel)
        top = y + row * 22
        canvas.line(x, top + 6, x + pixels, top + 6, TEXT, 2)
        canvas.line(x, top + 1, x, top + 11, TEXT, 2)
        canvas.line(x + pixels, top + 1, x + pixels, top + 11, TEXT, 2)
        text = f"{length:g} {unit}"
        canvas.text(x + pixels + 8, top + 1, text, TEXT)
        labels.keep_clear(x - 2, top, x + pixels + 8 + text_width(text), top + 12)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("journal")
    parser.add_argument("--out", required=True)
    parser.add_argument("--stands")
    parser.add_argument("--zoom-stands", action="store_true")
    parser.add_argument("--size", type=int, default=1000)
    parser.add_argument("--airports", help="the airports data base (input/airports_msfs.xml)")
    parser.add_argument("--scenario", help="the run's scenario: where the user aircraft is")
    parser.add_argument("--range", type=float, help="the run's lateral range (nm) around the user aircraft")
    parser.add_argument("--log", help="the program's log: the aircraft it put down at their reports")
    parser.add_argument("--reports", help="the feed peer's log: where it starts its recording again")
    args = parser.parse_args()

    until = replay_start(args.reports) if args.reports else None
    objects = read_journal(args.journal, until)
    stands = read_stands_file(args.stands) if args.stands else []
    put_down = put_down_tails(args.log) if args.log else {}
    user = read_user(args.scenario) if args.scenario else None
    points = [(p[0], p[1]) for o in objects.values() for p in o["poses"]] + [(s[1], s[2]) for s in stands]
    canvas = Canvas(args.size, args.size)
    if not points:
        canvas.text(20, 20, "NO POSITIONS IN THE JOURNAL", TEXT)
        canvas.save_png(args.out)
        return 0

    ring = []
    if user and args.range:
        # The range reaches this far north, south, east and west of the user aircraft.
        reach = args.range * 1852.0 / METRES_PER_DEGREE
        east = reach / math.cos(math.radians(user[0]))
        ring = [(user[0] + reach, user[1]), (user[0] - reach, user[1]), (user[0], user[1] + east),
                (user[0], user[1] - east)]
    if args.zoom_stands and stands:
        points = [(s[1], s[2]) for s in stands]
    else:
        points += ring
    # Bands for the scale above and the notes below the tracks (at most a fifth of the picture),
    # and the latitudes on the left.
    live = sum(1 for o in objects.values() if not o["tail"].endswith("*"))
    margin = max(8, args.size // 25)
    scale_top = max(4, margin - 24)
    notes = wrapped([f"{live} LIVE, {len(objects) - live} STATIC AIRCRAFT", "YELLOW GROUND", "CYAN AIR",
                     "GREEN CREATED", "RED REMOVED", "ORANGE X PUT DOWN OR JUMP ONTO THE GROUND"]
                    + (["GREY SQUARES AIRPORTS"] if args.airports else [])
                    + ([f"RING {args.range:g} NM RANGE"] if ring else [])
                    + (["CUT WHERE THE RECORDING PLAYS AGAIN"] if until is not None else []),
                    args.size - 2 * margin)
    line_height = text_height() + 4
    notes = notes[:args.size // 5 // line_height]
    notes_top = args.size - 8 - text_height() - 8 - line_height * len(notes)
    frame = Frame(points, args.size, (margin + 16, scale_top + 48, args.size - margin, notes_top - 12))
    labels = Labels(canvas)

    draw_scale(canvas, frame, labels, margin, scale_top)
    for k, note in enumerate(notes):
        y = notes_top + line_height * k
        canvas.text(margin, y, note, NOTE)
        labels.keep_clear(margin, y, margin + text_width(note), y + text_height())
    draw_graticule(canvas, frame, labels)
    if ring:
        cx, cy = frame.px(*user)
        radius = round(args.range * 1852.0 / frame.metres_per_pixel())
        canvas.dashed_circle(cx, cy, radius, RING)
        canvas.dot(cx, cy, RING, 3)

    lowest = min((p[2] for o in objects.values() for p in o["poses"]), default=0.0)
    for name, lat, lon, heading in stands:
        x, y = frame.px(lat, lon)
        canvas.dot(x, y, STAND, 3)
        h = math.radians(heading)
        canvas.line(x, y, round(x + 9 * math.sin(h)), round(y - 9 * math.cos(h)), STAND)

    for obj, record in sorted(objects.items()):
        poses = record["poses"]
        jumps = jumps_onto_ground(poses, lowest)
        for a, b in zip(poses, poses[1:]):
            # A jump is no way the aircraft went: its mark below shows it.
            if (a, b) not in jumps:
                canvas.line(*frame.px(a[0], a[1]), *frame.px(b[0], b[1]), GROUND if is_ground(b, lowest) else AIR, 2)

    # The airports of the data base within the picture: the user's own first, then those with a
    # code of letters (an ICAO code) before the small fields' local codes, which give way to them
    # where labels crowd.
    airports = []
    if args.airports:
        for code, lat, lon in read_airports(args.airports):
            x, y = frame.px(lat, lon)
            if 0 <= x < args.size and 0 <= y < args.size:
                from_user = distance_m(user, (lat, lon)) if user else HOME_M + 1
                airports.append([True, not code.isalpha(), from_user, code, x, y])
        airports.sort(key=lambda a: a[2])
        if airports and airports[0][2] <= HOME_M:
            airports[0][0] = False
        airports.sort()
        for away, _, _, code, x, y in airports:
            canvas.square(x, y, AIRPORT if away else TEXT, 3 if away else 4)

    # The markers, then their labels by importance: the user's airport, put-downs, the aircraft,
    # the other airports.
    marks = []
    statics = []
    for obj, record in sorted(objects.items()):
        poses = record["poses"]
        if not poses:
            continue
        if record["tail"].endswith("*"):
            x, y = frame.px(poses[0][0], poses[0][1])
            canvas.dot(x, y, STATIC, 5)
            h = math.radians(float(record["heading"] or 0.0))
            canvas.line(x, y, round(x + 14 * math.sin(h)), round(y - 14 * math.cos(h)), STATIC, 2)
            labels.keep_clear(x - 5, y - 5, x + 5, y + 5)
            statics.append((x, y, record["tail"]))
            continue
        if record["created"]:
            x, y = frame.px(poses[0][0], poses[0][1])
            canvas.dot(x, y, CREATED, 4)
            labels.keep_clear(x - 4, y - 4, x + 4, y + 4)
        if record["removed"]:
            x, y = frame.px(poses[-1][0], poses[-1][1])
            canvas.dot(x, y, REMOVED, 4)
            labels.keep_clear(x - 4, y - 4, x + 4, y + 4)
        for a, b in jumps_onto_ground(poses, lowest):
            x0, y0 = frame.px(a[0], a[1])
            x, y = frame.px(b[0], b[1])
            canvas.line(x0, y0, x, y, PUT_DOWN, 1, dashed=True)
            canvas.cross(x, y, PUT_DOWN)
            labels.keep_clear(x - 7, y - 7, x + 7, y + 7)
            marks.append((x, y, "PUT DOWN" if put_down.get(record["tail"]) else "JUMP"))
    for away, _, _, code, x, y in airports:
        if not away:
            labels.place(x, y, code, TEXT, 5, far=True)
    for x, y, text in marks:
        labels.place(x, y, text, PUT_DOWN, 11)
    for obj, record in sorted(objects.items(), key=lambda item: -len(item[1]["poses"])):
        if record["poses"] and not record["tail"].endswith("*"):
            x, y = frame.px(record["poses"][0][0], record["poses"][0][1])
            labels.place(x, y, record["tail"] or str(obj), TEXT)
    for x, y, tail in statics:
        labels.place(x, y, tail, STATIC)
    for away, _, _, code, x, y in airports:
        if away:
            labels.place(x, y, code, AIRPORT, 5)
    canvas.save_png(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
