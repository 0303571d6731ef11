// The check of each report against its own flight before it moves anything: the feed's frozen
// last position sent again, one corrupt altitude, a second flight under a live id or a placeholder
// callsign, and the limits of the rules that drop older positions and keep a holding aircraft.
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "traffic/flights/intake.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"
#include "support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

struct Fed {
    double time; // s, the feed's clock
    TrafficReport report;
};

struct Pose {
    double feedTime; // the feed plays 30 s behind the passes
    LatLon at;
    double alt, heading;
};

// Feeds each report at its own time, one pass per 10 ms, and collects the poses the simulator got
// for the first object created, until `after` seconds past the last report.
std::vector<Pose> fly(TrafficHarness& h, const std::vector<Fed>& reports, double after)
{
    std::vector<Pose> flown;
    const double start = reports.front().time;
    const int total = static_cast<int>((reports.back().time - start + after) * 100);
    std::size_t next = 0;
    for (int pass = 0; pass <= total; ++pass) {
        while (next < reports.size() && (reports[next].time - start) * 100 <= pass) h.feed(reports[next++].report);
        h.pass();
        if (h.creations.empty()) continue;
        for (const PositionUpdate& p : h.poses.back())
            if (p.objectId == h.creations[0].objectId)
                flown.push_back(
                    {start + (pass - 3000) / 100.0, LatLon{p.latitude, p.longitude}, p.altitude, p.heading});
    }
    return flown;
}

class Plausibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
        TrafficHarness::addType("A321", categoryLarge, 0.0098);
        TrafficHarness::addType("B737", categoryLarge, 0.0096);
        TrafficHarness::addType("PA32", categoryLight, 0.0044);
        TrafficHarness::addType("H25B", categoryBuzjets, 0.0045);
        TrafficHarness::addType("TBM9", categoryLight, 0.0035);
        TrafficHarness::addType("F16", categoryHighPerf, 0.0027);
        TrafficHarness::addType("C56X", categoryBuzjets, 0.0045);
        TrafficHarness::addType("CL30", categoryBuzjets, 0.0034);
        TrafficHarness::addType("B744", categoryHeavy, 0.0174);
        TrafficHarness::addType("R44", categoryRotorcraft, 0.0027);
        TrafficHarness::addLivery("", "A320", "A320 Generic");
        TrafficHarness::addLivery("", "PA32", "PA32 Generic");
        TrafficHarness::addLivery("", "C56X", "C56X Generic");
        TrafficHarness::addLivery("", "R44", "R44 Generic");
        TrafficHarness::addLivery("SWA", "B737", "Boeing 737 Southwest");
        TrafficHarness::addLivery("AAL", "A321", "Airbus A321 American");
        h.groundElevation = 20;
    }
    TrafficHarness h;
};

// The feed lost an A320 east of the field and sent its last position again under new times, 40 s
// on and every 5 s after (as it did for an A320 short of LaGuardia). Its aircraft, reckoned on
// past that position, took the first repeat behind it as refused and the second as outvoting the
// reckoning: it turned back over the point and again. A repeat of the last report is a repeat
// however much later it comes: the aircraft flies on east until it is removed.
TEST_F(Plausibility, TheFeedsFrozenLastPositionSentAgainTurnsNothingBack)
{
    const LatLon start{40.70, -73.95};
    const auto along = [&start](double nm) { return destinationPoint(start, 90 * degToRad, nm * feetPerNm); };
    std::vector<Fed> reports;
    for (int k = 0; k <= 8; ++k) {
        const LatLon p = along(140.0 * 5 * k / 3600);
        reports.push_back({1000.0 + 5 * k, TrafficHarness::report(10555001, "AAL1", "A320", p.lat, p.lon, 2000, 140, 90,
                                                                  1000.0 + 5 * k)});
    }
    const TrafficReport frozen = reports.back().report;
    for (int k = 0; k < 4; ++k) {
        TrafficReport again = frozen;
        again.reportTime = frozen.reportTime + 40 + 5 * k;
        reports.push_back({again.reportTime, again});
    }
    h.setUser(start.lat, start.lon, true);
    const std::vector<Pose> flown = fly(h, reports, 40);
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_FALSE(flown.empty());
    // From its last report on: the farthest its heading strays from east, and the farthest it gets
    // back west of where it has been.
    double offEast = 0, eastmost = 0, back = 0;
    for (const Pose& p : flown) {
        if (p.feedTime < frozen.reportTime) continue;
        offEast = std::max(offEast, std::fabs(wrapSigned(p.heading - 90 * degToRad)) * radToDeg);
        const double east = distanceNm(start, p.at);
        back = std::max(back, eastmost - east);
        eastmost = std::max(eastmost, east);
    }
    EXPECT_LE(offEast, 30.0);
    EXPECT_LE(back * 1852.0, 2.0);
}

