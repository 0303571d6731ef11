#!/usr/bin/env python3
"""What a run of scripts/run.sh did, read from the stand-in simulator's journal, the feed peer's
log and the program's log, up to where the peer plays its recording again.

  run_summary.py scenario SCENARIO_JSON AIRPORTS_XML
      prints "<site folder> <ICAO>": the simulator's folder of the download site ("MSFS" for
      MSFS 2020, "MSFS2024" for a scenario of "SunRise") and the airport nearest the user
      aircraft (the park airport of a user standing there).
  run_summary.py removals JOURNAL [REPORTS LOG] [OPTIONS]
      one line per removed aircraft with the reason the journal shows; a live aircraft that the
      program took away, with the reason the program's log gives for it (given the feed peer's
      log and the program's log).
  run_summary.py flights JOURNAL REPORTS LOG [OPTIONS]
      the flights of the run: how many the feed reported within range (and with two reports or
      more), how many were created, each one created more than once (and again after a pause of
      its reports longer than the delay, in which it went, when it did), each one removed while the
      feed still reported it within range (when, how many of its reports were still to come and
      why the log says it went; one that went standing on its last report within range had shown
      them all), and each one never created with the rules that the log names for it.
  run_summary.py tracks JOURNAL REPORTS [OPTIONS] [--limit METRES] [--log LOG]
      per created live aircraft, measured pose by pose against the reports of its flight that
      the program took (those within range) around the moment the pose shows (its time less the
      delay), up to the flight's last such report (past it dead reckoning takes over by design):
      the largest distance from the reported track, the largest altitude difference to airborne
      reports ("on the ground" for an aircraft whose reports never left it), the share of its
      airborne poses whose heading is more than 60 degrees off their motion; then the flight's
      report gaps longer than the delay, each with how far the aircraft went off its track and
      its altitude in it and how far that gap's own part beyond the delay lets it go at the
      reported speed and the larger reported vertical speed of its ends (the program reckons on
      from the report before the gap until the one after it arrives). Within such a gap only
      what lies beyond that gap's allowances counts toward the largest distance and difference.
      The last line counts the aircraft within the limit (default 50 m) of their tracks.
      With the program's log, the reports it names as the feed's older positions under a new
      time ("report of <time> lies ... behind the last one, against its track") are left out.
      So is an airborne report at exactly the place of the one before it whose speed would have
      carried it more than 50 m on: the feed's last position sent again, which the program drops.
  run_summary.py pilot JOURNAL REPORTS LOG [OPTIONS] [--limit METRES] [--types CSV]
      what a pilot watching the run sees, as figures over the whole run: the flights reported,
      created once and more than once, and removed while still reported (as flights counts
      them); the aircraft within the limit of their tracks (as tracks measures them); then
      each aircraft, by callsign and type, with the first or worst time it did what no aircraft
      does, measured on its poses at most one a second (up to its flight's last report):
      - a reversal in the air: its heading, or the direction it moves, turned by more than 150
        degrees within 15 s (ten degrees a second, three times a standard turn), where no two
        of its airborne reports' tracks within 30 s of that turn lie that far apart;
      - a Large or Heavy aircraft (by its reported type in the type list, tools/dbase/types.csv
        unless --types) in the air slower than 120 kt over 10 s, while its reports around those
        10 s (the last one before and the first one after, both in the air, its last place sent
        again left out) lie farther apart than 120 kt covers;
      - more than 1,000 ft from the line between two airborne reports (at most 120 s apart)
        whose one report between them lies more than 1,000 ft off that line: an aircraft that
        followed a report its neighbours contradict;
      - on the ground while its reports before and after are in the air and not low at an
        airport (within 1,000 ft above an airport of the data base within 3 nm; needs
        --airports): a landing, or a take-off run, where the reports show none;
      - on the ground faster than 180 kt over a second.
      A pose is on the ground as the journal says (the stand-in's "onGround"), else within a
      foot of the stand-in's ground (needs --airports).

REPORTS holds "... traffic <datagram>" lines whose time stamps (field 14) run on the journal's
clock: the feed peer's log of a run. The peer keeps each capture's own stamps, moved by one
offset per play of its recording (the play's first report stamped when it was sent), so a
flight's reports keep the gaps the feed gave them, and copies of one report its one stamp; a
report within a second of the one before counts once, as the program takes it. LOG is the
program's Log.txt, whose detail lines "flight <id> (<name>) refused: <why>" and
"flight <id> (<name>) removed: <why>" say why. OPTIONS:
  --scenario FILE   the run's scenario: the user aircraft's position, the centre of the range
  --range NM        the lateral range of the run (reports beyond it are never taken)
  --airports XML    the airports data base: a slow report within 300 ft of the ground of the
                    airport nearest it (within 3 nm, as the stand-in simulator has its ground)
                    is on the ground, whatever its flag
  --delay SECONDS   how long after its report a pose shows it (default 30)
Without --scenario and --range every report counts. Reports within range that a rule of the
program drops (a ground report far from the park airport, one without a type) count all the
same: the feed says where the aircraft is, and a user sees it elsewhere. Only the older positions
the feed sent again under a new time (tracks --log), and its last one sent again while the
aircraft flies on, are not where the aircraft is.

A created aircraft is the flight whose report under its tail number lies nearest the moment it
shows at its creation: a later report may give it another callsign, and two flights may share a
name (a registration without callsign, a flight that comes back under a new id).

Only the standard library is used.
"""
import bisect
import json
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

EARTH_M = 6371008.8
KT_TO_MPS = 1852.0 / 3600.0


def distance_m(a, b):
    lat1, lon1, lat2, lon2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * EARTH_M * math.asin(math.sqrt(min(1.0, h)))


