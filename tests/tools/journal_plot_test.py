#!/usr/bin/env python3
"""The journal picture: a journal with a bad line and an airport file with stands give a PNG of
the asked size in which the ground and air colours both appear."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "journal_plot", "journal_plot.py")
JOURNAL = os.path.join(HERE, "..", "fixtures", "journal", "departure.jsonl")

AIRPORT = """<?xml version="1.0"?>
<meta><info name="author" value="x"/></meta>
<parameters><parameter name="altitude" value="128"/></parameters>
<parkpositions>
\t<parkpos id="A1" latitude="33.940000" longitude="-118.401000" heading="90.0" radius="20.0"/>
\t<parkpos id="zero" latitude="0" longitude="0"/>
</parkpositions>
"""


GROUND, AIR = (250, 210, 60), (80, 220, 255)


def read_png(path, keep_rows=False):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    idat, pos = b"", 8
    while pos < len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    colours = set()
    stride = 1 + 3 * width
    rows = [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]
    for row in rows:
        colours.update(bytes(row[i:i + 3]) for i in range(0, len(row), 3))
    return width, height, rows if keep_rows else colours


class JournalPlot(unittest.TestCase):
    def test_tracks_and_stands(self):
        with tempfile.TemporaryDirectory() as tmp:
            airport = os.path.join(tmp, "KLAX.xml")
            with open(airport, "w") as f:
                f.write(AIRPORT)
            out = os.path.join(tmp, "tracks.png")
            result = subprocess.run([sys.executable, TOOL, JOURNAL, "--out", out, "--stands", airport, "--size", "300"],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("not JSON", result.stderr)
            width, height, colours = read_png(out)
            self.assertEqual((width, height), (300, 300))
            for colour in [(250, 210, 60), (80, 220, 255), (230, 230, 230)]:
                self.assertIn(bytes(colour), colours)

    def test_ground_and_air_as_the_simulator_had_them(self):
        # A taxiing aircraft at an airport of 980 ft and one flying lower, at 300 ft over a field
        # nearby: the simulator's ground flag decides the colour, not the altitude.
        entries = [{"kind": "created", "object": 1, "tail": "TAXI", "lat": 42.66, "lon": -83.42, "onGround": True},
                   {"kind": "created", "object": 2, "tail": "LOW", "lat": 42.60, "lon": -83.42, "onGround": False}]
        for k in range(5):
            entries.append({"kind": "pose", "object": 1, "lat": 42.66, "lon": -83.42 + 0.002 * k, "alt": 988.5,
                            "heading": 90, "onGround": True})
            entries.append({"kind": "pose", "object": 2, "lat": 42.60, "lon": -83.42 + 0.002 * k, "alt": 300.0,
                            "heading": 90, "onGround": False})
        with tempfile.TemporaryDirectory() as tmp:
            journal, out = os.path.join(tmp, "journal.jsonl"), os.path.join(tmp, "tracks.png")
            with open(journal, "w") as f:
                f.write("\n".join(json.dumps(e) for e in entries) + "\n")
            subprocess.run([sys.executable, TOOL, journal, "--out", out, "--size", "200"], check=True,
                           capture_output=True)
            width, _, rows = read_png(out, keep_rows=True)

        tracks = [{bytes(row[3 * x:3 * x + 3]) for x in range(width)} & {bytes(GROUND), bytes(AIR)} for row in rows]
        drawn = [colours for colours in tracks if colours]
        # Latitude 42.66 lies at the top of the picture, 42.60 at the bottom.
        self.assertEqual(drawn[0], {bytes(GROUND)})
        self.assertEqual(drawn[-1], {bytes(AIR)})


if __name__ == "__main__":
    unittest.main()