// A PA32 on final at 500 ft got one report at 32,324 ft between two at 500 ft: flown, it climbed
// to 6,632 ft and dived back to the runway. A height change from the last report that the
// category cannot fly, and that the reported vertical speeds do not bear out, is dropped, and
// said once per flight however often it comes.
TEST_F(Plausibility, OneCorruptAltitudeIsNotFlown)
{
    qtest::ScopedCwd cwd(qtest::freshFolder("plausibility-height"));
    gf_startLog();
    LOG.setValue(true);
    const LatLon start{34.20, -119.10};
    std::vector<Fed> reports;
    for (int k = 0; k <= 10; ++k) {
        const LatLon p = destinationPoint(start, 260 * degToRad, 85.0 * 4 * k / 3600 * feetPerNm);
        const double alt = (k == 4 || k == 7) ? 32324 : 560 - 6.0 * k;
        reports.push_back({1000.0 + 4 * k, TrafficHarness::report(10555002, "N9273C", "PA32", p.lat, p.lon, alt, 85,
                                                                  260, 1000.0 + 4 * k)});
    }
    h.setUser(start.lat, start.lon, true);
    const std::vector<Pose> flown = fly(h, reports, 0);
    closeLog();
    LOG.setValue(false);
    ASSERT_EQ(h.creations.size(), 1u);
    double highest = 0;
    for (const Pose& p : flown) highest = std::max(highest, p.alt);
    EXPECT_LE(highest, 560.0 + 300.0);
    const std::string log = qtest::readFile("Log.txt");
    const std::string said = "flight 10555002 (N9273C) refused: a height change from its last report that its "
                             "category cannot fly";
    const auto first = log.find(said);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(said, first + 1), std::string::npos);
}

// The feed sent that corrupt altitude six times in 0.16 s under one time stamp. Each copy counted
// as one more refusal, the third was taken as the reports agreeing among themselves, and the PA32
// climbed to 5,231 ft and dived back to the runway. Copies of one report are one report.
TEST_F(Plausibility, ACorruptAltitudeSentInCopiesCountsOnce)
{
    const LatLon start{34.20, -119.10};
    std::vector<Fed> reports;
    for (int k = 0; k <= 10; ++k) {
        const LatLon p = destinationPoint(start, 260 * degToRad, 85.0 * 10 * k / 3600 * feetPerNm);
        const double t = 1000.0 + 10 * k;
        const TrafficReport r = TrafficHarness::report(10555003, "N9273C", "PA32", p.lat, p.lon,
                                                       k == 4 ? 32324 : 560 - 6.0 * k, 85, 260, t);
        for (int copy = 0; copy < (k == 4 ? 6 : 1); ++copy) reports.push_back({t + 0.032 * copy, r});
    }
    h.setUser(start.lat, start.lon, true);
    const std::vector<Pose> flown = fly(h, reports, 30);
    ASSERT_EQ(h.creations.size(), 1u);
    double highest = 0;
    for (const Pose& p : flown) highest = std::max(highest, p.alt);
    EXPECT_LE(highest, 1000.0);
}

