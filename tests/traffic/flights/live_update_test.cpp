// The intake of reports into the stream of a live aircraft, by phase.
#include "../positions.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "traffic/flights/live_update.h"
#include "traffic/flights/motion.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"
#include "support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

constexpr double metre = 1.0 / 1852.0 / 60.0; // degrees of latitude per metre

using qtest::at;

class LiveUpdate : public ::testing::Test {
protected:
    void SetUp() override { liveAircraft.reserve(8); }
    LiveAircraft& aircraft(Position first, std::uint32_t phase, std::uint32_t category = categoryLarge)
    {
        FlightRecord r;
        r.callsign = "TST" + std::to_string(liveAircraft.size());
        r.type = "A320";
        r.flightId = 20001 + static_cast<std::uint32_t>(liveAircraft.size());
        r.category = category;
        r.radius = 0.0096;
        LiveAircraft& a = liveAircraft.emplace_back(first, std::move(r), 0.0);
        a.state = stateActive;
        a.objectid = 700 + static_cast<std::uint32_t>(liveAircraft.size());
        a.onGround = first.airborne ? 0 : 1;
        a.lat = first.lat;
        a.lon = first.lon;
        setPhase(a, phase);
        return a;
    }
    // Its stand: stand 1 of the harness, at 50 N 8 E unless the test puts it elsewhere.
    static void onStand1(LiveAircraft& a, double parkLat = 50)
    {
        a.parkLat = parkLat;
        a.parkLon = 8;
        a.sid = 1;
    }
    TrafficHarness h;
};

TEST_F(LiveUpdate, DuplicatesAndSmallMovesOnTheGround)
{
    // A report at exactly the last position of a taxiing aircraft: a stop with speed 0.
    LiveAircraft& taxi = aircraft(at(50, 8, 100, 12), phaseTaxi);
    addPositionToStream(taxi, at(50, 8, 3000, 4));
    ASSERT_EQ(taxi.stream.size(), 2u);
    EXPECT_TRUE(taxi.stream[1].stop);
    EXPECT_DOUBLE_EQ(taxi.stream[1].speed, 0.0);
    // Within 0.0001 degree while departing at 60 kt: dropped.
    LiveAircraft& rolling = aircraft(at(50, 8, 100, 60), phaseTaxi);
    rolling.departing = 1;
    addPositionToStream(rolling, at(50.0001, 8, 3000, 62));
    EXPECT_EQ(rolling.stream.size(), 1u);
    // A stream of more than 200 positions queues the removal; the report is still appended.
    LiveAircraft& longStream = aircraft(at(50, 8, 100, 12), phaseTaxi);
    for (int k = 1; k <= 200; ++k) longStream.stream.push_back(at(50 + k * 0.001, 8, 100 + k, 12));
    addPositionToStream(longStream, at(50.3, 8, 5000, 12));
    EXPECT_EQ(longStream.state, stateRemovingFromSim);
    EXPECT_EQ(longStream.stream.size(), 202u);
    // A holding aircraft whose next report is 300 m away (threshold 250 m) is removed.
    LiveAircraft& holding = aircraft(at(50, 8, 100, 0), phaseTaxi);
    holding.holding = 1;
    addPositionToStream(holding, at(50 + 300 * metre, 8, 3000, 10));
    EXPECT_EQ(holding.state, stateRemovingFromSim);
    EXPECT_EQ(holding.stream.size(), 1u);
}

// The feed repeats a position now and then, or sends one without a speed. In the air a repeat, or
// a report within 0.00015 degree (17 m) of the last, says nothing new and is dropped: taken, it
// would be a stop in mid-air. So is a report without a speed after one of 50 kt or more, in the
// air or on a take-off roll. On the ground an aircraft standing where it stood has stopped.
TEST_F(LiveUpdate, RepeatedAndSpeedlessReports)
{
    struct Case {
        const char* what;
        double lastKt, alt;
        bool departing;
        double metresOn, speedKt;
        bool taken, stop;
    };
    const Case cases[]{
        {"airborne, the same position", 120, 3000, false, 0, 120, false, false},
        {"airborne, 10 m on", 120, 3000, false, 10, 120, false, false},
        {"airborne, 300 m on without a speed", 120, 3000, false, 300, 0, false, false},
        {"airborne, 300 m on", 120, 3000, false, 300, 118, true, false},
        {"on a take-off roll, 300 m on without a speed", 60, 0, true, 300, 0, false, false},
        {"on a take-off roll, the same position at speed", 60, 0, true, 0, 62, false, false},
        {"taxiing, 300 m on without a speed", 12, 0, false, 300, 0, true, false},
        {"taxiing, 10 m on", 12, 0, false, 10, 4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(50, 8, 100, c.lastKt, c.alt), c.alt > 0 ? phaseFlying : phaseTaxi);
        a.departing = c.departing ? 1 : 0;
        Position report = at(50 + c.metresOn * metre, 8, 3000, c.speedKt, c.alt);
        addPositionToStream(a, report);
        ASSERT_EQ(a.stream.size(), c.taken ? 2u : 1u);
        if (c.taken) {
            EXPECT_EQ(a.stream.back().stop != 0, c.stop);
            EXPECT_EQ(a.stream.back().speed == 0.0, c.stop || c.speedKt == 0.0);
        }
    }
}

