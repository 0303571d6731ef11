// Flights whose reports fly, played as datagrams through the traffic reader into the traffic
// manager and its motion, and what a pilot beside them sees: an aircraft is never put on the
// ground, landed or created there while its reports are in the air, whatever their speed fields
// say; what stands on the ground stays there; a take-off is run at its category's speeds.
#include "airports/airports_db.h"
#include "foundation/geometry.h"
#include "foundation/parameters/lateral_range.h"
#include "links/udp_receiver.h"
#include "rtpeer.h" // writes the scripted lines in the feed's format
#include "traffic/flights/motion.h"
#include "traffic/run/link_handlers.h"
#include "traffic/state/traffic_state.h"
#include "../flown_flights.h"
#include "../traffic_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

// Hawthorne, where the user stands: the field under every flight below.
const Airport hawthorne{"KHHR", "HHR", 33.9228, -118.3352, 66};
constexpr std::uint32_t flightId = 10696221;
constexpr double firstStamp = 1717416000.0; // the harness's PC clock

using Type = qtest::AircraftType;
const Type c172{"C172", categoryLight, 0.0030};
const Type c140{"C140", categoryLight, 0.0028};
const Type c56x{"C56X", categoryBuzjets, 0.0043};
const Type a320{"A320", categoryLarge, 0.0092};
const Type b744{"B744", categoryHeavy, 0.0172};
const Type r44{"R44", categoryRotorcraft, 0.0029};

// One report as the feed sends it: seconds into the flight, where, its altitude (ft, above sea
// level), vertical speed, track, speed field and the feed's air flag.
struct Sent {
    double t;
    LatLon at;
    double alt, vs, track, speed;
    bool airborne = true;
};

// What a pilot beside the aircraft saw of it in one pass.
struct Seen {
    double feedTime; // the feed time the pose stands for: the feed plays 30 s behind
    LatLon at;
    double alt;
    bool onGround;
};

struct Played {
    std::vector<Seen> seen;
    int creations = 0;
    std::vector<double> removedShowing; // the feed time each removal showed
};

// Plays the reports through the traffic reader, a datagram at its own time, the user standing at
// Hawthorne, until `after` seconds past the last one.
Played play(const Type& type, const std::vector<Sent>& reports, double after = 30.0)
{
    TrafficHarness h;
    TrafficHarness::addType(type.code, type.category, type.radiusNm);
    TrafficHarness::addLivery("", type.code, std::string("Generic ") + type.code);
    TrafficHarness::setParkAirport(hawthorne.code, hawthorne.latitude, hawthorne.longitude, hawthorne.altitude, {});
    h.setUser(hawthorne.latitude, hawthorne.longitude, true);
    h.groundElevation = hawthorne.altitude;
    TrafficReader reader;
    reader.userLat = hawthorne.latitude;
    reader.userLon = hawthorne.longitude;
    reader.parkAirportSet = true;
    reader.parkLat = hawthorne.latitude;
    reader.parkLon = hawthorne.longitude;
    reader.parkAltitudeKnown = true;
    reader.parkAltitude = hawthorne.altitude;
    std::string datagram;
    Played out;
    const int total = static_cast<int>((reports.back().t + after + 30.0) * 100);
    std::size_t next = 0;
    for (int pass = 0; pass <= total; ++pass) {
        for (; next < reports.size() && reports[next].t * 100 <= pass; ++next) {
            const Sent& s = reports[next];
            const std::optional<std::string> line = rtpeer::convertAitfcLine(fmt::format(
                "AITFC,{},{:.6f},{:.6f},{:.0f},{:.0f},{},{:.0f},{:.0f},N172QM,{},N172QM,,,{:.0f}", flightId, s.at.lat,
                s.at.lon, s.alt, s.vs, s.airborne ? 1 : 0, s.track, s.speed, type.code, firstStamp + s.t));
            EXPECT_TRUE(line);
            if (!line) continue;
            datagram = *line;
            reader.data = datagram;
            reader.onPacket();
        }
        h.pass();
        const auto a = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [](const LiveAircraft& l) { return l.flightId == flightId; });
        for (const PositionUpdate& p : h.poses.back())
            if (a != liveAircraft.end() && p.objectId == a->objectid)
                out.seen.push_back(
                    {(pass - 3000) / 100.0, LatLon{p.latitude, p.longitude}, p.altitude, a->onGround != 0});
    }
    out.creations = static_cast<int>(h.creations.size());
    for (const qtest::Removal& r : h.removals) out.removedShowing.push_back((r.tick - 3000.0) / 100.0);
    return out;
}