// What a height change needs against what the category flies, with the feed's scatter of 600 ft,
// and the vertical speeds reported the same way, the new report's or the last one's, bearing it
// out. Each category's steepest climb or descent lies between what its real aircraft fly and what
// only another category's do: an airliner's emergency descent of 6,000 ft/min reported without a
// vertical speed is taken, a light aircraft climbing as only a jet climbs is not. Two refused in
// a row agree among themselves against the last report taken: that one was the wrong one, and the
// third is taken.
TEST_F(Plausibility, HeightChangesAgainstTheCategory)
{
    struct Case {
        const char* what;
        const char* type;
        double lastAlt, alt, seconds, verticalSpeed, lastVerticalSpeed;
        int refusedBefore;
        bool taken;
    };
    const Case cases[]{
        {"a light aircraft 31,800 ft up in 4 s", "PA32", 500, 32324, 4, 0, 0, 0, false},
        {"a light aircraft 31,800 ft down in 4 s", "PA32", 32324, 500, 4, 0, 0, 0, false},
        {"a light aircraft 500 ft up in 4 s: the scatter", "PA32", 500, 1000, 4, 0, 0, 0, true},
        {"a light aircraft 3,000 ft up in 60 s", "PA32", 500, 3500, 60, 0, 0, 0, true},
        {"a light aircraft 3,000 ft up in 10 s", "PA32", 500, 3500, 10, 0, 0, 0, false},
        {"borne out by its vertical speed", "PA32", 500, 3500, 10, 15000, 0, 0, true},
        {"a vertical speed the other way bears nothing out", "PA32", 500, 3500, 10, -15000, 0, 0, false},
        {"an airliner's emergency descent", "A320", 35000, 33800, 10, -7000, 0, 0, true},
        {"an airliner 5,000 ft in 10 s", "A320", 10000, 15000, 10, 0, 0, 0, false},
        {"a fighter's climb", "F16", 2000, 6000, 10, 0, 0, 0, true},
        {"the third in a row", "PA32", 500, 32324, 4, 0, 0, 2, true},
        {"from the ground to a high field's height", "PA32", 0, 6200, 4, 0, 0, 0, true},
        // Each category's steepest, bounded by real aircraft from below and above.
        {"an airliner descending 6,000 ft in 60 s, no vertical speed", "A320", 20000, 14000, 60, 0, 0, 0, true},
        {"an airliner 12,000 ft down in 60 s", "A320", 20000, 8000, 60, 0, 0, 0, false},
        {"a heavy's emergency descent, 6,000 ft in 60 s", "B744", 35000, 29000, 60, 0, 0, 0, true},
        {"a heavy 12,000 ft down in 60 s", "B744", 35000, 23000, 60, 0, 0, 0, false},
        {"a business jet climbing 5,000 ft in 60 s", "C56X", 3000, 8000, 60, 0, 0, 0, true},
        {"a business jet 12,000 ft up in 60 s", "C56X", 3000, 15000, 60, 0, 0, 0, false},
        {"a light aircraft's spiral, 3,500 ft down in 60 s", "PA32", 5000, 1500, 60, 0, 0, 0, true},
        {"a light aircraft 6,000 ft up in 60 s, as only a jet climbs", "PA32", 2000, 8000, 60, 0, 0, 0, false},
        {"a fighter 20,000 ft up in 60 s", "F16", 2000, 22000, 60, 0, 0, 0, true},
        {"45,000 ft in 60 s, beyond the Streak Eagle's 39,400 ft in 59 s", "F16", 2000, 47000, 60, 0, 0, 0, false},
        {"a helicopter's fast descent, 3,000 ft in 60 s", "R44", 4000, 1000, 60, 0, 0, 0, true},
        {"a helicopter 6,000 ft up in 60 s", "R44", 1000, 7000, 60, 0, 0, 0, false},
        // The last report's vertical speed, where the new one carries none.
        {"a light aircraft 1,600 ft up in 10 s", "PA32", 500, 2100, 10, 0, 0, 0, false},
        {"borne out by the last report's vertical speed", "PA32", 500, 2100, 10, 0, 8000, 0, true},
        {"a last vertical speed the other way bears nothing out", "PA32", 500, 2100, 10, 0, -8000, 0, false},
    };
    std::uint32_t id = 10556001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        TrafficReport first = TrafficHarness::report(id, "N1", c.type, 34.2, -119.1, c.lastAlt, 85, 90, 1000);
        first.position.verticalSpeed = c.lastVerticalSpeed;
        TrafficHarness::takeIn(first);
        ASSERT_EQ(liveAircraft.size(), 1u);
        LiveAircraft& a = liveAircraft[0];
        a.heightRefusals = static_cast<std::uint8_t>(c.refusedBefore);
        const LatLon on = destinationPoint(LatLon{34.2, -119.1}, 90 * degToRad, 85 * c.seconds / 3600 * feetPerNm);
        tickCount += static_cast<std::uint32_t>(c.seconds * 100); // the PC's clock moves on with the feed's
        TrafficReport r = TrafficHarness::report(id++, "N1", c.type, on.lat, on.lon, c.alt, 85, 90, 1000 + c.seconds);
        r.position.verticalSpeed = c.verticalSpeed;
        TrafficHarness::takeIn(r);
        EXPECT_EQ(a.lastReportTime == r.reportTime, c.taken);
    }
}