// A taxiing aircraft that the feed shows stopped for less than 15 s, or that moves on from within
// 22 m of where it stopped, does not stop there: the stop is dropped when it moves on. A longer stop
// (waiting at a hold) stays.
TEST_F(LiveUpdate, ABriefStopWhileTaxiingIsDroppedWhenTheAircraftMovesOn)
{
    struct Case {
        const char* what;
        std::uint32_t stoppedTicks; // from the last moving position to the last stop
        double onMetres;            // of the next report from the last moving position
        std::size_t kept;           // positions before the new report, the one flown from included
    };
    const Case cases[]{
        {"stopped 8 s", 800, 100, 2},
        {"stopped 30 s, moving on from where it stopped", 3000, 20, 2},
        {"stopped 30 s at a hold", 3000, 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(50 - 100 * metre, 8, 0, 12), phaseTaxi);
        a.stream.push_back(at(50, 8, 100, 12));
        Position stop = at(50, 8, 100 + c.stoppedTicks / 2, 0);
        stop.stop = 1;
        a.stream.push_back(stop);
        stop.time = 100 + c.stoppedTicks;
        a.stream.push_back(stop);
        addPositionToStream(a, at(50 + c.onMetres * metre, 8, 100 + c.stoppedTicks + 1000, 10));
        ASSERT_EQ(a.stream.size(), c.kept + 1);
        EXPECT_FALSE(a.stream.back().stop);
    }
}

TEST_F(LiveUpdate, LeavingTheStandAndStayingThere)
{
    replaceStands({TrafficHarness::stand(1, "A1", 50, 8)});
    LiveAircraft& a = aircraft(at(50, 8, 100), phaseParked);
    onStand1(a);
    // Drifting 3 m at a time: it leaves only after the third such move once half its radius away.
    const double half = a.radius / 2 * 1852.0; // m
    double d = 1;
    addPositionToStream(a, at(50 + d * metre, 8, 3000));
    EXPECT_EQ(a.stream.size(), 1u); // a report on its stand: it stands on
    EXPECT_TRUE(a.parkedReportSeen);
    int moves = 0;
    while (!a.leaveStandPending && moves < 20) {
        d += 3.1;
        ++moves;
        addPositionToStream(a, at(50 + d * metre, 8, 3000 + moves));
        if (!a.leaveStandPending) {
            EXPECT_EQ(a.stream.size(), 1u) << d << " m: the feed's scatter, not taken";
        }
    }
    EXPECT_TRUE(a.leaveStandPending);
    EXPECT_GE(moves, 3);
    EXPECT_GE(d - 1, half);
    EXPECT_LT(d - 1 - 3.1, half);
    // A single step of more than half its radius is scatter as well: leaving takes three, or one
    // of more than its radius.
    LiveAircraft& step = aircraft(at(50, 8, 100), phaseParked);
    onStand1(step);
    addPositionToStream(step, at(50 + metre, 8, 3000));
    addPositionToStream(step, at(50 + (1 + 0.6 * 2 * half) * metre, 8, 3001));
    EXPECT_FALSE(step.leaveStandPending);
    EXPECT_EQ(step.stream.size(), 1u);
    // Nor do two steps that take it beyond half its radius but not beyond its radius.
    addPositionToStream(step, at(50 + (1 + 0.6 * 2 * half + 3.1) * metre, 8, 3002));
    EXPECT_FALSE(step.leaveStandPending);
    EXPECT_EQ(step.stream.size(), 1u);

    // An aircraft that arrived at its stand and moves off it sooner than its category's turnaround
    // (an hour for a Heavy, 25 minutes for a Large, 15 for a business jet) was towed; a light
    // aircraft never is.
    const struct {
        std::uint32_t category;
        int minutes;
        bool towed;
    } stays[] = {{categoryHeavy, 40, true},   {categoryHeavy, 55, true}, {categoryHeavy, 65, false},
                 {categoryLarge, 40, false},  {categoryLarge, 20, true}, {categoryBuzjets, 20, false},
                 {categoryBuzjets, 10, true}, {categoryLight, 1, false}};
    for (const auto& stay : stays) {
        const std::uint32_t category = stay.category;
        replaceStands({TrafficHarness::stand(1, "A1", 50, 8)});
        LiveAircraft& p = aircraft(at(50, 8, 0), phaseParking, category);
        onStand1(p);
        arriveAtStand(p);
        ASSERT_EQ(p.phase, phaseParked);
        tickCount = 1000;
        extrapolatePosition(p, 1); // its stand position, one week ahead
        p.stream.pop_front();
        tickCount = 1000 + stay.minutes * 6000;
        // (Just arrived, it is on its stand within twice the usual reach.)
        addPositionToStream(p, at(50 + 180 * metre, 8, tickCount + 3000, 3));
        EXPECT_EQ(p.towed != 0, stay.towed) << category << " after " << stay.minutes << " min";
        EXPECT_TRUE(p.leaveStandPending);
    }
}

// How far off its stand a report lies says what it means. Created on its stand, the aircraft
// stands where its reports put it, and a report 120 m off has left. One that drove onto its stand
// stands on the stand's point rather than at its reports, so its reports may lie farther off: the
// first one 120 m off is where it stands, the mark its creeping counts from. Beyond 200 m either
// one has gone while no report came and is removed, not driven there from the stand.
TEST_F(LiveUpdate, HowFarOffItsStandAReportLies)
{
    replaceStands({TrafficHarness::stand(1, "A1", 50, 8)});
    struct Case {
        const char* what;
        bool droveOnto;
        double metresOff;
        bool leaves, removed;
    };
    const Case cases[]{
        {"created on its stand, 120 m off", false, 120, true, false},
        {"drove onto its stand, 120 m off", true, 120, false, false},
        {"created on its stand, 220 m off", false, 220, false, true},
        {"drove onto its stand, 220 m off", true, 220, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(50, 8, 100), c.droveOnto ? phaseParking : phaseBirth);
        setPhase(a, phaseParked);
        onStand1(a);
        addPositionToStream(a, at(50 + c.metresOff * metre, 8, 3000, 3));
        EXPECT_EQ(a.leaveStandPending != 0, c.leaves);
        EXPECT_EQ(a.stream.size(), c.leaves ? 2u : 1u);
        EXPECT_EQ(a.state == stateRemovingFromSim, c.removed);
    }
}