# The program's nautical mile is a minute of arc of its sphere: at 40 nm its range reaches 50 m
# farther than 40 nm on the mean earth, and reports it took there were counted out of range.
NM_PER_RADIAN = 180.0 * 60.0 / math.pi


def distance_nm(a, b):
    """The distance the program measures a range by (nm)."""
    return distance_m(a, b) / EARTH_M * NM_PER_RADIAN


def journal_entries(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            try:
                yield json.loads(line)
            except ValueError:
                continue


def airports_of(path):
    """[(lat, lon, elevation ft)] of an airports data base (input/airports_msfs.xml)."""
    return [(float(e.get("lat")), float(e.get("lon")), float(e.get("alt", "0") or 0))
            for e in ET.parse(path).getroot().iter("airport")]


def scenario(args):
    scenario_json, airports_xml = args
    with open(scenario_json, encoding="utf-8") as f:
        s = json.load(f)
    user = s.get("user", {})
    here = (float(user.get("latitude", 0.0)), float(user.get("longitude", 0.0)))
    best, best_d = None, None
    for element in ET.parse(airports_xml).getroot().iter("airport"):
        d = distance_m(here, (float(element.get("lat")), float(element.get("lon"))))
        if best_d is None or d < best_d:
            best, best_d = element.get("code"), d
    folder = "MSFS2024" if s.get("applicationName") == "SunRise" else "MSFS"
    print(folder, best or "")
    return 0


class Options:
    """The shared options of the commands that read reports."""

    def __init__(self, args):
        self.user = self.range_nm = self.airports = self.log = None
        self.delay, self.limit = 30.0, 50.0
        self.rest = []
        k = 0
        while k < len(args):
            name = args[k]
            if name in ("--scenario", "--range", "--airports", "--delay", "--limit", "--log") and k + 1 < len(args):
                value = args[k + 1]
                if name == "--scenario":
                    with open(value, encoding="utf-8") as f:
                        user = json.load(f).get("user", {})
                    self.user = (float(user.get("latitude", 0.0)), float(user.get("longitude", 0.0)))
                elif name == "--range":
                    self.range_nm = float(value)
                elif name == "--airports":
                    self.airports = airports_of(value)
                elif name == "--delay":
                    self.delay = float(value)
                elif name == "--log":
                    self.log = value
                else:
                    self.limit = float(value)
                k += 2
            else:
                self.rest.append(name)
                k += 1

    def range_text(self):
        return f"within {self.range_nm:g} nm" if self.range_nm is not None and self.user else "in the feed"


class Report:
    __slots__ = ("t", "lat", "lon", "alt", "speed", "ground", "names", "vs", "track", "type")

    def __init__(self, t, lat, lon, alt, speed, ground, names, vs=0.0, track=None, type_code=""):
        self.t, self.lat, self.lon, self.alt, self.speed = t, lat, lon, alt, speed
        self.ground, self.names, self.vs, self.track, self.type = ground, names, vs, track, type_code


# A report this slow and this near the ground under it is on the ground, whatever its flag: the
# older captures flag every report as airborne, taxiing ones too.
SLOW_KT = 40.0
NEAR_GROUND_FT = 300.0
# A report within this many seconds of the last one the program takes as a repeat of it.
REPEAT_S = 1.0
# An aircraft this near a report's place stands on it.
REACHED_M = 20.0
# The stand-in simulator's ground: the nearest airport within this reach, else sea level.
AIRPORT_GROUND_M = 3 * 1852.0


def ground_elevation_ft(airports, lat, lon):
    best, best_d = 0.0, AIRPORT_GROUND_M
    for a_lat, a_lon, elevation in airports:
        if abs(a_lat - lat) > 0.06:
            continue
        d = distance_m((lat, lon), (a_lat, a_lon))
        if d <= best_d:
            best, best_d = elevation, d
    return best


REPLAY = "playing the recording again"


def replay_start(path):
    """The time stamp of the first datagram the peer sent when it started its recording again
    (None when it did not): from then on the feed replays what it sent, and what the program did
    with the replay (an aircraft taken back to where its flight began) is no longer the flights."""
    replaying = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.strip() == REPLAY:
                replaying = True
            elif replaying and " traffic " in line:
                fields = line.split(" traffic ", 1)[1].split(",")
                try:
                    return float(fields[14])
                except (IndexError, ValueError):
                    continue
    return None


def flight_reports(path, options=None):
    """flight id -> [Report] in time order, repeats dropped: every "... traffic <datagram>" line
    that the program takes (within range, with options giving it), its time the datagram's time
    stamp (field 14)."""
    options = options or Options([])
    flights = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.strip() == REPLAY:
                break
            if " traffic " not in line:
                continue
            fields = line.split(" traffic ", 1)[1].strip().split(",")
            if len(fields) < 15 or fields[0] not in ("RTTFC", "AITFC"):
                continue
            try:
                t, lat, lon, alt = float(fields[14]), float(fields[2]), float(fields[3]), float(fields[4])
                speed = float(fields[8] or 0)
                vs = float(fields[5] or 0)
                track = float(fields[7]) if fields[7] not in ("", "-1") else None
            except ValueError:
                continue
            if (options.user and options.range_nm is not None
                    and distance_nm(options.user, (lat, lon)) > options.range_nm):
                continue
            # The newer format flags the ground, the older the air.
            ground = (fields[6] == "1" if fields[0] == "RTTFC" else fields[6] != "1") or alt <= 0
            if not ground and options.airports and speed <= SLOW_KT:
                ground = alt - ground_elevation_ft(options.airports, lat, lon) <= NEAR_GROUND_FT
            # The program names an aircraft by its callsign, without one by its registration.
            names = {fields[9] if fields[9] not in ("", "null") else fields[11]}
            flights.setdefault(fields[1], []).append(Report(t, lat, lon, alt, speed, ground, names, vs, track,
                                                            fields[10].strip()))
    # The program takes a report within a second of the last one as a repeat of it (the feed
    # sends one report several times: with the capture's stamps the copies share one, and a peer
    # that stamped each datagram when it sent it put them a few hundredths apart).
    for reports in flights.values():
        reports.sort(key=lambda r: r.t)
        kept = []
        for r in reports:
            if not kept or r.t - kept[-1].t > REPEAT_S:
                kept.append(r)
        reports[:] = kept
    return flights


class Run:
    """The live aircraft of a journal and their poses, each with its flight."""

    def __init__(self, journal, flights, delay, until=None):
        self.objects = {}  # object -> created entry (live aircraft only)
        self.poses = {}  # object -> [(t, lat, lon, alt, heading, on ground or None)]
        self.removed = {}  # object -> removed entry
        self.start = self.end = None
        for e in journal_entries(journal):
            # The journal of a replay's time (until) is left out, as its reports are.
            if until is not None and e.get("t", until) > until:
                continue
            if "t" in e:
                self.start = e["t"] if self.start is None else min(self.start, e["t"])
                self.end = e["t"] if self.end is None else max(self.end, e["t"])
            kind, obj = e.get("kind"), e.get("object")
            if kind == "created" and not str(e.get("tail", "")).endswith("*") and "t" in e:
                self.objects[obj] = e
                self.poses[obj] = []
            elif kind == "pose" and obj in self.objects and "t" in e:
                self.poses[obj].append((e["t"], e["lat"], e["lon"], e.get("alt", 0.0), e.get("heading", 0.0),
                                        e.get("onGround")))
            elif kind == "removed" and obj in self.objects:
                self.removed[obj] = e
        # Reports sent after the journal ends never reached the program (the peer may go on
        # sending, or start its recording again, while the program closes).
        self.flights = {}
        for fid, reports in flights.items():
            kept = [r for r in reports if self.end is None or r.t <= self.end]
            if kept:
                self.flights[fid] = kept
        self.flight = {obj: flight_of(c.get("tail", ""), c["t"] - delay, self.flights)
                       for obj, c in self.objects.items()}


def flight_of(tail, shown, flights):
    """The flight id of an aircraft created under this tail number to show the given moment: the
    flight with a report under that name nearest to it (None when no report carries the name)."""
    named = [(abs(r.t - shown), fid) for fid, reports in flights.items() for r in reports if tail in r.names]
    return min(named)[1] if named else None


REFUSED = re.compile(r"^ {10}flight (\S+) \((.*)\) refused: (.*)$")
STALE = re.compile(r"^report of (\d+) lies \d+ m behind "
                   r"(?:the last one, against its track|its reckoning, off its heading)$")


def stale_reports(path):
    """{(flight id, time stamp)} of the reports the program's log names as the feed's older
    positions under a new time, or as ones the aircraft's reckoning ran past: it drops them, as
    they are not where the aircraft is."""
    stale = set()
    for fid, reasons in log_reasons(path)[0].items():
        for why in reasons:
            m = STALE.match(why)
            if m:
                stale.add((fid, float(m.group(1))))
    return stale
REMOVED = re.compile(r"^ {10}flight (\S+) \((.*)\) removed: (.*)$")


def log_reasons(path):
    """(refusals, removals) of the program's log: flight id -> its refusal reasons, each once in
    the order said; flight id -> the reason of each removal of one of its objects, in order."""
    refusals, removals = {}, {}
    if not path:
        return refusals, removals
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            m = REFUSED.match(line)
            if m:
                reasons = refusals.setdefault(m.group(1), [])
                if m.group(3) not in reasons:
                    reasons.append(m.group(3))
                continue
            m = REMOVED.match(line)
            if m:
                removals.setdefault(m.group(1), []).append(m.group(3))
    return refusals, removals


def live_removal_reasons(run, removals):
    """object -> the reason the log gives for the program's removal of that object: the k-th
    removal of a flight's objects in the journal is the k-th removal line of that flight."""
    out = {}
    by_flight = {}
    for obj, e in sorted(run.removed.items(), key=lambda item: item[1].get("t", 0.0)):
        if e.get("reason") == "client":
            by_flight.setdefault(run.flight.get(obj), []).append(obj)
    for fid, objs in by_flight.items():
        reasons = removals.get(fid, []) if fid is not None else []
        for k, obj in enumerate(objs):
            out[obj] = reasons[k] if k < len(reasons) else None
    return out


def removal_reasons(path, run=None, removals=None):
    """(tail, reason) of every removed object, in the order of the journal."""
    created, live_tails, live_poses, out = {}, set(), [], []
    entries = list(journal_entries(path))
    for e in entries:
        if e.get("kind") == "created":
            created[e["object"]] = e
            if not str(e.get("tail", "")).endswith("*"):
                live_tails.add(e.get("tail", ""))
        elif e.get("kind") == "pose" and not str(created.get(e.get("object"), {}).get("tail", "*")).endswith("*"):
            live_poses.append((e["lat"], e["lon"]))
    said = live_removal_reasons(run, removals) if run is not None else {}
    for e in entries:
        if e.get("kind") != "removed" or e.get("object") not in created:
            continue
        c = created[e["object"]]
        tail, reason = str(c.get("tail", "")), e.get("reason", "")
        static = tail.endswith("*")
        if reason == "client closed":
            text = "closed at the end"
        elif reason == "simulation":
            text = "removed by the simulation"
        elif static and tail[:-1] in live_tails:
            text = "made way for its live flight"
        elif static and any(distance_m((c["lat"], c["lon"]), p) <= 40 for p in live_poses):
            text = "made way for a live aircraft at its stand"
        elif static:
            text = "parking limit or renewal of the parked aircraft"
        elif said.get(e["object"]):
            text = f"removed: {said[e['object']]}"
        else:
            text = "removed by the program (no reason in its log)"
        out.append((tail, text))
    return out


def removals(args):
    options = Options(args)
    run = reasons = None
    if len(options.rest) >= 3:
        run = Run(options.rest[0], flight_reports(options.rest[1], options), options.delay,
                  replay_start(options.rest[1]))
        reasons = log_reasons(options.rest[2])[1]
    for tail, text in removal_reasons(options.rest[0], run, reasons):
        print(f"  {tail:9} {text}")
    return 0


def flight_name(reports):
    names = sorted({n for r in reports for n in r.names if n})
    return names[0] if names else "-"


def flight_summary(run, log, delay):
    """The flights of a run: a dict with
    reported: flight ids with a report taken, two: those with two reports or more,
    created: flight id -> its objects, in the order created,
    removed: [(object, flight id, seconds into the run, reports to come, reason or None, seconds
      between the reports around the moment it showed last)] of the aircraft the program took
      away while their flight's reports went on,
    refused: [(flight id, reports, [reasons])] of the flights never created."""
    refusals, removal_lines = log_reasons(log)
    created = {}
    for obj in sorted(run.objects, key=lambda o: run.objects[o]["t"]):
        fid = run.flight.get(obj)
        if fid is not None:
            created.setdefault(fid, []).append(obj)
    said = live_removal_reasons(run, removal_lines)
    removed = []
    for obj, e in sorted(run.removed.items(), key=lambda item: item[1].get("t", 0.0)):
        fid = run.flight.get(obj)
        if e.get("reason") == "client closed" or fid is None:
            continue
        gone = e.get("t", run.end)
        if gone is None:
            continue
        # What the aircraft would still have shown: reports after the moment it showed last.
        to_come = [r for r in run.flights[fid] if r.t > gone - delay]
        # But an aircraft that went standing on its flight's last report within range had shown
        # them all: it reached that report a few seconds early (a leg is flown at most a third
        # slower than reported to keep its time), and its stream ended there (at the range's edge).
        poses = run.poses.get(obj)
        if len(to_come) == 1 and poses and distance_m(poses[-1][1:3], (to_come[0].lat, to_come[0].lon)) <= REACHED_M:
            to_come = []
        if to_come:
            before = [r for r in run.flights[fid] if r.t <= gone - delay]
            gap = to_come[0].t - before[-1].t if before else 0.0
            removed.append((obj, fid, gone - run.start, len(to_come), said.get(obj) if e.get("reason") == "client"
                            else f"removed by the {e.get('reason', '?')}", gap))
    refused = []
    for fid, reports in sorted(run.flights.items(), key=lambda item: item[1][0].t):
        if fid in created:
            continue
        reasons = list(refusals.get(fid, []))
        if not reasons and run.end is not None and reports[0].t > run.end - delay:
            reasons.append(f"its first report came less than {delay:.0f} s before the end")
        elif not reasons and len(reports) == 1:
            reasons.append("a single report (none in the log)")
        refused.append((fid, len(reports), reasons))
    return {"reported": set(run.flights), "two": {fid for fid, r in run.flights.items() if len(r) >= 2},
            "created": created, "removed": removed, "refused": refused}


def flights(args):
    options = Options(args)
    journal, reports_path, log = options.rest[:3]
    run = Run(journal, flight_reports(reports_path, options), options.delay, replay_start(reports_path))
    s = flight_summary(run, log, options.delay)
    where = options.range_text()
    print(f"flights reported {where}: {len(s['reported'])} ({len(s['two'])} with two reports or more)")
    print(f"created: {len(s['created'])}")
    again = {fid: objs for fid, objs in s["created"].items() if len(objs) > 1}
    print(f"created more than once: {len(again)}")
    for fid, objs in sorted(again.items(), key=lambda item: -len(item[1])):
        tails = ", ".join(sorted({run.objects[o].get("tail", "") for o in objs}))
        # Its reports paused for longer than the delay before it went: created again when they came back.
        paused = [gap for _, f, _, _, _, gap in s["removed"] if f == fid and gap > options.delay]
        after = f", again after a gap of {max(paused):.0f} s in its reports" if paused else ""
        print(f"  {tails:9} flight {fid:>9} {len(objs)} times{after}")
    print(f"removed while still reported {where}: {len(s['removed'])}")
    for obj, fid, at, to_come, why, gap in s["removed"]:
        # A gap longer than the delay left the program nothing newer to go on.
        paused = f" after a gap of {gap:.0f} s in its reports" if gap > options.delay else ""
        print(f"  {run.objects[obj].get('tail', ''):9} flight {fid:>9} at {at:4.0f} s, {to_come} "
              f"report{'' if to_come == 1 else 's'} to come{paused}: "
              f"{why or 'no reason in the log'}")
    print(f"not created: {len(s['refused'])}")
    for fid, count, reasons in s["refused"]:
        print(f"  {flight_name(run.flights[fid]):9} flight {fid:>9} {count:3} report{'' if count == 1 else 's'}: "
              f"{'; '.join(reasons) if reasons else 'no reason in the log'}")
    return 0


def nearest_on_leg(a, b, p):
    """(metres from the leg a-b, share of the way from a) of the point p: flat metres around a,
    report legs are short."""
    east = math.cos(math.radians(a.lat)) * math.pi / 180 * EARTH_M
    north = math.pi / 180 * EARTH_M
    bx, by = (b.lon - a.lon) * east, (b.lat - a.lat) * north
    px, py = (p[1] - a.lon) * east, (p[0] - a.lat) * north
    len2 = bx * bx + by * by
    share = max(0.0, min(1.0, (px * bx + py * by) / len2)) if len2 > 0 else 0.0
    return math.hypot(px - share * bx, py - share * by), share


def bearing_deg(a, b):
    lat1, lat2, dlon = math.radians(a[0]), math.radians(b[0]), math.radians(b[1] - a[1])
    y = math.sin(dlon) * math.cos(lat2)
    x = math.cos(lat1) * math.sin(lat2) - math.sin(lat1) * math.cos(lat2) * math.cos(dlon)
    return math.degrees(math.atan2(y, x)) % 360


# A pose is measured against the report legs within this many seconds of the moment it shows.
LEG_WINDOW_S = 20.0
# Poses closer than this to the last one measured give no direction of motion.
MOTION_MIN_M = 3.0
HEADING_OFF_DEG = 60.0


def gap_allowance(reports, shown, delay, times=None):
    """How far (m) and how high or low (ft) a pose shown at this moment may lie from the reported
    track and altitude: none, unless the moment falls in a report gap longer than the delay, where
    the program has nothing newer than the report before the gap for the part of the gap beyond the
    delay and reckons on from it; at the reported speed and vertical speed that part covers this
    much, with the index of the report before the gap. None when outside every such gap. times: the
    reports' times, in order (the reports' own when not given)."""
    times = times if times is not None else [r.t for r in reports]
    # The one report pair around the moment: a.t < shown <= b.t.
    k = bisect.bisect_left(times, shown) - 1
    if k < 0 or k + 1 >= len(reports):
        return None
    a, b = reports[k], reports[k + 1]
    if b.t - a.t > delay:
        beyond = b.t - a.t - delay
        return k, beyond * max(a.speed, b.speed) * KT_TO_MPS, beyond * max(abs(a.vs), abs(b.vs)) / 60.0
    return None


def measure_flight(reports, poses, delay):
    """Worst metres from the track and worst feet from the reports' altitude (airborne legs only;
    None when no pose lay on one), in report gaps longer than the delay beyond what the gap
    allows, [airborne poses heading off, airborne poses with a motion], poses counted, and per
    such gap the worst metres in it and what it allows, and the worst feet (None on the ground)
    and what it allows (by the index of the report before it): each pose (t, lat, lon, alt,
    heading, on ground) against the reports around the moment it shows (t - delay), up to the
    last report. A pose is airborne as the simulator had it, or
    where the journal does not say, as its report."""
    legs = list(zip(reports, reports[1:])) or [(reports[0], reports[0])]
    # The legs in time order: both their starts and their ends run in order, so the legs near a
    # moment are one stretch of them.
    starts, ends = [a.t for a, _ in legs], [b.t for _, b in legs]
    times = [r.t for r in reports]
    worst_m = 0.0
    worst_ft = None
    heading = [0, 0]
    counted = 0
    anchor = None
    in_gaps = {}
    for t, lat, lon, alt, pose_heading, on_ground in poses:
        shown = t - delay
        if shown > reports[-1].t:
            break
        counted += 1
        near = legs[bisect.bisect_left(ends, shown - LEG_WINDOW_S):bisect.bisect_right(starts, shown + LEG_WINDOW_S)]
        near = near or [min(legs, key=lambda leg: min(abs(leg[0].t - shown), abs(leg[1].t - shown)))]
        metres, share, (a, b) = min((nearest_on_leg(a, b, (lat, lon)) + ((a, b),) for a, b in near),
                                    key=lambda m: m[0])
        feet = None if a.ground or b.ground else abs(alt - (a.alt + share * (b.alt - a.alt)))
        gap = gap_allowance(reports, shown, delay, times)
        allowed_m = allowed_ft = 0.0
        if gap is not None:
            k, allowed_m, allowed_ft = gap
            was_m, _, was_ft, _ = in_gaps.get(k, (0.0, 0.0, None, 0.0))
            in_gaps[k] = (max(was_m, metres), allowed_m,
                          was_ft if feet is None else max(was_ft or 0.0, feet), allowed_ft)
        worst_m = max(worst_m, metres - allowed_m)
        if feet is not None:
            worst_ft = max(worst_ft or 0.0, feet - allowed_ft)
        latest = reports[max(bisect.bisect_right(times, shown) - 1, 0)]
        airborne = not on_ground if on_ground is not None else not latest.ground
        if anchor is None or distance_m(anchor, (lat, lon)) >= MOTION_MIN_M:
            if anchor is not None and airborne:
                off = abs((pose_heading - bearing_deg(anchor, (lat, lon)) + 180) % 360 - 180)
                heading[0] += off > HEADING_OFF_DEG
                heading[1] += 1
            anchor = (lat, lon)
    return worst_m, worst_ft, heading, counted, in_gaps


def report_gaps(reports, longer_than):
    """(index of the report before it, seconds after the flight's first report, length) of every
    gap between its reports longer than the given seconds."""
    return [(k, a.t - reports[0].t, b.t - a.t) for k, (a, b) in enumerate(zip(reports, reports[1:]))
            if b.t - a.t > longer_than]


# An airborne report at exactly the place of the one before it, whose speed would have carried it
# farther than this since, is the feed's last position sent again: the program does not take it.
FROZEN_M = 50.0


def moved_on(reports):
    """The reports without the airborne ones that repeat the last place while their speed moves
    them on (a light aircraft at 90 kt reported three times over 30 s at one place, while it flew
    on 1.3 km: the aircraft that flew on with it is not off its track)."""
    kept = []
    for r in reports:
        last = kept[-1] if kept else None
        if (last is not None and not r.ground and (r.lat, r.lon) == (last.lat, last.lon)
                and r.speed * KT_TO_MPS * (r.t - last.t) > FROZEN_M):
            continue
        kept.append(r)
    return kept


def track_offsets(journal, reports_path, delay=30.0, options=None):
    """Per created live aircraft with reports: (tail, flight id, worst metres, worst feet or None,
    [heading off, airborne poses with a motion], poses counted, report gaps)."""
    flights = flight_reports(reports_path, options)
    stale = stale_reports(options.log) if options is not None and options.log else set()
    for fid, reports in flights.items():
        reports[:] = moved_on([r for r in reports if (fid, float(round(r.t))) not in stale])
    run = Run(journal, flights, delay, replay_start(reports_path))
    out = []
    for obj, c in run.objects.items():
        fid = run.flight[obj]
        if fid is None:
            continue
        reports = run.flights[fid]
        worst_m, worst_ft, heading, counted, in_gaps = measure_flight(reports, sorted(run.poses[obj]), delay)
        gaps = [(at, length) + in_gaps.get(k, (None,) * 4) for k, at, length in report_gaps(reports, delay)]
        out.append((c.get("tail", ""), fid, worst_m, worst_ft, heading, counted, gaps))
    return out


def gap_text(at, length, off_m, allowed_m, off_ft, allowed_ft):
    """A report gap with how far its poses went off and what it allows (none: no pose in it)."""
    text = f"{length:.0f} s at +{at:.0f} s"
    if off_m is None:
        return text
    height = f", {off_ft:.0f} ft off, {allowed_ft:.0f} ft allowed" if off_ft is not None else ""
    return f"{text} ({off_m:.0f} m off, {allowed_m:.0f} m allowed{height})"


def tracks(args):
    options = Options(args)
    limit, delay = options.limit, options.delay
    rows = track_offsets(options.rest[0], options.rest[1], delay, options)
    for tail, fid, worst_m, worst_ft, (off, airborne), counted, gaps in rows:
        share = f"{100.0 * off / airborne:3.0f} % of {airborne}" if airborne else "  - of 0"
        height = f"{worst_ft:5.0f} ft from its altitude" if worst_ft is not None else "   on the ground"
        print(f"  {tail:9} flight {fid:>9} {worst_m:7.1f} m from its track, {height}, "
              f"heading off its motion {share} airborne poses ({counted} poses)")
        if gaps:
            print(f"  {'':9} report gaps over {delay:.0f} s: " + ", ".join(gap_text(*gap) for gap in gaps))
    within = sum(1 for row in rows if row[2] <= limit)
    print(f"aircraft within {limit:.0f} m of their reported tracks: {within} of {len(rows)}")
    return 0


# What a pilot watching the traffic calls wrong (pilot). A turn of more than 150 degrees within
# 15 s is a reversal: 10 degrees a second, more than three times the rate of a standard turn.
REVERSAL_DEG = 150.0
REVERSAL_S = 15.0
# The reports reverse as well where two of their tracks that far apart lie within this margin of
# the aircraft's turn: a U-turn at a standard rate takes a minute.
REPORTS_TURN_MARGIN_S = 30.0
# No airliner flies this slowly in the air, measured over this time.
SLOWEST_AIRLINER_KT = 120.0
SLOW_OVER_S = 10.0
AIRLINER_CATEGORIES = ("Large", "Heavy")
# A report whose altitude lies this far off the line between its neighbours (where they lie this
# close in time) is one they contradict; an aircraft as far off that line near it followed it.
CONTRADICTED_FT = 1000.0
NEIGHBOURS_WITHIN_S = 120.0
# Nothing rolls faster on the ground (a take-off or landing roll stays below), measured over this time.
FASTEST_ON_GROUND_KT = 180.0
GROUND_SPEED_OVER_S = 1.0
# A report this low above an airport of the data base (within the stand-in's reach of its ground)
# may be at one of its runways: a landing there is for the reports' gaps to hide.
AT_RUNWAY_FT = 1000.0
# The poses a pilot's checks read: at most one in this time (a run's journal has one a frame).
SAMPLE_S = 1.0
TYPES_CSV = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dbase", "types.csv")


def type_categories(path):
    """type designator -> category name of the project's type list (tools/dbase/types.csv)."""
    categories = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) >= 2 and not line.startswith("#") and fields[0] != "type":
                categories[fields[0]] = fields[1]
    return categories