// Two flights under one id: a Southwest 737 reported every 5 s, and between its reports an A321 of
// another callsign 2.7 nm away. Taken, the A321's reports had the aircraft created again every few
// seconds, jumping to and fro, the A321 in the 737's livery. Beyond where the flight can have got
// since its last report, a report of another callsign is not that flight; within it, the flight
// took a new callsign, and created again for it, chooses its livery again.
TEST_F(Plausibility, AReportOfAnotherCallsignBeyondTheFlightsReachIsAnotherFlight)
{
    const LatLon start{36.08, -115.15};
    const auto swa = [&start](int k) {
        const LatLon p = destinationPoint(start, 0, 250.0 * 5 * k / 3600 * feetPerNm);
        TrafficReport r =
            TrafficHarness::report(10557001, "SWA1500", "B737", p.lat, p.lon, 9000, 250, 0, 1000.0 + 5 * k);
        r.airline = "SWA";
        return r;
    };
    TrafficHarness::takeIn(swa(0));
    ASSERT_EQ(liveAircraft.size(), 1u);
    LiveAircraft& a = liveAircraft[0];
    a.state = stateActive;
    a.objectid = 700;
    a.livery = "Boeing 737 Southwest";
    setPhase(a, phaseFlying);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        TrafficHarness::takeIn(swa(k));
        const LatLon there = destinationPoint(at(swa(k).position), 90 * degToRad, 2.7 * feetPerNm);
        TrafficHarness::takeIn(
            TrafficHarness::report(10557001, "AAL2100", "A321", there.lat, there.lon, 9000, 250, 200, 1002.5 + 5 * k));
        EXPECT_EQ(a.state, stateActive);
        EXPECT_EQ(a.callsign, "SWA1500");
        EXPECT_EQ(a.lastReportTime, 1000.0 + 5 * k);
    }
    // Within its reach the new callsign is the flight's: created again, of the A321's airline and
    // type, with a livery to be chosen.
    const TrafficReport near = swa(5);
    TrafficReport renamed =
        TrafficHarness::report(10557001, "AAL2100", "A321", near.position.lat, near.position.lon, 9000, 250, 0, 1025);
    TrafficHarness::takeIn(renamed);
    EXPECT_EQ(a.state, stateLiveryRespawn);
    EXPECT_EQ(a.callsign, "AAL2100");
    EXPECT_EQ(a.airline, "AAL");
    EXPECT_EQ(a.type, "A321");
    EXPECT_TRUE(a.livery.empty());
}