// A report well off the stand starts a leave; a creeping report back on the stand before the next
// tick calls it off, and with it goes the report that started it: the aircraft stands on where its
// reports say, instead of sliding 100 m backwards, nose first, toward a report it no longer
// leaves for.
TEST_F(LiveUpdate, AReportBackOnTheStandCallsOffTheLeaveAndItsReport)
{
    replaceStands({TrafficHarness::stand(1, "A1", 50, 8)});
    LiveAircraft& a = aircraft(at(50, 8, 0), phaseParked);
    onStand1(a);
    a.heading = 0;
    for (tickCount = 0; tickCount < 1000; tickCount += 100) updateLiveAc(a); // standing there, as every tick finds it
    addPositionToStream(a, at(50 + 1 * metre, 8, 3000));
    addPositionToStream(a, at(50 - 100 * metre, 8, 3100, 3));
    ASSERT_TRUE(a.leaveStandPending);
    addPositionToStream(a, at(50 + 5 * metre, 8, 3200));
    EXPECT_FALSE(a.leaveStandPending);
    EXPECT_EQ(a.stream.size(), 1u);
    for (tickCount = 1000; tickCount < 9000; tickCount += 100) updateLiveAc(a);
    EXPECT_EQ(a.state, stateActive);
    EXPECT_EQ(a.phase, phaseParked);
    EXPECT_LT(distanceNm(LatLon{a.lat, a.lon}, LatLon{50, 8}) * 1852.0, 1.0);
}

TEST_F(LiveUpdate, PushbackSideFromTheReports)
{
    for (const bool straightOnly : {false, true}) {
        STRAIGHT_PBS_ONLY.setValue(straightOnly);
        LiveAircraft& a = aircraft(at(50, 8, 100), phasePushingBack);
        a.pushbackCounter = 2;
        a.heading = 0;
        Position p = at(50 - 20 * metre, 8, 3000, 3);
        p.track = 30;
        addPositionToStream(a, p);
        EXPECT_EQ(a.pushbackTurnKnown != 0, !straightOnly);
        EXPECT_EQ(a.pushbackTurnRight != 0, !straightOnly);
        EXPECT_EQ(a.stream.size(), 1u); // never appended while pushing back
    }
    STRAIGHT_PBS_ONLY.setValue(false);
}

// After its pushback the aircraft holds where it stopped: a report near it is the tug's last metres
// or the feed's scatter. The first that lies well away (beyond 2.75 radii and farther than the one
// before) starts its taxi: the stand and the side its tail swung to are left behind.
TEST_F(LiveUpdate, APushedBackAircraftTaxisFromItsFirstReportWellAway)
{
    replaceStands({TrafficHarness::stand(1, "A1", 50.0002, 8)});
    LiveAircraft& a = aircraft(at(50, 8, 100), phasePushedBack);
    onStand1(a, 50.0002); // the stand, 22 m ahead of it
    a.pushbackTurnKnown = 1;
    a.holdDistance = 900;
    const double radiusMetres = a.radius * 1852.0;
    tickCount = 200000;
    addPositionToStream(a, at(50 - 2 * radiusMetres * metre, 8, 203000, 3));
    EXPECT_EQ(a.stream.size(), 1u);
    EXPECT_TRUE(a.holding);
    EXPECT_EQ(a.holdStart, 200000u); // its longest hold counts from here
    addPositionToStream(a, at(50 - 4 * radiusMetres * metre, 8, 203800, 8));
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.phase, phaseTaxi);
    EXPECT_FALSE(a.holding);
    EXPECT_EQ(a.sid, 0u);
    EXPECT_EQ(a.parkLat, 0.0);
    EXPECT_FALSE(a.pushbackTurnKnown);
    // Holding at the end of its stream (away from the first aircraft, which would have reached it),
    // its first report after the pushback already 8 radii away (it set off in a report gap): it
    // taxis at once, rather than hold until the report after, and its hold is over, so the leg
    // keeps to the report's time.
    LiveAircraft& gone = aircraft(at(51, 8, 100), phasePushedBack);
    onStand1(gone, 51.0002);
    gone.holdDistance = 900;
    std::string_view why;
    ASSERT_TRUE(holdAtStreamEnd(gone, why));
    ASSERT_EQ(gone.extrapolations, 1);
    addPositionToStream(gone, at(51 - 8 * radiusMetres * metre, 8, 203000, 8));
    EXPECT_EQ(gone.phase, phaseTaxi);
    EXPECT_FALSE(gone.holding);
    EXPECT_EQ(gone.stream.back().time, 203000u);
    EXPECT_EQ(gone.extrapolations, 0);
    EXPECT_EQ(gone.stream.front().time, tickCount.load() + 1); // off now
}

// An aircraft driving onto its stand whose next report lies off the stand drives on elsewhere: it
// taxis again, toward that report.
TEST_F(LiveUpdate, AnAircraftDrivingOntoAStandWhoseReportLiesOffItTaxisOn)
{
    LiveAircraft& a = aircraft(at(50, 8, 100, 5), phaseParking);
    onStand1(a);
    addPositionToStream(a, at(50 + 120 * metre, 8, 3000, 10));
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.phase, phaseTaxi);
    EXPECT_FALSE(a.stream.back().stop);
}

