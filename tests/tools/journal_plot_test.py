#!/usr/bin/env python3
"""The journal picture: a journal with a bad line and an airport file with stands give a PNG of
the asked size in which the ground and air colours both appear; a put-down is marked, the
recording's replay left out, the airports and the range drawn, and no two labels cover each other."""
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
PUT_DOWN, AIRPORT_SQUARE, RING = (255, 140, 0), (150, 160, 175), (175, 185, 210)

sys.path.insert(0, os.path.dirname(TOOL))
import journal_plot  # noqa: E402


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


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

    def test_a_put_down_is_marked_and_the_replay_left_out(self):
        # An A220 on final, reckoned on, then put down 2.7 km back on the ground in one frame; after
        # the peer starts its recording again, the same flight is back where it began, far east.
        entries = [{"kind": "created", "object": 7, "tail": "DAL2210", "lat": 40.80, "lon": -73.95, "t": 100.0,
                    "onGround": False}]
        for k in range(30):
            entries.append({"kind": "pose", "object": 7, "lat": 40.80 - 0.0003 * k, "lon": -73.95 + 0.0003 * k,
                            "alt": 100.0, "t": 100.0 + k / 30, "onGround": False})
        entries.append({"kind": "pose", "object": 7, "lat": 40.80, "lon": -73.92, "alt": 20.0, "t": 101.0,
                        "onGround": True})
        entries += [{"kind": "created", "object": 8, "tail": "DAL2210", "lat": 40.80, "lon": -73.60, "t": 400.0},
                    {"kind": "pose", "object": 8, "lat": 40.80, "lon": -73.58, "alt": 3000.0, "t": 401.0}]
        peer = ("0.5 traffic RTTFC,1,40.8,-73.95,100,0,0,0,130,DAL2210,BCS1,N1,LGA,ATL,100.0\n"
                "playing the recording again\n"
                "300.0 traffic RTTFC,1,40.9,-73.6,3000,0,0,0,250,DAL2210,BCS1,N1,LGA,ATL,350.0\n")
        with tempfile.TemporaryDirectory() as tmp:
            journal = write(os.path.join(tmp, "journal.jsonl"), "\n".join(json.dumps(e) for e in entries) + "\n")
            log = write(os.path.join(tmp, "Log.txt"), "DAL2210  N1       LGA->ATL DAL BCS1 put down at its report on "
                                                      "the ground 2700 m behind its landing\n")
            peer_log = write(os.path.join(tmp, "rtpeer.log"), peer)
            whole, cut = os.path.join(tmp, "whole.png"), os.path.join(tmp, "cut.png")
            for out, more in ((whole, []), (cut, ["--reports", peer_log])):
                subprocess.run([sys.executable, TOOL, journal, "--out", out, "--size", "400", "--log", log] + more,
                               check=True, capture_output=True)
            _, _, whole_colours = read_png(whole)
            _, _, cut_colours = read_png(cut)
            self.assertIn(bytes(PUT_DOWN), cut_colours)
            # Only the replay flies: without it nothing in the picture is in the air but the final.
            self.assertIn(bytes(AIR), whole_colours)
            objects = journal_plot.read_journal(journal, journal_plot.replay_start(peer_log))
            self.assertNotIn(8, objects)
            self.assertEqual(journal_plot.put_down_tails(log), {"DAL2210": 1})
            jumps = journal_plot.jumps_onto_ground(objects[7]["poses"], 0.0)
            self.assertEqual(len(jumps), 1)
        # A taxi journalled every 10 s moves 150 m between poses, as fast as a taxi goes: no jump.
        taxi = [(40.77, -73.87 + 0.0018 * k, 20.0, True, 10.0 * k) for k in range(6)]
        self.assertEqual(journal_plot.jumps_onto_ground(taxi, 0.0), [])

    def test_airports_range_and_labels(self):
        # Forty aircraft created a few pixels apart: their labels find room beside them or are left
        # out, and none covers another, a marker, the scale or the notes.
        entries = []
        for k in range(40):
            entries.append({"kind": "created", "object": k, "tail": f"N{k}AB", "lat": 33.94,
                            "lon": -118.50 + 0.005 * k, "t": float(k)})
            entries.append({"kind": "pose", "object": k, "lat": 33.94 + 0.01 * (k % 5), "lon": -118.40 + 0.01 * k,
                            "alt": 3000.0, "t": k + 1.0, "onGround": False})
        airports = ('<airports><airport code="KLAX" lat="33.9425" lon="-118.4081" alt="125" />'
                    '<airport code="KSMO" lat="34.0158" lon="-118.4513" alt="177" />'
                    '<airport code="KJFK" lat="40.6398" lon="-73.7789" alt="13" /></airports>')
        scenario = json.dumps({"user": {"latitude": 33.9416, "longitude": -118.4085}})
        with tempfile.TemporaryDirectory() as tmp:
            journal = write(os.path.join(tmp, "journal.jsonl"), "\n".join(json.dumps(e) for e in entries) + "\n")
            out = os.path.join(tmp, "tracks.png")
            made = []

            class Recorded(journal_plot.Labels):
                """The labels of the picture, with those placed and those left out."""

                def __init__(self, canvas):
                    super().__init__(canvas)
                    self.placed, self.left_out = [], 0
                    made.append(self)

                def place(self, *args, **kwargs):
                    before = len(self.taken)
                    shown = super().place(*args, **kwargs)
                    if shown:
                        self.placed.append(self.taken[before])
                    else:
                        self.left_out += 1
                    return shown

            real = journal_plot.Labels
            journal_plot.Labels = Recorded
            try:
                sys.argv = [TOOL, journal, "--out", out, "--size", "600",
                            "--airports", write(os.path.join(tmp, "airports.xml"), airports),
                            "--scenario", write(os.path.join(tmp, "scenario.json"), scenario), "--range", "10"]
                self.assertEqual(journal_plot.main(), 0)
            finally:
                journal_plot.Labels = real
            _, _, colours = read_png(out)
        self.assertIn(bytes(AIRPORT_SQUARE), colours)
        self.assertIn(bytes(RING), colours)
        labels = made[0]
        self.assertGreater(labels.left_out, 0)
        self.assertGreater(len(labels.placed), 10)
        for box in labels.placed:
            for other in labels.taken:
                if other is not box:
                    self.assertTrue(box[2] < other[0] or other[2] < box[0] or box[3] < other[1] or other[3] < box[1],
                                    (box, other))


if __name__ == "__main__":
    unittest.main()