// The 2019 feed gives an aircraft without a callsign its type code as callsign: business jets 5 to
// 65 nm from a live "H25B" were refused as its second id, most never shown. A report of the same
// callsign and type under another id is the live flight's second id only within its reach.
TEST_F(Plausibility, ASecondIdIsTakenOnlyNearTheLiveFlight)
{
    TrafficHarness::takeIn(TrafficHarness::report(10558001, "H25B", "H25B", 40.85, -74.06, 3000, 200, 90, 1000));
    ASSERT_EQ(liveAircraft.size(), 1u);
    struct Case {
        const char* what;
        double nm, seconds;
        bool creates;
    };
    const Case cases[]{
        {"5 nm away at once", 5, 0, true},
        {"65 nm away 10 s on", 65, 10, true},
        {"beside it", 0.3, 0, false},
        {"2 nm on, 10 s later", 2, 10, false},
    };
    std::uint32_t id = 10558002;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LatLon p = destinationPoint(LatLon{40.85, -74.06}, 90 * degToRad, c.nm * feetPerNm);
        TrafficHarness::takeIn(
            TrafficHarness::report(id++, "H25B", "H25B", p.lat, p.lon, 3000, 200, 90, 1000 + c.seconds));
        EXPECT_EQ(liveAircraft.size(), c.creates ? 2u : 1u);
        liveAircraft.erase(liveAircraft.begin() + 1, liveAircraft.end());
    }
    // The reach is what the category can fly: a TBM cruises at 330 kt, and its second id a minute
    // on, 5.5 nm ahead, is the same flight, not a second TBM beside it.
    liveAircraft.clear();
    TrafficHarness::takeIn(TrafficHarness::report(10558101, "N930TB", "TBM9", 40.85, -74.06, 8000, 330, 90, 1000));
    const LatLon ahead = destinationPoint(LatLon{40.85, -74.06}, 90 * degToRad, 5.5 * feetPerNm);
    TrafficHarness::takeIn(
        TrafficHarness::report(10558102, "N930TB", "TBM9", ahead.lat, ahead.lon, 8000, 330, 90, 1060));
    EXPECT_EQ(liveAircraft.size(), 1u);
}

// The 2019 feed held a climbing aircraft's height for several reports, then stepped. Measured from
// the last report taken, each step was a climb no jet flies and was refused, twice, before the
// third report was taken. A step that the next report continues from is the flight's, taken with
// that report, its rate counted from the first report of the held height. A corrupt height is
// still refused: after a level flight, against the way the flight went, alone, or sent again
// within the second; and two that agree, beyond any climb over the hold. Reports 5 s apart, at
// 250 kt, of a business jet (8,000 ft/min at its steepest).
TEST_F(Plausibility, AHeldHeightThatStepsIsTakenAndACorruptOneIsNot)
{
    using Reports = std::vector<std::pair<double, double>>; // s from the first, ft
    // Reports every 5 s, from and to those seconds, at one height.
    const auto held = [](double alt, double from, double to) {
        Reports run;
        for (double t = from; t <= to; t += 5) run.push_back({t, alt});
        return run;
    };
    const auto then = [](Reports a, const Reports& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Reports reports;
        std::vector<double> refused; // the seconds of the reports refused
    };
    const Case cases[]{
        {"a climb at 3,000 ft/min whose height the feed held for a minute",
         then(then({{0, 2000}, {5, 2250}}, held(2500, 10, 70)), {{75, 5750}, {80, 6000}}),
         {75}},
        {"a jet level for two and a half minutes after its climb, then one corrupt height",
         then(then({{0, 2500}}, held(3000, 5, 155)), {{160, 9000}, {165, 3000}}),
         {160}},
        {"a descent held for a minute, then a corrupt climb",
         then(then({{0, 3000}}, held(2700, 5, 65)), {{70, 6000}, {75, 2700}}),
         {70}},
        {"a step from a hold whose way is not known, that the next report continues",
         then(held(3000, 0, 15), {{20, 5500}, {25, 5600}}),
         {20}},
        {"two corrupt heights that agree with nothing",
         then(held(3000, 0, 5), {{10, 9000}, {15, 15000}, {20, 3000}}),
         {10, 15}},
        {"a corrupt height sent again within the second",
         then(held(3000, 0, 5), {{10, 9000}, {10.5, 9000}, {15, 3000}}),
         {10, 10.5}},
        {"two corrupt heights that agree, beyond any climb over the hold",
         then(held(3000, 0, 5), {{10, 15000}, {15, 15200}, {20, 3000}}),
         {10, 15}},
    };
    std::uint32_t id = 10560001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        std::vector<double> refused;
        for (const auto& [seconds, alt] : c.reports) {
            const LatLon p = destinationPoint(LatLon{40.0, -74.0}, 0, 250 * seconds / 3600 * feetPerNm);
            TrafficHarness::takeIn(
                TrafficHarness::report(id, "N56X", "C56X", p.lat, p.lon, alt, 250, 0, 1000 + seconds));
            ASSERT_EQ(liveAircraft.size(), 1u);
            if (liveAircraft[0].lastReportTime != 1000 + seconds) refused.push_back(seconds);
        }
        EXPECT_EQ(refused, c.refused);
        ++id;
    }
}