// An aircraft already departing on the ground whose next report is in the air rolls on: its
// departure is not started again, which would set its throttle back to idle in mid-roll.
TEST_F(LiveUpdate, AReportInTheAirDoesNotStartARollingDepartureAgain)
{
    LiveAircraft& a = aircraft(at(50, 8, 100, 120), phaseTaxi);
    a.departing = 1;
    a.throttleLevel = 4;
    addPositionToStream(a, at(50.01, 8, 3000, 150, 500));
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.throttleLevel, 4u);
}

// A taxiing aircraft departs on its first report in the air, or on the second report in a row at
// take-off speed: one fast report is a quick taxi (or the feed's glitch), and a landing roll's fast
// reports are no take-off run.
TEST_F(LiveUpdate, ATaxiDepartsOnTwoFastReportsInARowOrOneInTheAir)
{
    struct Case {
        const char* name;
        double lastKt, reportKt, alt;
        bool landingRoll, departs;
    };
    for (const Case& c :
         {Case{"one fast report", 20, 45, 0, false, false}, Case{"two in a row", 45, 46, 0, false, true},
          Case{"in the air", 20, 60, 300, false, true}, Case{"a landing roll's two", 60, 50, 0, true, false}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(50, 8, 100, c.lastKt), phaseTaxi);
        a.heading = 0;
        a.landingRoll = c.landingRoll ? 1 : 0;
        addPositionToStream(a, at(50.005, 8, 1100, c.reportKt, c.alt));
        ASSERT_EQ(a.stream.size(), 2u);
        EXPECT_EQ(a.departing != 0, c.departs);
    }
}

TEST_F(LiveUpdate, ExtendedStreamDropsAReportFarOffTheHeading)
{
    qtest::ScopedCwd cwd(qtest::freshFolder("live-update-reckoning"));
    gf_startLog();
    LOG.setValue(true); // the detail lines
    LiveAircraft& a = aircraft(at(50, 8, 100, 250, 5000), phaseFlying);
    a.lastReportTime = 1606597235; // the report's own time stamp, set as it is taken
    a.heading = 0;
    extrapolatePosition(a, 7); // 8 s at 95 % of 250 kt: 0.53 nm ahead of the last report
    // The aircraft has flown there when the reports come.
    a.lat = a.stream.back().lat;
    // 120 degrees off the heading, 0.3 nm back from the reckoned point: the reckoning merely ran
    // past it on a straight track, so the report is dropped rather than flown back to.
    const LatLon off = destinationPoint(LatLon{a.stream.back().lat, a.stream.back().lon}, 120 * degToRad, 0.3 * 6076.0);
    addPositionToStream(a, at(off.lat, off.lon, 3000, 250, 5000));
    EXPECT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.extrapolations, 7);
    // Said in the log as every refused report is: the run summary leaves it out.
    closeLog();
    LOG.setValue(false);
    EXPECT_NE(qtest::readFile("Log.txt").find(fmt::format("flight {} ({}) refused: report of 1606597235 lies 556 m "
                                                          "behind its reckoning, off its heading",
                                                          a.flightId, a.callsign)),
              std::string::npos);
    // Ahead of it: taken, and the extension ends. The timing windows that the reckoning narrowed
    // open again, so that the reports ahead set the pace once more.
    a.aheadWindow = a.backWindow = 100;
    const LatLon ahead = destinationPoint(LatLon{a.stream.back().lat, a.stream.back().lon}, 10 * degToRad, 6076.0);
    addPositionToStream(a, at(ahead.lat, ahead.lon, 3000, 250, 5000));
    EXPECT_EQ(a.stream.size(), 3u);
    EXPECT_EQ(a.extrapolations, 0);
    EXPECT_EQ(a.aheadWindow, 3000u);
    EXPECT_EQ(a.backWindow, 3000u);
    // On the ground nothing is overshot: a departure taxiing north, reckoned 60 m on through a gap,
    // takes a report 30 m behind its reckoning (it stopped short, or turned onto a taxiway), and
    // the window ahead opens to a departure's 50 s.
    LiveAircraft& taxi = aircraft(at(51, 8, 100, 20), phaseTaxi);
    taxi.departing = 1;
    taxi.heading = 0;
    extrapolatePosition(taxi, 7);
    taxi.lat = taxi.stream.back().lat;
    const LatLon shortOfIt = destinationPoint(LatLon{taxi.lat, taxi.lon}, 150 * degToRad, 30 / 0.3048);
    addPositionToStream(taxi, at(shortOfIt.lat, shortOfIt.lon, 3000, 20));
    EXPECT_EQ(taxi.extrapolations, 0);
    EXPECT_EQ(taxi.stream.size(), 3u);
    EXPECT_EQ(taxi.aheadWindow, 5000u);
    // A helicopter standing on a rooftop pad, reckoned in place through a gap, heading south: its
    // next report, at the same place, lies in no direction from the reckoning and is taken.
    LiveAircraft& pad = aircraft(at(34.0551, -118.2294, 100, 0, 325), phaseFlying, categoryRotorcraft);
    pad.heading = 132 * degToRad;
    extrapolatePosition(pad, 7);
    ASSERT_EQ(pad.stream.size(), 2u);
    addPositionToStream(pad, at(34.0551, -118.2294, 3300, 0, 325));
    EXPECT_EQ(pad.extrapolations, 0);
}

