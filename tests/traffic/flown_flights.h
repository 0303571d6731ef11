#pragma once
// Single flights played through the traffic manager against the harness's simulator, report by
// report at their own times, and what a pilot beside them would see of the poses flown: where the
// reports put the aircraft, its speed over the ground, how far it is from its reported track.
// Shared by the tests that fly real captures and scripted feeds through the intake and the motion.
#include "foundation/geometry.h"
#include "traffic_harness.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// A type as the tests install it: its code, category and radius.
struct AircraftType {
    const char* code;
    std::uint32_t category;
    double radiusNm;
};

// The reports of one flight in a real capture of the feed's older line format (AitfcField).
struct CapturedReport {
    double lat, lon, alt, vs, track, speed, time;
    double tas; // kt: the line gives none, so the reader's default for the altitude
};
extern const std::string klaxCapture;
extern const std::string edkbCapture;
extern const std::string klaxWhole;
extern const std::string kptkWhole;
std::vector<CapturedReport> capturedFlight(const std::string& file, const std::string& callsign);

// A pose the simulator got, with the feed time it stands for (the feed plays 30 s behind).
struct FlownPose {
    double feedTime;
    qtr::LatLon at;
    double alt, heading;
    double nextAlt; // of the report it is flying to
    bool onGround = false;
};

// The flight id the played flight reports under.
inline constexpr std::uint32_t replayedFlightId = 10696221;

// Plays one captured flight through the traffic manager, each report fed at its own time, and
// collects every pose of the aircraft, until `after` seconds past the last report.
std::vector<FlownPose> replay(TrafficHarness& h, const std::vector<CapturedReport>& reports,
                              const std::string& callsign, const std::string& type, double after);

// The fastest ground speed (kt) over any second of the flown poses (one a pass, 100 a second).
double fastestOneSecondKt(const std::vector<FlownPose>& flown);

// Where an aircraft flying east from a point at a steady speed is after some seconds.
qtr::LatLon eastAfter(qtr::LatLon start, double kt, double seconds);

// Metres from a point to the nearest leg of the reported track.
double metresFromTrack(const std::vector<CapturedReport>& track, qtr::LatLon p);

// Where the reports put the aircraft at a feed time, between the two around it (the first or the
// last report outside them), and its altitude there.
std::pair<qtr::LatLon, double> reportedAt(const std::vector<CapturedReport>& reports, double feedTime);

// The slowest ground speed (kt) over any 10 s of the flown poses between two feed times.
double slowestTenSecondsKt(const std::vector<FlownPose>& flown, double from, double to);

} // namespace qtest