// The same through the motion: a C56X climbing at 2,500 ft/min, reported every 10 s, whose height
// the feed holds for a minute at a time and then steps 2,500 ft. With its steps refused it was
// left level while its reports climbed away (1,546 ft below them here, 3,500 ft in the feed's
// steeper climb); taken, it climbs with them. Each pose against its reports at that moment (the
// two around it, in a line).
TEST_F(Plausibility, AClimbWhoseHeightTheFeedHoldsIsFlownWithItsReports)
{
    const LatLon start{41.07, -73.71};
    const auto climbed = [](double t) { return 2000.0 + 2500.0 / 60 * t; };
    std::vector<Fed> reports;
    for (int k = 0; k <= 15; ++k) {
        const double t = 10.0 * k;
        // Reported as flown for 20 s, then held for a minute at a time.
        const double alt = t < 20 ? climbed(t) : climbed(20 + 60 * std::floor((t - 20) / 60));
        const LatLon p = destinationPoint(start, 0, 250 * t / 3600 * feetPerNm);
        reports.push_back(
            {1000 + t, TrafficHarness::report(10561001, "N56X", "C56X", p.lat, p.lon, alt, 250, 0, 1000 + t)});
    }
    h.setUser(start.lat, start.lon, true);
    const std::vector<Pose> flown = fly(h, reports, 30);
    ASSERT_EQ(h.creations.size(), 1u);
    double below = 0;
    for (const Pose& p : flown) {
        const auto after =
            std::find_if(reports.begin(), reports.end(), [&p](const Fed& r) { return r.time > p.feedTime; });
        if (after == reports.begin() || after == reports.end()) continue;
        const auto before = std::prev(after);
        const double share = (p.feedTime - before->time) / (after->time - before->time);
        const double reported =
            before->report.position.alt + share * (after->report.position.alt - before->report.position.alt);
        below = std::max(below, reported - p.alt);
    }
    EXPECT_LE(below, 500.0);
}

// The 2019 feed gives an aircraft without a callsign its type code as one: a CL30 taxiing at White
// Plains was taken as the second id of a CL30 flying 3,875 ft above it, and never shown. A second
// id lies within the height the flight can have climbed or descended since its last report, too;
// on the ground, at its field's height.
TEST_F(Plausibility, ASecondIdIsTakenOnlyAtAHeightTheFlightCanReach)
{
    struct Case {
        const char* what;
        double field, liveAlt, alt, seconds; // ft, ft, ft (0: on the ground), s
        bool creates;
    };
    const Case cases[]{
        {"taxiing at White Plains below one flying 3,875 ft above it", 439, 4314, 0, 10, true},
        {"the flight's own second id at its height", 439, 4314, 4400, 10, false},
        // Off the field's elevation, which the altitude filter at the park airport refuses anyway.
        {"3,714 ft below it a minute on: a jet descends so", 439, 4314, 600, 60, false},
        {"on the ground at a high field below one just lifted off", 5434, 5700, 0, 5, false},
    };
    std::uint32_t id = 10562001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        TrafficHarness::setParkAirport("KHPN", 41.067, -73.708, c.field, {});
        TrafficHarness::takeIn(
            TrafficHarness::report(id++, "CL30", "CL30", 41.067, -73.708, c.liveAlt, 180, 160, 1000));
        ASSERT_EQ(liveAircraft.size(), 1u);
        const LatLon p = destinationPoint(LatLon{41.067, -73.708}, 90 * degToRad, 0.5 * feetPerNm);
        TrafficHarness::takeIn(TrafficHarness::report(id++, "CL30", "CL30", p.lat, p.lon, c.alt, c.alt > 0 ? 180 : 15,
                                                      160, 1000 + c.seconds));
        EXPECT_EQ(liveAircraft.size(), c.creates ? 2u : 1u);
    }
}