TEST_F(LiveUpdate, ReportsOffTheReckonedHeadingWinOverTheReckoning)
{
    struct Case {
        const char* name;
        std::vector<double> nmBackFromReckonedPoint; // successive reports, all 120 degrees off the heading
        std::size_t firstTaken;                      // index of the first report taken (size: none)
        std::optional<double> flownNm = {};          // from the last report (none: to the reckoned point)
    };
    constexpr double toReckonedPoint = 8 * 0.95 * 250 / 3600; // nm
    for (const Case& c :
         {Case{"ran past it", {0.3}, 1}, Case{"turned in the gap: beyond the reckoned distance", {1.0}, 0},
          Case{"a second report off the heading", {0.3, 0.25}, 1},
          Case{"short of the reckoned point, turned: farther than flown so far", {0.45}, 0, 0.1}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(50, 8, 100, 250, 5000), phaseFlying);
        a.heading = 0;
        extrapolatePosition(a, 7);
        const LatLon reckoned{a.stream.back().lat, a.stream.back().lon};
        // Where the aircraft has got to on its reckoned track when the reports come.
        const LatLon here = destinationPoint(LatLon{50, 8}, 0, c.flownNm.value_or(toReckonedPoint) * 6076.0);
        a.lat = here.lat;
        a.lon = here.lon;
        std::size_t taken = c.nmBackFromReckonedPoint.size();
        for (std::size_t k = 0; k < c.nmBackFromReckonedPoint.size() && taken == c.nmBackFromReckonedPoint.size();
             ++k) {
            const LatLon p = destinationPoint(reckoned, 120 * degToRad, c.nmBackFromReckonedPoint[k] * 6076.0);
            addPositionToStream(a, at(p.lat, p.lon, 3000, 250, 5000));
            if (a.extrapolations == 0) taken = k;
        }
        EXPECT_EQ(taken, c.firstTaken);
        // A taken report ends the reckoning: the reckoned point is due now, the report follows.
        if (taken < c.nmBackFromReckonedPoint.size()) {
            EXPECT_EQ(a.stream.size(), 3u);
            EXPECT_EQ(a.stream.front().time, tickCount.load() + 1);
        } else {
            EXPECT_EQ(a.stream.size(), 2u);
        }
    }
}

TEST_F(LiveUpdate, ReportsGoingAnotherWayThanTheReckoningEndIt)
{
    // Reckoned north from its last report; the next report lies 0.4 nm behind it to the left,
    // nearer than the reckoning has carried it, 49 degrees west of north as seen from that last
    // report. Its own track says which way the aircraft goes: that way, the heading went astray
    // and the report is taken at once; on north, the reckoning merely ran past it; south-west,
    // neither way, the aircraft is turning (circling between sparse reports) and the reckoning has
    // lost it.
    struct Case {
        double track; // degrees
        bool taken;
    };
    for (const Case& c : {Case{311, true}, Case{10, false}, Case{220, true}}) {
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(50, 8, 100, 250, 5000), phaseFlying);
        a.heading = 0;
        extrapolatePosition(a, 7);
        a.lat = a.stream.back().lat;
        const LatLon p = destinationPoint(LatLon{a.lat, a.lon}, 225 * degToRad, 0.4 * 6076.0);
        Position report = at(p.lat, p.lon, 3000, 250, 5000);
        report.track = c.track;
        addPositionToStream(a, report);
        EXPECT_EQ(a.extrapolations == 0, c.taken) << c.track;
        EXPECT_EQ(a.stream.size(), c.taken ? 3u : 2u) << c.track;
    }
}

TEST_F(LiveUpdate, AReportBehindTheLandingRollIsTakenWhereItsTrackHasTurned)
{
    // Rolling out west (257 degrees) on the landing roll's reckoning, approach flag still set as
    // after touchdown (none at a field away from the park airport); the next report lies 500 m
    // back east. Its own track says whether the aircraft turned round in the report gap (taken:
    // the stream starts again from where the aircraft is) or the reckoning merely ran past the
    // roll's report (refused). In the air on approach alike: a light aircraft turning onto its
    // base leg in a gap, or one the reckoning carried past its report.
    struct Case {
        const char* name;
        double track; // degrees, 0: none
        bool onGround, taken;
        double headingDeg = 257;
        bool approach = true; // false: landed at a field away from the park airport
    };
    for (const Case& c :
         {Case{"turned round", 84, true, true}, Case{"along the roll", 255, true, false},
          Case{"at another field, turned round", 84, true, true, 257, false},
          Case{"at another field, along the roll", 255, true, false, 257, false}, Case{"no track", 0, true, false},
          Case{"on approach, turned round", 84, false, true}, Case{"on approach, along its way", 255, false, false},
          // Rolling due north, the report behind on the same meridian.
          Case{"rolling north, turned round", 180, true, true, 0},
          Case{"rolling north, along the roll", 360, true, false, 0}}) {
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(33.935, -118.405, 100, 30, c.onGround ? 0 : 800), phaseTaxi);
        a.heading = c.headingDeg * degToRad;
        a.approach = c.approach ? 1 : 0;
        a.landingRoll = c.onGround ? 1 : 0;
        extrapolatePosition(a, 5);
        a.stream.erase(a.stream.begin()); // on its way to the reckoned point
        const LatLon here = destinationPoint(LatLon{a.lat, a.lon}, a.heading, 200 / 0.3048);
        a.lat = here.lat;
        a.lon = here.lon;
        LatLon behind = destinationPoint(here, a.heading + 180 * degToRad, 500 / 0.3048);
        if (c.headingDeg == 0) behind.lon = a.stream.back().lon;
        Position report = at(behind.lat, behind.lon, 3000, 16, c.onGround ? 0 : 700);
        report.track = c.track;
        addPositionToStream(a, report);
        if (c.taken) {
            ASSERT_EQ(a.stream.size(), 2u) << c.name;
            EXPECT_DOUBLE_EQ(a.stream[0].lat, here.lat) << c.name;
            EXPECT_DOUBLE_EQ(a.stream[1].lat, behind.lat) << c.name;
            EXPECT_EQ(a.extrapolations, 0) << c.name;
        } else {
            EXPECT_EQ(a.stream.size(), 1u) << c.name; // the reckoned point
            EXPECT_NE(a.stream.back().lat, behind.lat) << c.name;
            EXPECT_EQ(a.extrapolations, 5) << c.name;
        }
    }
    // Not straight behind, its track along the way: 110 degrees off the heading from the reckoned
    // point is behind an aircraft on approach all the same, refused; on the roll, 160 degrees off is
    // behind it too, while 140 degrees off lies aside (a turn-off), taken as it comes.
    struct Aside {
        const char* name;
        double offDeg;
        bool onGround, taken;
    };
    for (const Aside& c :
         {Aside{"on approach, 110 degrees off", 110, false, false}, Aside{"rolling, 160 degrees off", 160, true, false},
          Aside{"rolling, 140 degrees off", 140, true, true}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(33.935, -118.405, 100, 30, c.onGround ? 0 : 800), phaseTaxi);
        a.heading = 257 * degToRad;
        a.approach = 1;
        a.landingRoll = c.onGround ? 1 : 0;
        extrapolatePosition(a, 5);
        a.stream.erase(a.stream.begin());
        const LatLon reckonedPoint = at(a.stream.front());
        const LatLon aside = destinationPoint(reckonedPoint, a.heading + c.offDeg * degToRad, 500 / 0.3048);
        Position report = at(aside.lat, aside.lon, 3000, 16, c.onGround ? 0 : 700);
        report.track = 255;
        addPositionToStream(a, report);
        ASSERT_EQ(a.stream.size(), c.taken ? 2u : 1u);
        EXPECT_EQ(a.extrapolations, c.taken ? 0 : 5);
        EXPECT_DOUBLE_EQ(a.stream.front().lat, reckonedPoint.lat); // no new start from where it is
    }
}