def angle_between(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def sampled(poses, every=SAMPLE_S):
    """The poses at least the given seconds apart (the first of each stretch)."""
    out = []
    for p in poses:
        if not out or p[0] - out[-1][0] >= every:
            out.append(p)
    return out


class PoseGround:
    """Whether a pose is on the ground: as the simulator says in the journal, else within a foot of
    the stand-in's ground (the airports of the data base, sea level away from them)."""

    def __init__(self, airports):
        self.airports = airports or []

    def __call__(self, pose):
        if pose[5] is not None:
            return bool(pose[5])
        return pose[3] - ground_elevation_ft(self.airports, pose[1], pose[2]) <= 1.0


def airborne_runs(poses, on_ground):
    """The stretches of consecutive poses in the air."""
    runs, run = [], []
    for p in poses:
        if on_ground(p):
            if run:
                runs.append(run)
            run = []
        else:
            run.append(p)
    if run:
        runs.append(run)
    return runs


def reports_reverse(reports, first, last):
    """Whether the airborne reports within the margin around [first, last] (their times) turn by
    more than a reversal: two of their tracks that far apart."""
    tracks = [r.track for r in reports if first - REPORTS_TURN_MARGIN_S <= r.t <= last + REPORTS_TURN_MARGIN_S
              and not r.ground and r.track is not None]
    return any(angle_between(a, b) > REVERSAL_DEG for k, a in enumerate(tracks) for b in tracks[k + 1:])


def reversal(reports, poses, on_ground, delay):
    """The first turn of the aircraft in the air by more than 150 degrees within 15 s, of its
    heading or of its motion, where its reports show none: (seconds of the run's clock, what turned,
    from, to, seconds it took), or None."""
    for run in airborne_runs(sampled(poses), on_ground):
        legs = []  # (t, bearing of the motion from the pose before)
        for a, b in zip(run, run[1:]):
            if distance_m(a[1:3], b[1:3]) >= MOTION_MIN_M:
                legs.append((b[0], bearing_deg(a[1:3], b[1:3])))
        for what, series in (("heading", [(p[0], p[4]) for p in run]), ("track", legs)):
            for i, (ti, ai) in enumerate(series):
                for tj, aj in series[i + 1:]:
                    if tj - ti > REVERSAL_S:
                        break
                    if angle_between(ai, aj) > REVERSAL_DEG and not reports_reverse(reports, ti - delay, tj - delay):
                        return ti, what, ai, aj, tj - ti
    return None


def bracket(reports, first, last):
    """The last report at or before first and the first at or after last (None where none), of
    reports in time order."""
    times = [r.t for r in reports]
    before = bisect.bisect_right(times, first) - 1
    after = bisect.bisect_left(times, last)
    return (reports[before] if before >= 0 else None), (reports[after] if after < len(reports) else None)


def slow_airliner(reports, poses, on_ground, delay):
    """The slowest an airliner flew in the air over 10 s while its reports around that time moved
    faster than an airliner flies at least: (seconds of the run's clock, knots flown, knots its
    reports moved), or None."""
    worst = None
    for run in airborne_runs(sampled(poses), on_ground):
        j = 0
        for i, a in enumerate(run):
            j = max(j, i)
            while j < len(run) and run[j][0] - a[0] < SLOW_OVER_S:
                j += 1
            if j == len(run):
                break
            b = run[j]
            if b[0] - a[0] > SLOW_OVER_S + 2 * SAMPLE_S:
                continue  # the journal skipped frames: not a measure
            flown = distance_m(a[1:3], b[1:3]) / (b[0] - a[0]) / KT_TO_MPS
            if flown >= SLOWEST_AIRLINER_KT:
                continue
            r0, r1 = bracket(reports, a[0] - delay, b[0] - delay)
            if r0 is None or r1 is None or r0.ground or r1.ground or r1.t <= r0.t:
                continue
            moved = distance_m((r0.lat, r0.lon), (r1.lat, r1.lon)) / (r1.t - r0.t) / KT_TO_MPS
            if moved > SLOWEST_AIRLINER_KT and (worst is None or flown < worst[1]):
                worst = (a[0], flown, moved)
    return worst


def height_off_neighbours(a, k, b):
    """How far (ft) the report k lies above the line between its airborne neighbours a and b; None
    where they are not all in the air or lie too far apart in time to say."""
    if a.ground or k.ground or b.ground or b.t - a.t > NEIGHBOURS_WITHIN_S or b.t <= a.t:
        return None
    return k.alt - (a.alt + (b.alt - a.alt) * (k.t - a.t) / (b.t - a.t))


def contradicted_height(reports, poses, on_ground, delay):
    """The farthest the aircraft flew from the line between two airborne reports whose report
    between them lies more than 1,000 ft off it, when that is more than 1,000 ft: (seconds of the
    run's clock, feet off that line, feet the report lay off it), or None. Of reports off the line
    one after another, the one farthest off is the one its neighbours contradict (beside a single
    wrong height, its neighbours lie off the line through it)."""
    offs = [None] + [height_off_neighbours(a, k, b) for a, k, b in zip(reports, reports[1:], reports[2:])] + [None]
    worst = None
    for j in range(1, len(reports) - 1):
        report_off = offs[j]
        if report_off is None or abs(report_off) <= CONTRADICTED_FT:
            continue
        if any(offs[i] is not None and abs(offs[i]) > abs(report_off) for i in (j - 1, j + 1)):
            continue
        a, b = reports[j - 1], reports[j + 1]

        def line(t):
            return a.alt + (b.alt - a.alt) * (t - a.t) / (b.t - a.t)
        for p in poses:
            shown = p[0] - delay
            if a.t <= shown <= b.t and not on_ground(p):
                off = abs(p[3] - line(shown))
                if off > CONTRADICTED_FT and (worst is None or off > worst[1]):
                    worst = (p[0], off, report_off)
    return worst


def at_runway(report, airports):
    return (airports is not None and
            report.alt - ground_elevation_ft(airports, report.lat, report.lon) <= AT_RUNWAY_FT and
            any(distance_m((report.lat, report.lon), (lat, lon)) <= AIRPORT_GROUND_M
                for lat, lon, _ in airports if abs(lat - report.lat) <= 0.06))


def unreported_landing(reports, poses, on_ground, delay, airports):
    """The first stretch the aircraft stood or rolled on the ground while its reports before and
    after it are in the air and not low at an airport: (seconds of the run's clock, seconds on the
    ground, feet of the report before it), or None."""
    ground_run = []
    for p in sampled(poses) + [None]:
        if p is not None and on_ground(p):
            ground_run.append(p)
            continue
        if ground_run:
            r0, r1 = bracket(reports, ground_run[0][0] - delay, ground_run[-1][0] - delay)
            if (r0 is not None and r1 is not None and not r0.ground and not r1.ground
                    and not at_runway(r0, airports) and not at_runway(r1, airports)):
                return ground_run[0][0], ground_run[-1][0] - ground_run[0][0], r0.alt
        ground_run = []
    return None


def fastest_on_ground(poses, on_ground):
    """The fastest the aircraft moved over a second on the ground, when faster than 180 kt:
    (seconds of the run's clock, knots), or None."""
    worst = None
    j = 0
    for i, a in enumerate(poses):
        j = max(j, i)
        if not on_ground(a):
            continue
        while j < len(poses) and poses[j][0] - a[0] < GROUND_SPEED_OVER_S and on_ground(poses[j]):
            j += 1
        if j == len(poses) or not on_ground(poses[j]):
            continue
        b = poses[j]
        speed = distance_m(a[1:3], b[1:3]) / (b[0] - a[0]) / KT_TO_MPS
        if speed > FASTEST_ON_GROUND_KT and (worst is None or speed > worst[1]):
            worst = (a[0], speed)
    return worst


def pilot(args):
    options = Options(args)
    types_path = TYPES_CSV
    rest = []
    k = 0
    while k < len(options.rest):
        if options.rest[k] == "--types" and k + 1 < len(options.rest):
            types_path = options.rest[k + 1]
            k += 2
        else:
            rest.append(options.rest[k])
            k += 1
    journal, reports_path, log = rest[:3]
    categories = type_categories(types_path)
    delay, where = options.delay, options.range_text()
    flights_taken = flight_reports(reports_path, options)
    stale = stale_reports(log)
    for fid, reports in flights_taken.items():
        reports[:] = [r for r in reports if (fid, float(round(r.t))) not in stale]
    run = Run(journal, flights_taken, delay, replay_start(reports_path))
    s = flight_summary(run, log, delay)
    once = sum(1 for objs in s["created"].values() if len(objs) == 1)
    print(f"flights reported {where}: {len(s['reported'])}; created: {len(s['created'])}, once {once}, "
          f"more than once {len(s['created']) - once}; removed while still reported: {len(s['removed'])}")
    options.log = options.log or log
    offsets = track_offsets(journal, reports_path, delay, options)
    within = sum(1 for row in offsets if row[2] <= options.limit)
    print(f"aircraft within {options.limit:.0f} m of their reported tracks: {within} of {len(offsets)}")

    on_ground = PoseGround(options.airports)
    findings = {name: [] for name in ("reversal", "slow", "height", "landing", "ground")}
    for obj in sorted(run.objects, key=lambda o: run.objects[o]["t"]):
        fid = run.flight.get(obj)
        if fid is None:
            continue
        reports = run.flights[fid]
        poses = sorted(run.poses[obj])
        shown = [p for p in poses if reports[0].t <= p[0] - delay <= reports[-1].t]
        tail = run.objects[obj].get("tail", "")
        types = [r.type for r in reports if r.type]
        type_code = max(set(types), key=types.count) if types else "-"
        name = f"{tail:9} {type_code:4}"
        found = reversal(reports, shown, on_ground, delay)
        if found:
            t, what, a, b, took = found
            findings["reversal"].append(f"{name} at {t - run.start:5.0f} s: its {what} turned from {a:.0f} to "
                                        f"{b:.0f} degrees in {took:.0f} s")
        if categories.get(type_code) in AIRLINER_CATEGORIES:
            found = slow_airliner(moved_on(reports), shown, on_ground, delay)
            if found:
                findings["slow"].append(f"{name} at {found[0] - run.start:5.0f} s: {found[1]:.0f} kt over "
                                        f"{SLOW_OVER_S:.0f} s, its reports {found[2]:.0f} kt")
        found = contradicted_height(reports, shown, on_ground, delay)
        if found:
            findings["height"].append(f"{name} at {found[0] - run.start:5.0f} s: {found[1]:.0f} ft off its reports, "
                                      f"through one {found[2]:+.0f} ft off its neighbours")
        found = unreported_landing(reports, shown, on_ground, delay, options.airports)
        if found:
            findings["landing"].append(f"{name} at {found[0] - run.start:5.0f} s: {found[1]:.0f} s on the ground, "
                                       f"its report before at {found[2]:.0f} ft")
        found = fastest_on_ground([p for p in poses if p[0] - delay <= reports[-1].t], on_ground)
        if found:
            findings["ground"].append(f"{name} at {found[0] - run.start:5.0f} s: {found[1]:.0f} kt")
    titles = {
        "reversal": "reversals in the air where the reports do not reverse",
        "slow": f"Large and Heavy aircraft in the air under {SLOWEST_AIRLINER_KT:.0f} kt over {SLOW_OVER_S:.0f} s "
                "while their reports move faster",
        "height": f"aircraft more than {CONTRADICTED_FT:.0f} ft from their reports through one report its "
                  "neighbours contradict",
        "landing": "landings where the reports show none" + ("" if options.airports else " (needs --airports)"),
        "ground": f"ground speed on the ground above {FASTEST_ON_GROUND_KT:.0f} kt",
    }
    for key, title in titles.items():
        print(f"{title}: {len(findings[key])}")
        for line in findings[key]:
            print(f"  {line}")
    return 0


def main():
    commands = {"scenario": (scenario, 2), "removals": (removals, 1), "flights": (flights, 3), "tracks": (tracks, 2),
                "pilot": (pilot, 3)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) - 2 < commands[sys.argv[1]][1]:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[sys.argv[1]][0](sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
