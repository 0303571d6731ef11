#include "flown_flights.h"

#include "foundation/geometry.h"
#include "links/feed_fields.h"
#include "traffic/state/traffic_state.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace qtr;

namespace qtest {

const std::string klaxCapture = QM_SOURCE_DIR "/../shared/realdata/realtraffic/aitfc_KLAX_20210125_Test.csv";
const std::string edkbCapture = QM_SOURCE_DIR "/../shared/realdata/realtraffic/aitfc_edkb_10s.csv";
const std::string klaxWhole = QM_SOURCE_DIR "/../shared/realdata/realtraffic/whole/aitfc_KLAX_20200617_2152.csv";
const std::string kptkWhole = QM_SOURCE_DIR "/../shared/realdata/realtraffic/whole/aitfc_KPTK_20201128.csv";
std::vector<CapturedReport> capturedFlight(const std::string& file, const std::string& callsign)
{
    std::vector<CapturedReport> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        using A = AitfcField;
        if (f.size() < aitfcFieldCount || f[A::tag] != "AITFC" || f[A::callsign] != callsign) continue;
        // On the ground the reader keeps no altitude (0 means on the ground).
        const double alt = f[A::airborne] == "1" ? std::stod(f[A::altitude]) : 0.0;
        const double altitude = std::stod(f[A::altitude]);
        const double tas = altitude <= 2000    ? 180
                           : altitude <= 5000  ? 220
                           : altitude <= 10000 ? 250
                           : altitude <= 20000 ? 350
                                               : 430;
        out.push_back({std::stod(f[A::latitude]), std::stod(f[A::longitude]), alt, std::stod(f[A::verticalSpeed]),
                       std::stod(f[A::track]), std::stod(f[A::groundSpeed]), std::stod(f[A::timestamp]), tas});
    }
    return out;
}

// Plays one captured flight through the traffic manager, each report fed at its own time, and
// collects every pose of the aircraft, until `after` seconds past the last report.
std::vector<FlownPose> replay(TrafficHarness& h, const std::vector<CapturedReport>& reports,
                              const std::string& callsign, const std::string& type, double after)
{
    std::vector<FlownPose> flown;
    const double start = reports.front().time;
    const int total = static_cast<int>((reports.back().time - start + after) * 100);
    std::size_t next = 0;
    for (int pass = 0; pass <= total; ++pass) {
        while (next < reports.size() && (reports[next].time - start) * 100 <= pass) {
            const CapturedReport& c = reports[next++];
            auto r =
                TrafficHarness::report(replayedFlightId, callsign, type, c.lat, c.lon, c.alt, c.speed, c.track, c.time);
            r.position.verticalSpeed = c.vs;
            r.position.tas = c.tas;
            h.feed(r);
        }
        h.pass();
        if (h.creations.empty()) continue;
        const auto a = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [](const LiveAircraft& l) { return l.flightId == replayedFlightId; });
        for (const PositionUpdate& p : h.poses.back())
            if (p.objectId == h.creations[0].objectId && a != liveAircraft.end() && !a->stream.empty())
                flown.push_back({start + (pass - 3000) / 100.0, LatLon{p.latitude, p.longitude}, p.altitude, p.heading,
                                 a->stream.front().alt, a->onGround != 0});
    }
    return flown;
}

// The fastest ground speed (kt) over any second of the flown poses (one a pass, 100 a second).
double fastestOneSecondKt(const std::vector<FlownPose>& flown)
{
    double fastestKt = 0;
    for (std::size_t k = 100; k < flown.size(); ++k) {
        const double seconds = flown[k].feedTime - flown[k - 100].feedTime;
        fastestKt = std::max(fastestKt, distanceNm(flown[k - 100].at, flown[k].at) * 3600 / seconds);
    }
    return fastestKt;
}

// Where an aircraft flying east from a point at a steady speed is after some seconds.
LatLon eastAfter(LatLon start, double kt, double seconds)
{
    return destinationPoint(start, 90 * degToRad, kt * seconds / 3600 * feetPerNm);
}

// Metres from a point to the nearest leg of the reported track.
double metresFromTrack(const std::vector<CapturedReport>& track, LatLon p)
{
    double best = 1e9;
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
        const LatLon a{track[k].lat, track[k].lon}, b{track[k + 1].lat, track[k + 1].lon};
        // Local flat metres around a: short legs of a few hundred metres.
        const double east = std::cos(a.lat * degToRad) * 60.0 * 1852.0, north = 60.0 * 1852.0;
        const double bx = lonDifferenceDeg(a.lon, b.lon) * east, by = (b.lat - a.lat) * north;
        const double px = lonDifferenceDeg(a.lon, p.lon) * east, py = (p.lat - a.lat) * north;
        const double len2 = bx * bx + by * by;
        const double t = len2 > 0 ? std::clamp((px * bx + py * by) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(px - t * bx, py - t * by));
    }
    return best;
}

// Where the reports put the aircraft at a feed time, between the two around it (the first or the
// last report outside them), and its altitude there.
std::pair<LatLon, double> reportedAt(const std::vector<CapturedReport>& reports, double feedTime)
{
    const auto after = std::find_if(reports.begin(), reports.end(),
                                    [feedTime](const CapturedReport& r) { return r.time >= feedTime; });
    if (after == reports.begin()) return {LatLon{after->lat, after->lon}, after->alt};
    if (after == reports.end()) return {LatLon{reports.back().lat, reports.back().lon}, reports.back().alt};
    const CapturedReport& b = *(after - 1);
    const double f = (feedTime - b.time) / (after->time - b.time);
    return {LatLon{b.lat + f * (after->lat - b.lat), b.lon + f * lonDifferenceDeg(b.lon, after->lon)},
            b.alt + f * (after->alt - b.alt)};
}

// The slowest ground speed (kt) over any 10 s of the flown poses between two feed times.
double slowestTenSecondsKt(const std::vector<FlownPose>& flown, double from, double to)
{
    double slowest = 1e9;
    for (std::size_t k = 1000; k < flown.size(); ++k)
        if (flown[k - 1000].feedTime >= from && flown[k].feedTime <= to)
            slowest = std::min(slowest, distanceNm(flown[k - 1000].at, flown[k].at) * 360);
    return slowest;
}

} // namespace qtest