TEST_F(LiveUpdate, ALandingRollTurnsOffWhereItsReportLiesBehindTheOneAhead)
{
    // AAL566 (A321) rolls out west (263 degrees) at Los Angeles towards its last report, which the
    // feed carried on at the touchdown speed; the next report, 12 s on, lies 400 m back from it,
    // 22 kt on a track of 292 degrees, turning off the runway. The aircraft, 600 m short of the
    // report ahead, heads for the turn-off: at the user's own airport too, where the approach flag
    // outlives the touchdown. Refused there, it rolled 700 m past the turn-off and came back. In
    // the air on approach a report behind the one ahead is one the aircraft overshot: refused. Once
    // the roll is over the aircraft taxis, the approach flag still set, and takes it as a taxi's
    // report, after the one ahead.
    struct Case {
        const char* name;
        bool onGround, approach, taken;
        bool rolling = true; // false: the roll is over, the approach flag still set
    };
    for (const Case& c :
         {Case{"rolling at the park airport", true, true, true}, Case{"rolling at another field", true, false, true},
          Case{"on approach", false, true, false}, Case{"taxiing after the roll", true, true, true, false}}) {
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(33.9365, -118.3913, 100, 126, c.onGround ? 0 : 800), phaseTaxi);
        a.heading = 263 * degToRad;
        a.approach = c.approach ? 1 : 0;
        a.landingRoll = c.onGround && c.rolling ? 1 : 0;
        const LatLon ahead = destinationPoint(LatLon{a.lat, a.lon}, a.heading, 600 / 0.3048);
        a.stream.front() = at(ahead.lat, ahead.lon, 2700, 126, c.onGround ? 0 : 700);
        const LatLon turnOff = destinationPoint(ahead, a.heading + 180 * degToRad, 400 / 0.3048);
        Position report = at(turnOff.lat, turnOff.lon, 3900, 22, c.onGround ? 0 : 650);
        report.track = 292;
        addPositionToStream(a, report);
        if (c.taken) {
            ASSERT_EQ(a.stream.size(), 2u) << c.name;
            // From where it is, or after the report ahead for a taxi.
            EXPECT_DOUBLE_EQ(a.stream[0].lon, c.rolling ? a.lon : ahead.lon) << c.name;
            EXPECT_DOUBLE_EQ(a.stream[1].lon, turnOff.lon) << c.name;
        } else {
            ASSERT_EQ(a.stream.size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(a.stream[0].lon, ahead.lon) << c.name;
        }
    }
}