// A helicopter may hover at one point; an aeroplane in the air never reports one twice, and its
// last position under a new time is the feed's frozen one. Hovering over one point for two minutes,
// an R44 reported there every 10 s stays there, shown all along.
TEST_F(Plausibility, AHoveringHelicopterIsTakenWhereAnAeroplaneInTheAirIsTheFeedsFrozenPosition)
{
    struct Case {
        const char* what;
        const char* type;
        double alt;
        bool taken;
    };
    const Case cases[]{
        {"a helicopter hovering", "R44", 500, true},
        {"an aeroplane in the air", "PA32", 500, false},
        {"an aeroplane standing on the ground", "PA32", 0, true},
    };
    std::uint32_t id = 10563001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        TrafficHarness::takeIn(TrafficHarness::report(id, "N1", c.type, 33.9, -118.3, c.alt, 0, 90, 1000));
        tickCount += 20 * 100; // the PC's clock moves on with the feed's
        TrafficHarness::takeIn(TrafficHarness::report(id++, "N1", c.type, 33.9, -118.3, c.alt, 0, 90, 1020));
        ASSERT_EQ(liveAircraft.size(), 1u);
        EXPECT_EQ(liveAircraft[0].lastReportTime == 1020, c.taken);
    }
    liveAircraft.clear();
    const LatLon over{33.9, -118.3};
    std::vector<Fed> reports;
    for (int k = 0; k <= 12; ++k)
        reports.push_back({1000.0 + 10 * k, TrafficHarness::report(10563101, "N44HV", "R44", over.lat, over.lon, 500, 0,
                                                                   90, 1000.0 + 10 * k)});
    h.setUser(over.lat, over.lon, true);
    const std::vector<Pose> flown = fly(h, reports, 40);
    ASSERT_EQ(h.creations.size(), 1u);
    EXPECT_TRUE(h.removals.empty());
    ASSERT_FALSE(flown.empty());
    EXPECT_GE(flown.back().feedTime, 1115.0);
    double farthest = 0;
    for (const Pose& p : flown) farthest = std::max(farthest, nmToMetres(distanceNm(over, p.at)));
    EXPECT_LE(farthest, 50.0);
}

// A feed that keeps lagging sends older positions behind the last report again and again. The run
// of them that the older-position rule drops lasts 30 s from its first: restarted by every drop,
// every report was dropped until the aircraft was removed.
TEST_F(Plausibility, ARunOfOlderPositionsEnds)
{
    const LatLon start{42.65, -83.43};
    TrafficHarness::takeIn(
        TrafficHarness::report(10559001, "N3988W", "PA32", start.lat, start.lon, 1700, 90, 63, 1000));
    ASSERT_EQ(liveAircraft.size(), 1u);
    LiveAircraft& a = liveAircraft[0];
    a.state = stateActive;
    a.objectid = 700;
    setPhase(a, phaseFlying);
    const LatLon behind = destinationPoint(start, 243 * degToRad, 900 / 0.3048);
    double takenAt = 0;
    for (double t = 1012; t <= 1112 && takenAt == 0; t += 10) {
        tickCount += (t == 1012 ? 12 : 10) * 100; // the PC's clock moves on with the feed's
        TrafficHarness::takeIn(
            TrafficHarness::report(10559001, "N3988W", "PA32", behind.lat, behind.lon, 1700, 90, 63, t));
        if (a.lastReportTime == t) takenAt = t;
    }
    EXPECT_GT(takenAt, 1030.0); // dropped while the older sweep may go on
    EXPECT_LE(takenAt, 1052.0); // and no longer than 30 s from its first drop
}

} // namespace