// A flight's reports every `every` s for `seconds`: from `start` on `track` (deg) at `kt`, turning
// at `turnDegPerS`, its height above Hawthorne going from `fromFt` to `toFt`; the speed field
// is the true speed for the first `trueFor` s, then `field(k)` for the k-th report.
struct Script {
    LatLon start;
    double track, kt, turnDegPerS = 0;
    double fromFt, toFt, seconds = 120, every = 4;
    double trueFor = 16;
    std::function<double(int)> field;
};

std::vector<Sent> flown(const Script& s)
{
    std::vector<Sent> out;
    LatLon at = s.start;
    double track = s.track;
    const double vs = (s.toFt - s.fromFt) / s.seconds * 60.0;
    for (int k = 0; k * s.every <= s.seconds; ++k) {
        const double t = k * s.every;
        const double height = s.fromFt + (s.toFt - s.fromFt) * t / s.seconds;
        out.push_back({t, at, hawthorne.altitude + height, vs, track, t < s.trueFor ? s.kt : s.field(k)});
        at = destinationPoint(at, track * degToRad, s.kt * s.every / 3600.0 * feetPerNm);
        track = std::fmod(track + s.turnDegPerS * s.every + 360.0, 360.0);
    }
    return out;
}

// The speed field of 0 to 3 kt that a stale source sends, the same value again and again or
// jittering.
double staleKt(int k) { return static_cast<double>(k % 4); }

// Where the reports put the aircraft's height (ft) at a feed time, between the two around it.
double reportedAlt(const std::vector<Sent>& reports, double t)
{
    const auto after = std::find_if(reports.begin(), reports.end(), [t](const Sent& s) { return s.t >= t; });
    if (after == reports.begin()) return after->alt;
    if (after == reports.end()) return reports.back().alt;
    const Sent& before = *(after - 1);
    return before.alt + (after->alt - before.alt) * (t - before.t) / (after->t - before.t);
}

class ReportsInTheAir : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAirports({hawthorne});
        setRangeNm(40);
        // The parser asks the traffic manager for the elevations and the types.
        registerLinkHandlers();
    }
    void TearDown() override { forgetAirports(); }
};

} // namespace