// A report on the ground behind an aircraft that its reckoning is landing puts it down there: in the
// air on its short final (below 500 ft) or down a runway's final, descending or level, on approach
// too; on the ground rolling out farther on than its roll can go back to by the report's time (60 s
// at the roll's reckoned 60 kt, no faster than a taxi's 43: 1.3 km), or standing where its
// reckoning landed it. Only after a reckoning: a report behind an aircraft flying or rolling toward
// its own reports is left to their rules. Elsewhere the report is left to the rules it always had:
// at circuit height an aircraft that turned in the gap (base and final) flies back down to it, one
// climbing out is no landing and flies back to it, a helicopter turns as it can, a report in the
// air is a turn, and a roll turns back to a turn-off within its reach.
TEST_F(LiveUpdate, AReportOnTheGroundBehindALandingPutsTheAircraftDownThere)
{
    enum Outcome { putDown, taken, refused };
    enum Landing { shortFinal, runwayFinal, climbingOut, climbing, rolling, reckonedDown };
    struct Case {
        const char* name;
        double aboveGroundFt; // in the air
        double behindM;       // the report, from where the aircraft is
        Outcome expected;
        Landing landing = shortFinal;
        std::uint32_t category = categoryLarge;
        bool approach = false;
        double track = 270; // degrees; the aircraft heads east
        double reportAlt = 0;
        bool reckoning = true; // else the aircraft flies toward its own last report
    };
    constexpr double groundFt = 300;
    // A roll at 80 kt goes back at a taxi's 43 kt at most, for the 30 s until the report's time and
    // the 30 s of the window after it: 1,330 m.
    const Case cases[] = {
        {"at 300 ft", 300, 1300, putDown},
        {"at circuit height", 1000, 1300, taken},
        {"down a runway's final at 1,000 ft", 1000, 1300, putDown, runwayFinal},
        {"climbing out at 300 ft", 300, 1300, taken, climbingOut},
        {"climbing at 300 ft", 300, 1300, taken, climbing},
        {"a helicopter", 300, 1300, taken, shortFinal, categoryRotorcraft},
        {"its report in the air", 300, 1300, taken, shortFinal, categoryLarge, false, 270, 500},
        {"on approach, turned off", 300, 1300, putDown, shortFinal, categoryLarge, true},
        // Refused as overshot, an A320 reckoned down at the user's airport raced back to it.
        {"on approach, along the final", 300, 1300, putDown, shortFinal, categoryLarge, true, 90},
        {"on approach, along the final, with no reckoning", 300, 1300, refused, shortFinal, categoryLarge, true, 90, 0,
         false},
        {"rolling out, within reach", 0, 500, taken, rolling},
        {"rolling out, just within reach", 0, 1200, taken, rolling},
        {"rolling out, just out of reach", 0, 1500, putDown, rolling},
        {"rolling out, out of reach", 0, 2500, putDown, rolling},
        {"rolling out on its own reports, out of reach", 0, 1500, taken, rolling, categoryLarge, false, 270, 0, false},
        {"standing where its reckoning landed it", 0, 500, putDown, reckonedDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        const bool onGround = c.landing == rolling || c.landing == reckonedDown;
        const double kt = c.landing == rolling ? 80 : c.landing == reckonedDown ? 0 : 130;
        LiveAircraft& a = aircraft(at(50, 8, tickCount, kt, onGround ? 0 : groundFt + c.aboveGroundFt),
                                   onGround ? phaseTaxi : phaseFlying, c.category);
        a.heading = 90 * degToRad;
        a.approach = c.approach ? 1 : 0;
        a.landingRoll = c.landing == rolling ? 1 : 0;
        a.reckonedDown = c.landing == reckonedDown ? 1 : 0;
        a.departing = c.landing == climbingOut ? 1 : 0;
        a.altRate = (c.landing == climbingOut || c.landing == climbing ? 1500 : -700) / 6000.0;
        a.staticCgHeight = 8;
        a.alt = groundFt + (onGround ? a.staticCgHeight : c.aboveGroundFt);
        a.heightAboveGround = onGround ? a.staticCgHeight : c.aboveGroundFt;
        if (c.reckoning) {
            extrapolatePosition(a, 5);
            a.stream.erase(a.stream.begin()); // on its way to the reckoned point
        }
        if (c.landing == runwayFinal) a.reckonedRunway = LandingDirection{};
        const LatLon here = destinationPoint(LatLon{a.lat, a.lon}, a.heading, 200 / 0.3048);
        a.lat = here.lat;
        a.lon = here.lon;
        const LatLon behind = destinationPoint(here, a.heading + 180 * degToRad, c.behindM / 0.3048);
        Position report = at(behind.lat, behind.lon, tickCount + 3000, 15, c.reportAlt);
        report.track = c.track;
        addPositionToStream(a, report);
        const Outcome outcome = a.lat == behind.lat ? putDown : a.stream.back().lat == behind.lat ? taken : refused;
        EXPECT_EQ(outcome, c.expected);
        if (outcome != putDown || c.expected != putDown) continue;
        // On the ground there, taxiing along the report's track, standing until the report's time.
        EXPECT_TRUE(a.onGround);
        EXPECT_EQ(a.phase, phaseTaxi);
        EXPECT_FALSE(a.landingRoll);
        EXPECT_FALSE(a.reckonedDown);
        EXPECT_EQ(a.extrapolations, 0);
        EXPECT_NEAR(a.heading, c.track * degToRad, 1e-9);
        EXPECT_DOUBLE_EQ(a.alt, groundFt + a.staticCgHeight);
        ASSERT_EQ(a.stream.size(), 1u);
        EXPECT_EQ(a.stream.front().time, report.time);
    }
}

// The feed's speed lags a landing roll: a report on the ground faster than the one before it is
// held to that one's speed, or the aircraft would speed up down the runway. Below 40 kt the roll
// has become a taxi, which may speed up, and a report in the air is a touch-and-go climbing away
// at its own speed.
TEST_F(LiveUpdate, ALandingRollsReportsAreHeldToTheSpeedBefore)
{
    struct Case {
        const char* name;
        double lastKt, reportKt, alt, expectedKt;
    };
    for (const Case& c : {Case{"rolling out", 60, 75, 0, 60}, Case{"taxiing off the runway", 25, 35, 0, 35},
                          Case{"a touch-and-go climbing away", 60, 75, 300, 75}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(33.935, -118.405, 100, c.lastKt), phaseTaxi);
        a.heading = 270 * degToRad;
        a.landingRoll = 1;
        const LatLon ahead = destinationPoint(LatLon{a.lat, a.lon}, a.heading, 300 / 0.3048);
        addPositionToStream(a, at(ahead.lat, ahead.lon, 1100, c.reportKt, c.alt));
        ASSERT_EQ(a.stream.size(), 2u);
        EXPECT_DOUBLE_EQ(a.stream.back().speed, c.expectedKt);
    }
}

// Rolling out west with two positions ahead of it, both beyond a turn-off report that comes behind
// them: both go, and the aircraft turns off there rather than roll on to the farther one and back.
TEST_F(LiveUpdate, ARollDropsThePositionsItsTurnOffLiesBehind)
{
    LiveAircraft& a = aircraft(at(33.935, -118.405, 100, 60), phaseTaxi);
    a.heading = 270 * degToRad;
    a.landingRoll = 1;
    const LatLon here{a.lat, a.lon};
    for (const double metres : {600.0, 900.0}) {
        const LatLon p = destinationPoint(here, a.heading, metres / 0.3048);
        a.stream.push_back(at(p.lat, p.lon, 100 + static_cast<std::uint32_t>(metres), 40));
    }
    const LatLon turnOff = destinationPoint(here, a.heading, 300 / 0.3048);
    addPositionToStream(a, at(turnOff.lat, turnOff.lon, 1500, 20));
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_DOUBLE_EQ(a.stream[1].lon, turnOff.lon);
}

TEST_F(LiveUpdate, ATouchAndGoKeepsItsCircuitsReportsOffTheRunwaysHeading)
{
    // N3988W's touch-and-go at Oakland County: rolling west (267 degrees) towards its last report
    // on the runway, it gets one climbing away on its crosswind (1,200 ft, west-south-west) and
    // goes around; the report after lies south of that one, 97 degrees off the runway's heading
    // seen from it. A roll drops positions a report behind it shows it would run past, but the
    // circuit's are no such positions: dropped, the aircraft rolled on to the runway report and
    // cut the corner to the next, 440 m off its climb. Rolling out on the ground, the turn-off's
    // report still drops the position beyond it.
    struct Case {
        const char* name;
        double alt; // ft, of the two reports after the runway's
        std::size_t kept;
    };
    for (const Case& c : {Case{"gone around", 1200, 3}, Case{"rolling out", 0, 2}}) {
        liveAircraft.clear();
        LiveAircraft& a = aircraft(at(42.66470, -83.43270, 100, 98), phaseTaxi, categoryLight);
        a.heading = 267 * degToRad;
        a.approach = 1;
        a.landingRoll = 1;
        Position crosswind = at(42.66240, -83.44170, 1800, 89, c.alt);
        crosswind.verticalSpeed = c.alt > 0 ? 896 : 0;
        addPositionToStream(a, crosswind);
        ASSERT_EQ(a.stream.size(), 2u) << c.name;
        EXPECT_EQ(a.departing != 0, c.alt > 0) << c.name;
        Position next = at(42.65330, -83.43930, 4200, 102, c.alt > 0 ? 1500 : 0);
        next.verticalSpeed = c.alt > 0 ? 448 : 0;
        addPositionToStream(a, next);
        ASSERT_EQ(a.stream.size(), c.kept) << c.name;
        EXPECT_DOUBLE_EQ(a.stream.back().lat, next.lat) << c.name;
    }
}

TEST_F(LiveUpdate, VerticalSpeedFollowsTheAltitudesWhereTheFeedGivesNoneOrContradictsThem)
{
    // Two reports 20 s (or the case's seconds) apart; the feed's vertical speed of the second
    // against the altitudes' own rate. Altitudes come in steps of 100 ft from many transponders:
    // a step the feed's vertical speed explains but for that rounding is no climb or descent,
    // unless the stream's first position, 25 s before, shows more than the rounding.
    struct Case {
        const char* name;
        double lastAlt, alt, feedVs, expectedVs;
        double seconds = 20;
        std::optional<double> firstAlt = std::nullopt;
    };
    const Case cases[] = {
        {"a few ft/min on a descent", 850, 600, -4, -750},
        {"a few ft/min on a climb", 1100, 1975, 18, 2625},
        {"none on a descent", 1000, 951, 0, -147},
        {"a descent while level", 2150, 2150, -1088, 0},
        {"agreeing: the feed's own", 1300, 1500, 768, 768},
        {"on the ground: untouched", 450, 0, -128, -128},
        {"level, one step up 6 s on", 4500, 4599, 127, 127, 6},
        {"level, one step down", 4600, 4500, -64, -64},
        {"a climb beyond the rounding", 4500, 4700, 64, 600},
        {"level over the stream, one step up", 4500, 4599, 127, 127, 6, 4600},
        {"a few ft/min, one step 5 s on, three over the stream", 1000, 900, -4, -1200, 5, 1300},
    };
    for (const Case& c : cases) {
        LiveAircraft& a = aircraft(at(34.0, -118.29, 1000, 150, c.firstAlt.value_or(c.lastAlt)), phaseFlying);
        if (c.firstAlt) a.stream.push_back(at(34.0, -118.3, 3500, 150, c.lastAlt));
        a.stream.front().time = c.firstAlt ? 1000 : 3500;
        Position p = at(34.0, -118.31, 3500 + static_cast<std::uint32_t>(c.seconds * 100), 150, c.alt);
        p.verticalSpeed = c.feedVs;
        const std::size_t before = a.stream.size();
        addPositionToStream(a, p);
        ASSERT_EQ(a.stream.size(), before + 1) << c.name;
        EXPECT_DOUBLE_EQ(a.stream.back().verticalSpeed, c.expectedVs) << c.name;
    }
}

} // namespace
