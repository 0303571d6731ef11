#!/usr/bin/env python3
"""The run summary: the scenario's simulator and park airport, the removal reasons read from a
journal and the program's log, the flights created, refused and removed while reported, and how
closely each live aircraft kept to the reports the program took."""
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "run", "run_summary.py")
M = 1 / 111195.0  # degrees of latitude per metre

AIRPORTS = """<?xml version="1.0" encoding="UTF-8"?>
<airports>
\t<airport code="KLAX" lat="33.942501" lon="-118.407997" alt="125" />
\t<airport code="KSEA" lat="47.449001" lon="-122.308998" alt="433" />
\t<airport code="KBFI" lat="47.529999" lon="-122.302002" alt="21" />
</airports>
"""


def run(*args):
    out = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


class RunSummary(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_scenario_gives_the_simulator_folder_and_the_nearest_airport(self):
        airports = self.write("airports.xml", AIRPORTS)
        cases = [({"applicationName": "SunRise", "user": {"latitude": 47.45, "longitude": -122.31}}, "MSFS2024 KSEA"),
                 ({"applicationName": "KittyHawk", "user": {"latitude": 47.53, "longitude": -122.30}}, "MSFS KBFI"),
                 ({"user": {"latitude": 33.94, "longitude": -118.41}}, "MSFS KLAX")]
        for scenario, expected in cases:
            with self.subTest(expected):
                path = self.write("scenario.json", json.dumps(scenario))
                self.assertEqual(run("scenario", path, airports), [expected])

    def test_each_removal_gets_its_reason(self):
        entries = [
            {"kind": "created", "object": 1, "tail": "AAL12*", "lat": 33.94, "lon": -118.40},
            {"kind": "created", "object": 2, "tail": "DAL3*", "lat": 33.95, "lon": -118.40},
            {"kind": "created", "object": 3, "tail": "UAL4*", "lat": 33.96, "lon": -118.40},
            {"kind": "created", "object": 4, "tail": "SWA5*", "lat": 33.97, "lon": -118.40},
            {"kind": "created", "object": 5, "tail": "AAL12", "lat": 33.90, "lon": -118.40},
            {"kind": "created", "object": 6, "tail": "N1234", "lat": 33.80, "lon": -118.40},
            {"kind": "pose", "object": 6, "lat": 33.95 + 10 * M, "lon": -118.40},  # on DAL3*'s stand
            {"kind": "removed", "object": 1, "reason": "client"},
            {"kind": "removed", "object": 2, "reason": "client"},
            {"kind": "removed", "object": 3, "reason": "client"},
            {"kind": "removed", "object": 6, "reason": "client"},
            {"kind": "removed", "object": 5, "reason": "simulation"},
            {"kind": "removed", "object": 4, "reason": "client closed"},
        ]
        journal = self.write("journal.jsonl", "\n".join(json.dumps(e) for e in entries) + "\nnot json\n")
        lines = [line.split(None, 1) for line in run("removals", journal)]
        self.assertEqual([(tail, text.strip()) for tail, text in lines], [
            ("AAL12*", "made way for its live flight"),
            ("DAL3*", "made way for a live aircraft at its stand"),
            ("UAL4*", "parking limit or renewal of the parked aircraft"),
            ("N1234", "removed by the program (no reason in its log)"),
            ("AAL12", "removed by the simulation"),
            ("SWA5*", "closed at the end"),
        ])

    def test_each_flight_is_measured_in_time_up_to_its_last_report(self):
        # Reports every 10 s (the peer's log: each stamped when sent). FAR1 flies north along
        # -118.40; its aircraft keeps 20 m east of them, then dead reckons 2 km on (not counted).
        # OFF2 flies the same reports heading south, its aircraft 300 m west and 400 ft high at
        # one pose. N124AA (its registration: its reports have no callsign) flies north, east, and
        # after a 40 s gap back to the middle of its first leg, where its last report names it
        # AAL312; its aircraft strays 200 m north on the top leg, after passing the place of that
        # last report. GAPIN and GAPOUT fly north at 20 kt with a 40 s gap in their reports: for
        # the 10 s of it beyond the delay the program reckons on, which at 20 kt takes it up to
        # 103 m off; GAPIN strays 80 m in it (not counted), GAPOUT 160 m (57 m counted).
        t0, delay = 1700000000.0, 30.0

        def report(flight, callsign, t, lat, lon, reg="N1", speed=200):
            return (f"sent traffic RTTFC,{flight},{lat:.6f},{lon:.6f},3000,0,0,0,{speed},{callsign},B738,{reg},,,"
                    f"{t0 + t:.2f},x")
        lines = ['sent qnh {"QNH":"2992"}', "connected to the feed server at port 10747"]
        for flight, callsign in (("11", "FAR1"), ("12", "OFF2")):
            lines += [report(flight, callsign, 10 * k, 33.90 + k * 0.005, -118.40) for k in range(5)]
        loop = [(0, 33.90, -118.40), (20, 33.92, -118.40), (30, 33.92, -118.398), (70, 33.91, -118.40)]
        lines += [report("13", "AAL312" if t == 70 else "", t, lat, lon, "N124AA") for t, lat, lon in loop]
        gapped = [(0, 33.90), (10, 33.9009), (50, 33.9046)]
        for flight, callsign in (("15", "GAPIN"), ("16", "GAPOUT")):
            lines += [report(flight, callsign, t, lat, -118.30, speed=20) for t, lat in gapped]
        lines.append(report("14", "LONE", 0, 33.5, -118.0))
        lines.append(report("11", "FAR1", 200, 33.90, -118.40))  # the replay again, after the journal ends
        reports = self.write("rtpeer.log", "\n".join(lines) + "\n")

        east = 1 / 111195.0 / math.cos(math.radians(33.9))  # degrees of longitude per metre
        entries = [{"kind": "created", "object": obj, "tail": tail, "lat": 33.90, "lon": -118.40, "t": t0 + delay}
                   for obj, tail in ((1, "FAR1"), (2, "OFF2"), (3, "N124AA"), (4, "NONE"), (5, "GAPIN"),
                                     (6, "GAPOUT"))]

        def pose(obj, shown, lat, lon, heading, alt=3000.0):
            entries.append({"kind": "pose", "object": obj, "lat": lat, "lon": lon, "alt": alt, "heading": heading,
                            "t": t0 + delay + shown})
        for k in range(41):
            pose(1, k, 33.90 + k * 0.0005, -118.40 + 20 * east, 0.0)
            pose(2, k, 33.90 + k * 0.0005, -118.40 - (300 * east if k == 20 else 0), 180.0,
                 3400.0 if k == 20 else 3000.0)
        for k in range(41, 80):
            pose(1, k, 33.90 + k * 0.0005, -118.40 + 20 * east, 0.0)
        for shown in range(71):
            # Along the loop's legs, by time.
            k = max(i for i in range(len(loop)) if loop[i][0] <= shown or i == 0)
            (ta, la, oa), (tb, lb, ob) = loop[min(k, 2)], loop[min(k, 2) + 1]
            share = min(1.0, (shown - ta) / (tb - ta))
            lat, lon = la + share * (lb - la), oa + share * (ob - oa)
            pose(3, shown, lat + (200 * M if shown == 25 else 0), lon, 0.0)
        for shown in range(51):
            (ta, la), (tb, lb) = (gapped[0], gapped[1]) if shown <= 10 else (gapped[1], gapped[2])
            lat = la + (shown - ta) / (tb - ta) * (lb - la)
            pose(5, shown, lat, -118.30 + (80 * east if shown == 30 else 0), 0.0)
            pose(6, shown, lat, -118.30 + (160 * east if shown == 30 else 0), 0.0)
        journal = self.write("journal.jsonl", "\n".join(json.dumps(e) for e in entries) + "\n")

        lines = run("tracks", journal, reports)
        row = re.compile(r"^  (\S+) +flight +(\d+) +([\d.]+) m from its track, +(\d+) ft from its altitude, "
                         r"heading off its motion +(\d+) % of (\d+) airborne poses \((\d+) poses\)$")
        rows = {m.group(1): m.groups()[1:] for m in map(row.match, lines) if m}
        self.assertEqual(set(rows), {"FAR1", "OFF2", "N124AA", "GAPIN", "GAPOUT"})  # NONE has no reports
        cases = [  # tail, flight, metres, feet, heading off in %, poses counted
            ("FAR1", "11", 20.0, 0, 0, 41),
            ("OFF2", "12", 300.0, 400, 100, 41),
            ("N124AA", "13", 200.0, 0, None, 71),
            ("GAPIN", "15", 0.0, 0, None, 51),
            ("GAPOUT", "16", 160.0 - 10 * 20 * 1852 / 3600, 0, None, 51),
        ]
        for tail, flight, metres, feet, off, counted in cases:
            with self.subTest(tail):
                got = rows[tail]
                self.assertEqual(got[0], flight)
                self.assertAlmostEqual(float(got[1]), metres, delta=max(metres * 0.03, 0.5))
                self.assertAlmostEqual(int(got[2]), feet, delta=2)
                if off is not None:
                    self.assertEqual(int(got[3]), off)
                self.assertEqual(int(got[5]), counted)
        gap_lines = [line.strip() for line in lines if "report gaps" in line]
        self.assertEqual(gap_lines, [
            "report gaps over 30 s: 40 s at +30 s (0 m off, 1029 m allowed, 0 ft off, 0 ft allowed)",
            "report gaps over 30 s: 40 s at +10 s (80 m off, 103 m allowed, 0 ft off, 0 ft allowed)",
            "report gaps over 30 s: 40 s at +10 s (160 m off, 103 m allowed, 0 ft off, 0 ft allowed)"])
        self.assertEqual(lines[-1], "aircraft within 50 m of their reported tracks: 2 of 5")
        self.assertEqual(run("tracks", journal, reports, "--limit", "400")[-1],
                         "aircraft within 400 m of their reported tracks: 5 of 5")

T0 = 1700000000.0
USER = (33.94, -118.40)
EAST = 1 / 111195.0 / math.cos(math.radians(33.94))  # degrees of longitude per metre


def report(flight, callsign, t, lat, lon, reg="N1", speed=200, alt=3000, ground=0):
    return (f"sent traffic RTTFC,{flight},{lat:.6f},{lon:.6f},{alt},0,{ground},0,{speed},{callsign},B738,{reg},,,"
            f"{T0 + t:.2f},x")


# Journal entries of a live aircraft, t seconds into the run.
def created(obj, tail, t, lat=USER[0], lon=USER[1]):
    return {"kind": "created", "object": obj, "tail": tail, "lat": lat, "lon": lon, "t": T0 + t}


def removed(obj, reason, t):
    return {"kind": "removed", "object": obj, "reason": reason, "t": T0 + t}


class RunFlights(unittest.TestCase):
    """The flights of a run against the reports the program took: those within range of the user."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.scenario = self.write("scenario.json", json.dumps({"user": {"latitude": USER[0], "longitude": USER[1]}}))
        self.options = ("--scenario", self.scenario, "--range", "10")

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def files(self, reports, entries, log):
        return (self.write("journal.jsonl", "\n".join(json.dumps(e) for e in entries) + "\n"),
                self.write("rtpeer.log", "\n".join(reports) + "\n"), self.write("Log.txt", "\n".join(log) + "\n"))

    def test_created_refused_and_removed_flights_with_the_reasons_the_log_gives(self):
        # Reports every 10 s; each object shows the moment 30 s before its journal time. JAL061 is
        # removed at 130 s (showing 100 s) with ten of its reports still to come, then created
        # again and removed once its reports ended: the log gives each removal its own reason.
        # N223LA is removed after its reports ended. Two flights share the registration N1 at
        # different times: each aircraft created under it is the flight reported around its
        # moment. The others are never created: the log names rules for N252RP, ONE has a single
        # report, LATE reports first 10 s before the run ends, QUIET has no reason in the log, and
        # FAR is reported beyond the range only. PAUSE is removed in a gap of 130 s in its
        # reports, which the line says: the program had nothing newer to go on; it is created again
        # when they come back, which its line says too. ECHO's one report
        # came three times within a second (the program takes such copies as one report). EDGE goes
        # standing on its last report within range, which it reached 5 s early: it had shown them
        # all. EARLY goes 5 s early too, but short of that report: it is still to come.
        lat = USER[0]
        reports = [report(21, "JAL061", t, lat, USER[1] + 0.0005 * t) for t in range(0, 201, 10)]
        reports += [report(22, "N223LA", t, lat + 0.01, USER[1]) for t in range(0, 101, 10)]
        reports += [report(23, "N252RP", t, lat + 0.02, USER[1]) for t in range(0, 91, 10)]
        reports += [report(24, "FAR", t, lat + 1.0, USER[1]) for t in range(0, 91, 10)]
        reports += [report(25, "ONE", 50, lat + 0.03, USER[1])]
        reports += [report(26, "LATE", 250, lat + 0.04, USER[1])]
        reports += [report(27, "QUIET", t, lat + 0.05, USER[1]) for t in (0, 10, 20)]
        reports += [report(28, "", t, lat - 0.01, USER[1], reg="N1") for t in range(0, 41, 10)]
        reports += [report(29, "", t, lat - 0.02, USER[1], reg="N1") for t in range(150, 201, 10)]
        reports += [report(30, "PAUSE", t, lat + 0.06, USER[1]) for t in (0, 10, 20, 150, 160)]
        reports += [report(31, "ECHO", t, lat + 0.07, USER[1]) for t in (60, 60.01, 60.02)]
        reports += [report(32, "EDGE", t, lat + 0.08, USER[1] + 0.001 * t) for t in (0, 10, 20, 30)]
        reports += [report(32, "EDGE", 40, lat + 1.0, USER[1])]
        reports += [report(33, "EARLY", t, lat + 0.09, USER[1] + 0.001 * t) for t in (0, 10, 20, 30)]
        reports += [report(21, "JAL061", 300, lat, USER[1])]  # the replay again, after the journal ends
        entries = [created(1, "JAL061", 30), created(3, "N223LA", 30), created(4, "N1", 35),
                   removed(1, "client", 130), created(2, "JAL061", 150), created(5, "N1", 190),
                   removed(3, "client", 200), removed(2, "client", 250), removed(4, "client closed", 260),
                   removed(5, "client closed", 260), created(6, "PAUSE", 30), removed(6, "client", 100),
                   created(7, "EDGE", 30), created(8, "EARLY", 30), created(9, "PAUSE", 185),
                   {"kind": "pose", "object": 7, "lat": lat + 0.08, "lon": USER[1] + 0.03, "t": T0 + 55},
                   {"kind": "pose", "object": 8, "lat": lat + 0.09, "lon": USER[1] + 0.027, "t": T0 + 55},
                   removed(7, "client", 55), removed(8, "client", 55), removed(9, "client closed", 260)]
        log = ["          flight 23 (N252RP) refused: no aircraft type",
               "          flight 21 (JAL061) removed: a report 277 m from where it held",
               "          flight 23 (N252RP) refused: category Light switched off",
               "          flight 99 (GONE) removed: its positions ran out: no newer report taken in time",
               "          flight 22 (N223LA) removed: its positions ran out: no newer report taken in time",
               "          flight 21 (JAL061) removed: created again for its new callsign, route or registration",
               "          flight 30 (PAUSE) removed: its positions ran out: no newer report taken in time",
               "          flight 32 (EDGE) removed: its reports ended at the range's edge",
               "          flight 33 (EARLY) removed: its reports ended at the range's edge"]
        journal, peer, program_log = self.files(reports, entries, log)

        self.assertEqual(run("flights", journal, peer, program_log, *self.options), [
            "flights reported within 10 nm: 12 (9 with two reports or more)",
            "created: 7",
            "created more than once: 2",
            "  JAL061    flight        21 2 times",
            "  PAUSE     flight        30 2 times, again after a gap of 130 s in its reports",
            "removed while still reported within 10 nm: 3",
            "  EARLY     flight        33 at   25 s, 1 report to come: its reports ended at the range's edge",
            "  PAUSE     flight        30 at   70 s, 2 reports to come after a gap of 130 s in its reports: "
            "its positions ran out: no newer report taken in time",
            "  JAL061    flight        21 at  100 s, 10 reports to come: a report 277 m from where it held",
            "not created: 5",
            "  N252RP    flight        23  10 reports: no aircraft type; category Light switched off",
            "  QUIET     flight        27   3 reports: no reason in the log",
            "  ONE       flight        25   1 report: a single report (none in the log)",
            "  ECHO      flight        31   1 report: a single report (none in the log)",
            "  LATE      flight        26   1 report: its first report came less than 30 s before the end",
        ])
        self.assertEqual([line.split(None, 1) for line in run("removals", journal, peer, program_log, *self.options)], [
            ["JAL061", "removed: a report 277 m from where it held"],
            ["N223LA", "removed: its positions ran out: no newer report taken in time"],
            ["JAL061", "removed: created again for its new callsign, route or registration"],
            ["N1", "closed at the end"],
            ["N1", "closed at the end"],
            ["PAUSE", "removed: its positions ran out: no newer report taken in time"],
            ["EDGE", "removed: its reports ended at the range's edge"],
            ["EARLY", "removed: its reports ended at the range's edge"],
            ["PAUSE", "closed at the end"],
        ])
        named = [line.split()[:3] for line in run("tracks", journal, peer, *self.options) if line.startswith("  N1 ")]
        self.assertEqual(named, [["N1", "flight", "28"], ["N1", "flight", "29"]])

    def test_the_range_reaches_as_far_as_the_programs(self):
        # The program's nautical mile is a minute of arc: its 10 nm reach 10 minutes of latitude
        # north, 10.0035 nm on the mean earth. RIM is reported 3 m inside that, OUT 3 m outside.
        inside, outside = USER[0] + 10 / 60 - 3 * M, USER[0] + 10 / 60 + 3 * M
        reports = [report(41, "RIM", t, inside, USER[1]) for t in (0, 10)]
        reports += [report(42, "OUT", t, outside, USER[1]) for t in (0, 10)]
        journal, peer, program_log = self.files(reports, [created(1, "RIM", 30)], [])
        self.assertEqual(run("flights", journal, peer, program_log, *self.options)[:2],
                         ["flights reported within 10 nm: 1 (1 with two reports or more)", "created: 1"])

    def test_a_replay_of_the_recording_is_left_out(self):
        # The peer plays its recording again after 40 s: LOOP's first report comes again, 1.5 km
        # back, and the program removes the aircraft and creates it anew. Neither is the flight's:
        # the summary ends where the replay begins.
        lat = USER[0]
        reports = [report(40, "LOOP", t, lat, USER[1] + 0.004 * t / 10) for t in range(0, 41, 10)]
        reports += ["playing the recording again"]
        reports += [report(40, "LOOP", t, lat, USER[1] + 0.004 * (t - 50) / 10) for t in range(50, 91, 10)]
        entries = [created(1, "LOOP", 30), removed(1, "client", 50.2), created(2, "LOOP", 80),
                   removed(2, "client closed", 120)]
        log = ["          flight 40 (LOOP) removed: a report 1480 m from where it held, farther than its speeds explain"]
        journal, peer, program_log = self.files(reports, entries, log)
        self.assertEqual(run("flights", journal, peer, program_log, *self.options), [
            "flights reported within 10 nm: 1 (1 with two reports or more)",
            "created: 1",
            "created more than once: 0",
            "removed while still reported within 10 nm: 0",
            "not created: 0",
        ])

    def test_tracks_against_the_reports_taken_each_gap_with_its_own_allowance(self):
        # TWOGAP flies north at 20 kt with gaps of 50 s and 40 s in its reports: beyond the 30 s
        # delay they allow 206 m and 103 m. It strays 150 m in the shorter gap: 47 m beyond that
        # gap's own allowance. TAXI only taxies (the older captures flag it airborne at 0 ft): no
        # altitude is measured. EDGE leaves the range at 40 s and its later reports turn 2 km
        # east, beyond it: the program never took them, and its aircraft flies on north. RISE
        # climbs at 600 ft/min with a 50 s gap: beyond the delay it allows 200 ft, and its aircraft,
        # reckoned on at its climb, stands 350 ft above the reports' altitude in it and 120 ft
        # above them at 75 s (no gap): 150 ft beyond that gap's allowance, 120 ft outside it.
        delay, knots = 30.0, 20
        step = 20 * 1852 / 3600 * M  # degrees of latitude per second at 20 kt
        times = [0, 10, 60, 70, 110]
        reports = [report(31, "TWOGAP", t, USER[0] + step * t, USER[1], speed=knots) for t in times]
        reports += [report(32, "TAXI", t, USER[0], USER[1] + step * t, speed=knots, alt=0) for t in range(0, 61, 10)]
        edge = [(t, USER[0] + 0.14 + 0.001 * t, USER[1]) for t in range(0, 41, 10)]
        edge += [(t, USER[0] + 0.18, USER[1] + 2000 * EAST) for t in (50, 60)]
        reports += [report(33, "EDGE", t, la, lo) for t, la, lo in edge]
        rise = [0, 10, 60, 70, 80]
        reports += [report(34, "RISE", t, USER[0] - 0.05 + step * t, USER[1], speed=knots, alt=3000 + 10 * t)
                    .replace(f",{3000 + 10 * t},0,", f",{3000 + 10 * t},600,") for t in rise]
        entries = [{"kind": "created", "object": obj, "tail": tail, "lat": USER[0], "lon": USER[1], "t": T0 + delay}
                   for obj, tail in ((1, "TWOGAP"), (2, "TAXI"), (3, "EDGE"), (4, "RISE"))]
        for shown in range(81):
            above = 350.0 if shown == 40 else 120.0 if shown == 75 else 0.0
            entries.append({"kind": "pose", "object": 4, "lat": USER[0] - 0.05 + step * shown, "lon": USER[1],
                            "alt": 3000.0 + 10 * shown + above, "heading": 0.0, "onGround": False,
                            "t": T0 + delay + shown})
        for shown in range(111):
            stray = 150 * EAST if shown == 90 else 0.0
            entries.append({"kind": "pose", "object": 1, "lat": USER[0] + step * shown, "lon": USER[1] + stray,
                            "alt": 3000.0, "heading": 0.0, "onGround": False, "t": T0 + delay + shown})
        for shown in range(61):
            entries.append({"kind": "pose", "object": 2, "lat": USER[0], "lon": USER[1] + step * shown, "alt": 133.0,
                            "heading": 90.0, "onGround": True, "t": T0 + delay + shown})
            entries.append({"kind": "pose", "object": 3, "lat": USER[0] + 0.14 + 0.001 * shown, "lon": USER[1],
                            "alt": 3000.0, "heading": 0.0, "onGround": False, "t": T0 + delay + shown})
        journal, peer, _ = self.files(reports, entries, [])
        row = re.compile(r"^  (\S+) +flight +(\d+) +([\d.]+) m from its track, +(.+?), heading")

        def rows(*options):
            return {m.group(1): (float(m.group(3)), m.group(4).strip())
                    for m in map(row.match, run("tracks", journal, peer, *options)) if m}
        taken = rows("--scenario", self.scenario, "--range", "10")
        self.assertAlmostEqual(taken["TWOGAP"][0], 150 - 10 * knots * 1852 / 3600, delta=3)
        self.assertEqual(taken["TAXI"], (0.0, "on the ground"))
        self.assertEqual(taken["TWOGAP"][1], "0 ft from its altitude")
        self.assertLess(taken["EDGE"][0], 5.0)
        self.assertGreater(rows()["EDGE"][0], 1000.0)  # measured against reports never taken
        self.assertEqual(taken["RISE"][1], "150 ft from its altitude")
        rise_gaps = [line.strip() for line in run("tracks", journal, peer, "--scenario", self.scenario, "--range", "10")
                     if "report gaps" in line][-1]
        self.assertEqual(rise_gaps, "report gaps over 30 s: 50 s at +10 s (0 m off, 206 m allowed, 350 ft off, "
                                    "200 ft allowed)")

    def test_tracks_leave_out_the_older_positions_the_program_dropped(self):
        # STALE flies north; its report at 40 s repeats an older position, 600 m back and 400 m
        # east, under a new time. The program drops it and says so: measured against it, the
        # aircraft that flew on north looked hundreds of metres off; with the log it is on its track.
        delay, step = 30.0, 100 * 1852 / 3600 * M
        reports = [report(41, "STALE", t, USER[0] + step * t, USER[1], speed=100) for t in (0, 20, 60, 80)]
        reports.append(report(41, "STALE", 40, USER[0] + step * 40 - 600 * M, USER[1] + 400 * EAST, speed=100))
        entries = [{"kind": "created", "object": 1, "tail": "STALE", "lat": USER[0], "lon": USER[1], "t": T0 + delay}]
        entries += [{"kind": "pose", "object": 1, "lat": USER[0] + step * shown, "lon": USER[1], "alt": 3000.0,
                     "heading": 0.0, "onGround": False, "t": T0 + delay + shown} for shown in range(81)]
        # The same report refused while the aircraft is reckoned, as one its reckoning ran past.
        for why in (f"report of {T0 + 40:.0f} lies 600 m behind the last one, against its track",
                    f"report of {T0 + 40:.0f} lies 720 m behind its reckoning, off its heading"):
            with self.subTest(why=why):
                journal, peer, log = self.files(reports, entries, [f"          flight 41 (STALE) refused: {why}"])
                row = re.compile(r"^  STALE +flight +41 +([\d.]+) m from its track")

                def worst(*options):
                    return [float(m.group(1)) for m in map(row.match, run("tracks", journal, peer, *options)) if m][0]
                self.assertGreater(worst(), 300.0)
                self.assertLess(worst("--log", log), 1.0)

    def test_tracks_leave_out_a_place_the_feed_sends_again_while_the_aircraft_flies_on(self):
        # FROZEN flies north at 100 kt; the feed sends its place at 20 s again at 40 and 55 s, as if
        # it stood (the program drops such a repeat in the air), and at 80 s it is 3 km on. Its
        # aircraft flew on north: on its track. HOVER, a helicopter at 5 kt, is reported at one place
        # every 15 s, which its speed does not carry 50 m: its aircraft, 200 m off, is measured so.
        delay, step = 30.0, 100 * 1852 / 3600 * M
        reports = [report(51, "FROZEN", t, USER[0] + step * min(t, 20) if t < 80 else USER[0] + step * t, USER[1],
                          speed=100) for t in (0, 20, 40, 55, 80)]
        reports += [report(52, "HOVER", t, USER[0] - 0.05, USER[1], speed=5) for t in (0, 15, 30, 45)]
        entries = [{"kind": "created", "object": obj, "tail": tail, "lat": USER[0], "lon": USER[1], "t": T0 + delay}
                   for obj, tail in ((1, "FROZEN"), (2, "HOVER"))]
        for shown in range(81):
            entries.append({"kind": "pose", "object": 1, "lat": USER[0] + step * shown, "lon": USER[1],
                            "alt": 3000.0, "heading": 0.0, "onGround": False, "t": T0 + delay + shown})
            entries.append({"kind": "pose", "object": 2, "lat": USER[0] - 0.05 + (200 * M if shown == 30 else 0.0),
                            "lon": USER[1], "alt": 3000.0, "heading": 0.0, "onGround": False,
                            "t": T0 + delay + shown})
        journal, peer, _ = self.files(reports, entries, [])
        row = re.compile(r"^  (\S+) +flight +\d+ +([\d.]+) m from its track")
        worst = {m.group(1): float(m.group(2)) for m in map(row.match, run("tracks", journal, peer)) if m}
        self.assertLess(worst["FROZEN"], 1.0)
        self.assertAlmostEqual(worst["HOVER"], 200.0, delta=1.0)


class RunPilot(unittest.TestCase):
    """What a pilot sees of a run, as figures: each check finds the aircraft that does what no
    aircraft does, and passes over its neighbour that does what its reports do."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_each_check_finds_what_no_aircraft_does_and_only_that(self):
        delay = 30.0
        north = 250 * 1852 / 3600 * M  # degrees of latitude a second at 250 kt
        lines, entries = [], []

        def flight(fid, callsign, type_code, lat0, pose=None, alt=3000.0, speed=250, tracks=None, alts=None,
                   ground=0, lon=-118.30):
            """A flight north at its speed, a report every 10 s for 120 s, and an aircraft that
            flies its reports but where pose(shown, lat, alt, heading, on ground) says otherwise."""
            step = speed * 1852 / 3600 * M
            for k in range(13):
                t = 10 * k
                track = tracks[k] if tracks else 0
                altitude = alts[k] if alts else alt
                lines.append(f"sent traffic RTTFC,{fid},{lat0 + step * t:.6f},{lon:.6f},{altitude:.0f},0,{ground},"
                             f"{track},{speed},{callsign},{type_code},N{fid},,,{T0 + t:.2f},x")
            entries.append({"kind": "created", "object": fid, "tail": callsign, "lat": lat0, "lon": lon,
                            "t": T0 + delay})
            for shown in range(121):
                here = (lat0 + step * shown, alt, 0.0, bool(ground))
                lat, height, heading, on_ground = pose(shown, *here) if pose else here
                entries.append({"kind": "pose", "object": fid, "lat": lat, "lon": lon, "alt": height,
                                "heading": heading, "onGround": on_ground, "t": T0 + delay + shown})

        def lat0(k):
            return 33.95 + 0.012 * k  # 1.3 km apart, 6 nm and more from KLAX's ground

        # Heading flipped for 5 s, where the reports fly straight on; its neighbour turns as its
        # reports do, a U-turn over 40 s.
        flight(101, "FLIP", "A320", lat0(0), lambda s, la, al, hd, g: (la, al, 180.0 if 60 <= s < 65 else hd, g))
        u_turn = [0, 0, 0, 0, 0, 45, 90, 135, 180, 180, 180, 180, 180]
        flight(102, "UTURN", "A320", lat0(1), lambda s, la, al, hd, g: (la, al, 180.0 if s >= 60 else hd, g),
               tracks=u_turn)
        # Crawling at 80 kt for 20 s while its reports fly at 250 kt: an airliner, not a light
        # aircraft, and not an airliner whose reports crawl too.
        def crawl(s, la, al, hd, g):
            return (la if s < 50 else la - north * min(s - 50, 20) * (1 - 80 / 250)), al, hd, g
        flight(103, "CRAWL", "A320", lat0(2), crawl)
        flight(104, "CESSNA", "C172", lat0(3), crawl)
        flight(105, "SLOWREP", "A320", lat0(4), speed=100)
        # A report 6,000 ft above its neighbours: one aircraft follows it to 2,000 ft above them,
        # the other keeps to them.
        spike = [3000] * 6 + [9000] + [3000] * 6
        flight(106, "SPIKE", "B738", lat0(5), lambda s, la, al, hd, g: (la, 5000.0 if 55 <= s <= 65 else al, hd, g),
               alts=spike)
        flight(107, "KEPT", "B738", lat0(6), alts=spike)
        # On the ground for 20 s at 3,000 ft reports away from every airport; a low pass over
        # Los Angeles touches it.
        def down(s, la, al, hd, g, ground_ft):
            on = 50 <= s < 70
            return (la - north * (s - 50) if on else la), (ground_ft if on else al), hd, on
        flight(108, "DOWN", "B738", lat0(7), lambda *pose: down(*pose, 0.0))
        flight(109, "LOWPASS", "B738", 33.90, lambda *pose: down(*pose, 125.0), alt=500, lon=-118.408)
        # Taxiing at 20 kt, one of them 200 m on within a second.
        taxi = 20 * 1852 / 3600 * M
        flight(110, "DASH", "B738", lat0(8), lambda s, la, al, hd, g: (la + (200 * M if s >= 40 else 0.0), al, hd, g),
               alt=0, speed=20, ground=1)
        flight(111, "TAXI", "B738", lat0(9), alt=0, speed=20, ground=1)
        self.assertLess(taxi * 120, 0.012)  # the taxiing aircraft keep apart

        journal = self.write("journal.jsonl", "\n".join(json.dumps(e) for e in entries) + "\n")
        peer = self.write("rtpeer.log", "\n".join(lines) + "\n")
        log = self.write("Log.txt", "")
        airports = self.write("airports.xml", AIRPORTS)
        out = run("pilot", journal, peer, log, "--airports", airports, "--limit", "300")
        self.assertEqual(out[0], "flights reported in the feed: 11; created: 11, once 11, more than once 0; "
                                 "removed while still reported: 0")
        found, heading = {}, None
        for line in out[1:]:
            if line.startswith("  "):
                found[heading].add(line.split()[0])
            else:
                heading = line.rsplit(":", 1)[0]
                found[heading] = set()
        cases = [  # the check's heading, the aircraft it finds
            ("reversals in the air where the reports do not reverse", {"FLIP"}),
            ("Large and Heavy aircraft in the air under 120 kt over 10 s while their reports move faster", {"CRAWL"}),
            ("aircraft more than 1000 ft from their reports through one report its neighbours contradict", {"SPIKE"}),
            ("landings where the reports show none", {"DOWN"}),
            ("ground speed on the ground above 180 kt", {"DASH"}),
        ]
        for title, tails in cases:
            with self.subTest(title):
                self.assertEqual(found[title], tails)
        self.assertTrue(any(re.match(r"^  CRAWL +A320 at +5\d s: 80 kt over 10 s, its reports 250 kt$", line)
                            for line in out), out)
        self.assertTrue(any(re.match(r"^  SPIKE +B738 at +5\d s: 2000 ft off its reports, through one \+6000 ft off "
                                     r"its neighbours$", line) for line in out), out)


if __name__ == "__main__":
    unittest.main()