// Light aircraft, business jets and airliners climbing out, descending and flying a circuit
// 300 to 3,000 ft above the field while their speed fields read 0 to 35 kt and their positions
// move at their true speed: the reader puts what is slow and no higher than a standing
// aircraft's altitude strays on the ground; the flight in the air, whose positions fly, stays in
// the air with its reports.
TEST_F(ReportsInTheAir, SlowSpeedFieldsLandNoFlightWhosePositionsFly)
{
    const LatLon westOfTheField =
        destinationPoint(LatLon{hawthorne.latitude, hawthorne.longitude}, 270 * degToRad, 0.5 * feetPerNm);
    const LatLon northOfTheField =
        destinationPoint(LatLon{hawthorne.latitude, hawthorne.longitude}, 0.0, 1.5 * feetPerNm);
    const auto fixed = [](double kt) { return [kt](int) { return kt; }; };
    struct Row {
        const char* what;
        Type type;
        Script script;
    };
    const Row rows[]{
        // The climb-out of Hawthorne landed in town and rolled 1.3 km at 90 kt.
        {"C172 climbing out, 0-3 kt", c172, {westOfTheField, 250, 80, 0, 300, 1300, 120, 4, 16, staleKt}},
        {"C172 climbing out, 10 kt", c172, {westOfTheField, 250, 80, 0, 500, 1500, 120, 4, 16, fixed(10)}},
        {"C172 climbing out to 3,000 ft, 20 kt", c172, {westOfTheField, 250, 80, 0, 600, 3000, 120, 4, 16, fixed(20)}},
        {"C172 in its circuit at 1,000 ft, 0-3 kt",
         c172,
         {northOfTheField, 90, 85, 1.5, 1000, 1000, 150, 5, 20, staleKt}},
        {"C172 descending, 20 kt", c172, {northOfTheField, 180, 90, 0, 1500, 500, 100, 4, 16, fixed(20)}},
        {"C172 descending, 35 kt", c172, {northOfTheField, 180, 90, 0, 1500, 500, 100, 4, 16, fixed(35)}},
        {"C56X climbing out, 0-3 kt", c56x, {westOfTheField, 250, 170, 0, 400, 3000, 90, 3, 12, staleKt}},
        {"C56X in a circuit at 1,500 ft, 10 kt", c56x, {northOfTheField, 90, 160, 2, 1500, 1500, 90, 3, 12, fixed(10)}},
        {"C56X descending, 35 kt", c56x, {northOfTheField, 180, 170, 0, 2500, 600, 90, 3, 12, fixed(35)}},
        {"A320 climbing out, 0-3 kt", a320, {westOfTheField, 250, 180, 0, 400, 3000, 90, 3, 12, staleKt}},
        {"A320 descending, 20 kt", a320, {northOfTheField, 180, 180, 0, 3000, 600, 90, 3, 12, fixed(20)}},
        {"A320 in a circuit at 1,500 ft, 35 kt",
         a320,
         {northOfTheField, 90, 190, 1.5, 1500, 1500, 90, 3, 12, fixed(35)}},
        // What stays in the air by the reader alone: slow helicopters, and higher up than a
        // standing aircraft's altitude strays.
        {"R44 orbiting at 800 ft at 10 kt", r44, {northOfTheField, 0, 10, 4, 800, 800, 120, 4, 0, fixed(10)}},
        {"C172 at 2,000 ft, 0-3 kt", c172, {westOfTheField, 250, 80, 0, 2000, 2100, 100, 4, 16, staleKt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<Sent> reports = flown(row.script);
        const Played played = play(row.type, reports);
        EXPECT_EQ(played.creations, 1);
        for (double t : played.removedShowing) EXPECT_GT(t, reports.back().t);
        int inTheAir = 0, onTheGround = 0, farOff = 0;
        for (const Seen& s : played.seen) {
            if (s.feedTime < reports.front().t || s.feedTime > reports.back().t) continue;
            ++inTheAir;
            if (s.onGround || s.alt - hawthorne.altitude < 100.0) ++onTheGround;
            if (std::fabs(s.alt - reportedAlt(reports, s.feedTime)) > 1000.0) ++farOff;
        }
        EXPECT_GT(inTheAir, 0);
        EXPECT_EQ(onTheGround, 0) << "poses on the ground while the reports fly";
        EXPECT_EQ(farOff, 0) << "poses more than 1,000 ft from the reports' height";
    }
}

// What the slow rule is for: an aeroplane standing on its ramp whose altitude reads 823 ft above
// it, at 0 to 10 kt, stays on the ground, also where the feed scatters its positions, and one that
// lands with its altitude reading so high stands on the ground once its reports stand.
TEST_F(ReportsInTheAir, AnAeroplaneStandingWithAStrayAltitudeStaysOnTheGround)
{
    const LatLon ramp{hawthorne.latitude + 0.004, hawthorne.longitude};
    const double stray = hawthorne.altitude + 823;
    std::vector<Sent> standing, scattered, landing;
    for (int k = 0; k <= 20; ++k) {
        // A few metres about its place, as the feed rounds its positions; 150 m as a
        // multilaterated position of an aircraft on the ground may jump.
        const double kt = static_cast<double>(k * 3 % 11);
        standing.push_back(
            {k * 6.0, destinationPoint(ramp, (k * 77 % 360) * degToRad, (k % 3) * 4.0), stray, 0, 90, kt});
        scattered.push_back({k * 3.0, destinationPoint(ramp, 90 * degToRad, (k % 2) * 500.0), stray, 0, 90, kt});
    }
    // Its final at 65 kt reading 823 ft too high, its roll, then standing.
    const LatLon threshold = destinationPoint(ramp, 90 * degToRad, 1500.0);
    for (int k = 0; k <= 5; ++k)
        landing.push_back({k * 5.0, destinationPoint(threshold, 90 * degToRad, (5 - k) * 5 * 65 * 1.69),
                           stray + (5 - k) * 50.0, -600, 270, 65});
    const double rollKt[]{40, 25, 15, 8, 4, 0, 0, 0, 0, 0, 0, 0};
    LatLon at = threshold;
    for (int k = 0; k < 12; ++k) {
        at = destinationPoint(at, 270 * degToRad, rollKt[k] * 1.69 * 4);
        landing.push_back({29.0 + k * 4, at, stray, 0, 270, rollKt[k]});
    }
    struct Row {
        const char* what;
        std::vector<Sent> reports;
        double standsFrom; // feed time (s) from which the reports stand
    };
    const Row rows[]{{"standing, its positions a few metres apart", standing, 0},
                     {"standing, its positions 150 m apart 3 s apart", scattered, 0},
                     {"landing, then standing", landing, 45}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Played played = play(c140, row.reports);
        EXPECT_EQ(played.creations, 1);
        int seen = 0, inTheAir = 0;
        for (const Seen& s : played.seen) {
            if (s.feedTime < row.standsFrom + 10 || s.feedTime > row.reports.back().t) continue;
            ++seen;
            if (!s.onGround || s.alt - hawthorne.altitude > 50.0) ++inTheAir;
        }
        EXPECT_GT(seen, 0);
        EXPECT_EQ(inTheAir, 0) << "poses in the air while the reports stand";
    }
}

namespace {

// The reports of a script written out: from `start` on `track` at the speed of each report,
// each at its own height above Hawthorne (0: on the ground, as the feed says so).
struct Step {
    double t, heightFt, kt;
};

std::vector<Sent> along(LatLon start, double track, const std::vector<Step>& steps)
{
    std::vector<Sent> out;
    LatLon at = start;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        if (k > 0) {
            const Step& before = steps[k - 1];
            at = destinationPoint(at, track * degToRad, (before.kt + s.kt) / 2 * (s.t - before.t) / 3600.0 * feetPerNm);
        }
        const double vs = k + 1 < steps.size() && steps[k + 1].heightFt > 0 && s.heightFt > 0
                              ? (steps[k + 1].heightFt - s.heightFt) / (steps[k + 1].t - s.t) * 60.0
                              : 0.0;
        out.push_back(
            {s.t, at, s.heightFt > 0 ? hawthorne.altitude + s.heightFt : 0.0, vs, track, s.kt, s.heightFt > 0});
    }
    return out;
}

// The fastest ground speed (kt) over any second of what was seen between two feed times, on the
// ground only or all of it.
double fastestKt(const std::vector<Seen>& seen, double from, double to, bool groundOnly)
{
    double fastest = 0;
    for (std::size_t k = 100; k < seen.size(); ++k) {
        const Seen& a = seen[k - 100];
        const Seen& b = seen[k];
        if (a.feedTime < from || b.feedTime > to || (groundOnly && !(a.onGround && b.onGround))) continue;
        fastest = std::max(fastest, distanceNm(a.at, b.at) * 3600.0 / (b.feedTime - a.feedTime));
    }
    return fastest;
}

} // namespace

// A flight that takes off or lands while it waits to be created is created once its stream is all
// in the air or all on the ground; a report on the ground that the aircraft cannot have come down
// to from its report in the air before it is the feed's mistake, and creates nothing on the ground.
TEST_F(ReportsInTheAir, ABufferedStreamIsCreatedOnTheGroundOnlyWhereItCameDown)
{
    // A runway's end half a kilometre from the user aircraft, which would hold a creation beside it.
    const LatLon runway = destinationPoint(LatLon{hawthorne.latitude, hawthorne.longitude}, 250 * degToRad,
                                           metresToNm(600.0) * feetPerNm);
    const LatLon finalFix = destinationPoint(runway, 70 * degToRad, 1.0 * feetPerNm);
    std::vector<Step> endsOnTheGround{{0, 334, 80}, {4, 394, 80}, {8, 459, 80}, {10, 0, 60}, {13, 0, 75}};
    for (double t = 50; t <= 110; t += 4) endsOnTheGround.push_back({t, 700 + (t - 50) * 8, 80});
    std::vector<Step> oneAmongThem;
    for (double t = 0; t <= 80; t += 4) oneAmongThem.push_back({t, t == 24 ? 0.0 : 1000.0, 90});
    std::vector<Step> takeOff{{0, 0, 10}, {4, 0, 30}, {8, 0, 50}, {12, 0, 70}};
    for (double t = 16; t <= 80; t += 4) takeOff.push_back({t, (t - 12) * 20, 75});
    const std::vector<Step> landing{{0, 500, 75}, {5, 400, 72}, {10, 300, 70}, {15, 180, 68}, {20, 80, 66},
                                    {25, 0, 60},  {29, 0, 45},  {33, 0, 30},   {37, 0, 20},   {41, 0, 12},
                                    {47, 0, 8},   {53, 0, 5},   {60, 0, 0}};
    struct Row {
        const char* what;
        std::vector<Sent> reports;
        bool lonelyGroundIsWrong; // its reports on the ground among those in the air are the feed's mistake
        double landedAt;          // feed time (s) from which its reports stay on the ground
    };
    const Row rows[]{
        {"its stream ends on the ground 2 s after its 525-ft report, and flies on after a gap",
         along(runway, 250, endsOnTheGround), true, 1e9},
        {"one report on the ground among those at 1,000 ft", along(runway, 250, oneAmongThem), true, 1e9},
        {"a take-off: on the ground, then in the air", along(runway, 250, takeOff), false, 1e9},
        {"a landing: down to 80 ft, its roll and its taxi", along(finalFix, 250, landing), false, 25},
    };
    const double takeOffKt = categoryTakeOffSpeed(categoryLight);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Played played = play(c172, row.reports);
        EXPECT_EQ(played.creations, 1);
        for (double t : played.removedShowing) EXPECT_GT(t, row.reports.back().t);
        ASSERT_FALSE(played.seen.empty());
        // Where the aircraft truly was: its reports, without those the feed got wrong.
        std::vector<Sent> truth = row.reports;
        if (row.lonelyGroundIsWrong) std::erase_if(truth, [](const Sent& s) { return !s.airborne; });
        int groundUnderAir = 0, airOverGround = 0;
        for (const Seen& s : played.seen) {
            if (s.feedTime > row.reports.back().t) break;
            const double reported = reportedAlt(truth, s.feedTime);
            const bool reportsFly = reported > 0.0 && reported - hawthorne.altitude > 100.0;
            if (reportsFly && s.onGround) ++groundUnderAir;
            if (s.feedTime > row.landedAt + 10 && !s.onGround) ++airOverGround;
        }
        EXPECT_EQ(groundUnderAir, 0) << "poses on the ground while the reports fly";
        EXPECT_EQ(airOverGround, 0) << "poses in the air while the reports taxi";
        EXPECT_LE(fastestKt(played.seen, 0, row.reports.back().t + 30, true), takeOffKt + 20.0);
    }
}

// An aircraft whose reports end on its take-off roll is reckoned on as a departure: it speeds up,
// lifts off and climbs away at its own category's speeds, neither a light aeroplane at an
// airliner's nor an airliner at a light aeroplane's.
TEST_F(ReportsInTheAir, ADepartureIsReckonedAtItsCategorysTakeOffSpeed)
{
    // A runway's end half a kilometre from the user aircraft, which would hold a creation beside it.
    const LatLon runway = destinationPoint(LatLon{hawthorne.latitude, hawthorne.longitude}, 250 * degToRad,
                                           metresToNm(600.0) * feetPerNm);
    for (const Type& type : {c172, c56x, a320, b744}) {
        SCOPED_TRACE(type.code);
        const std::vector<Sent> roll = along(runway, 250, {{0, 0, 5}, {4, 0, 15}, {8, 0, 30}, {12, 0, 50}});
        const Played played = play(type, roll, 60);
        EXPECT_EQ(played.creations, 1);
        const double takeOffKt = categoryTakeOffSpeed(type.category);
        const double end = roll.back().t + 60;
        const double fastest = fastestKt(played.seen, roll.back().t, end, false);
        EXPECT_LE(fastestKt(played.seen, roll.back().t, end, true), takeOffKt + 20.0) << "rolling on the ground";
        EXPECT_GE(fastest, takeOffKt) << "its reckoning never reached the speed it lifts off at";
        EXPECT_LE(fastest, 1.35 * takeOffKt) << "its reckoning flew faster than its category climbs away";
        EXPECT_TRUE(std::any_of(played.seen.begin(), played.seen.end(), [&](const Seen& s) {
            return s.feedTime > roll.back().t && !s.onGround && s.alt > hawthorne.altitude + 50;
        })) << "it never took off";
    }
}
