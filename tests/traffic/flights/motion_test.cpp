// Motion of single live aircraft, driven step by step: timing, speeds, turns, curves, dead
// reckoning, leaving the stand, holding, take-off, flare, approach, and the injection range.
#include "../positions.h"
#include "airports/runways.h"
#include "foundation/geometry.h"
#include "foundation/parameters/parameter_table.h"
#include "links/simconnect_client.h"
#include "links/simconnect_queues.h"
#include "links/udp_receiver.h"
#include "traffic/flights/motion.h"
#include "traffic/parking/park_airports.h"
#include "traffic/run/range.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double feetPerNm = 6076.11549;

using qtest::at;

class Motion : public ::testing::Test {
protected:
    void SetUp() override
    {
        liveAircraft.reserve(16);
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
    }
    LiveAircraft& aircraft(std::vector<Position> stream, std::uint32_t category = categoryLarge)
    {
        FlightRecord r;
        r.callsign = "TST" + std::to_string(liveAircraft.size());
        r.type = "A320";
        r.airline = "TST";
        r.flightId = 20001 + static_cast<std::uint32_t>(liveAircraft.size());
        r.category = category;
        r.radius = 0.0096;
        r.baseTurnRate = r.turnRate = categoryBaseTurnRate(category);
        r.rotationTicks = categoryRotationTicks(category);
        r.climbPitchTicks = categoryClimbPitchTicks(category);
        r.flareTicks = categoryFlareTicks(category);
        r.rotationPitch = categoryRotationPitch(category) * degToRad;
        r.climbPitch = categoryClimbPitch(category) * degToRad;
        r.maxClimbRate = categoryMaxClimbRate(category);
        r.standTaxiSpeed = categoryStandTaxiSpeed(category);
        LiveAircraft& a = liveAircraft.emplace_back(stream.front(), std::move(r), 0.0);
        for (std::size_t k = 1; k < stream.size(); ++k) a.stream.push_back(stream[k]);
        a.state = stateActive;
        a.objectid = 500 + static_cast<std::uint32_t>(liveAircraft.size());
        a.lat = stream.front().lat;
        a.lon = stream.front().lon;
        a.alt = stream.front().alt;
        a.onGround = stream.front().airborne ? 0 : 1;
        clearCurve(a);
        return a;
    }
    // The client events queued so far (taken off the queue).
    std::vector<ClientEvent> events()
    {
        std::lock_guard lock(simConnectMutex);
        std::vector<ClientEvent> out;
        out.swap(clientEventQueue);
        return out;
    }
    static std::vector<std::uint32_t> dataOf(const std::vector<ClientEvent>& events, std::uint32_t id)
    {
        std::vector<std::uint32_t> out;
        for (const ClientEvent& e : events)
            if (e.eventId == id) out.push_back(e.data);
        return out;
    }
    TrafficHarness h;
};

TEST_F(Motion, NextPositionTimeFollowsTheWindows)
{
    struct Case {
        std::int32_t extrapolations;
        std::uint32_t own, clock, ticks, expected;
    };
    // Windows: ahead 1000, back 1000.
    const Case cases[] = {
        {0, 5000, 4000, 500, 4500},      // inside the window: clock + ticks
        {0, 5000, 4000, 3000, 6000},     // too late: own time + ahead window
        {0, 5000, 3000, 100, 4000},      // too early: own time - back window
        {0, 5000, 6500, 25, 6500},       // a passed leg is never set before the clock
        {1, 5000, 4000, 3000, 7000},     // prolonged stream: clock + ticks
        {0, 100, 4294967000u, 800, 504}, // the tick counter wraps: compared as signed values
    };
    for (const Case& c : cases) {
        LiveAircraft& a = aircraft({at(50, 8, 0), at(50, 8.01, c.own)});
        a.extrapolations = c.extrapolations;
        tickCount = c.clock;
        setNextPositionTime(a, c.ticks);
        EXPECT_EQ(a.stream[1].time, c.expected) << c.own << " " << c.clock << " " << c.ticks;
    }
}

TEST_F(Motion, SegmentSpeed)
{
    struct Case {
        double v1, v2;
        std::uint32_t t1, t2;
        double expected;
    };
    // The leg is 0.6 nm (0.01 degree of latitude).
    const Case cases[] = {
        {20, 30, 0, 100, 25},    // mean of both speeds
        {0, 30, 0, 100, 15},     // from a standstill: half the next speed
        {0, 0, 0, 3600, 60},     // both 0: from distance and time
        {0, 0, 500, 100, 8640},  // a time that went back counts as 25 ticks
        {0, 0, 0, 360000000, 1}, // never below 1 kt
    };
    for (const Case& c : cases) {
        LiveAircraft& a = aircraft({at(50, 8, c.t1, c.v1), at(50.01, 8, c.t2, c.v2)});
        EXPECT_NEAR(segmentSpeed(a), c.expected, 0.01) << c.v1 << " " << c.v2 << " " << c.t2;
    }
}

TEST_F(Motion, TickSpansNeverReachTheCastUnguarded)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [ticks, expected] : {std::pair<double, std::uint32_t>{12.4, 12},
                                          {12.5, 13},
                                          // Halved up by adding a half, this rounds to 1.
                                          {0.49999999999999994, 0},
                                          {0.0, 0},
                                          {-5.0, 0},
                                          {-inf, 0},
                                          {inf, longestTickSpan},
                                          {std::nan(""), longestTickSpan},
                                          {1e300, longestTickSpan},
                                          {8640000.4, longestTickSpan}}) {
        EXPECT_EQ(gf_tickSpan(ticks), expected) << ticks;
    }
    // A pull-out at a taxi speed of 0 takes the longest span instead of an undefined one.
    LiveAircraft& a = aircraft({at(50, 8, 0), at(50.01, 8, 500, 5)});
    a.parkLat = 50;
    a.parkLon = 8;
    a.standTaxiSpeed = 0.0;
    tickCount = 100;
    pullOut(a);
    EXPECT_EQ(a.stream[1].time, 100 + longestTickSpan);
}

TEST_F(Motion, HeadingWrapsAndTurnsTheShortWay)
{
    // The signed difference lies in (-pi, pi].
    EXPECT_DOUBLE_EQ(wrapSigned(pi), pi);
    EXPECT_DOUBLE_EQ(wrapSigned(-pi), pi);
    EXPECT_NEAR(wrapSigned(1.5 * pi), -0.5 * pi, 1e-12);
    EXPECT_NEAR(wrapSigned(-1.5 * pi), 0.5 * pi, 1e-12);
    EXPECT_NEAR(wrapSigned(359.0 * degToRad - 1.0 * degToRad), -2.0 * degToRad, 1e-12);

    struct Case {
        double heading, target, expected; // degrees
    };
    const double rate = categoryBaseTurnRate(categoryLarge) * radToDeg; // 0.07 deg per tick
    const Case cases[] = {
        {359.98, 1.0, 359.98 + rate - 360.0},                     // across north to the right, back into [0, 360)
        {0.02, 359.0, 360.0 + 0.02 - rate},                       // across north to the left
        {179.0, 181.0, 179.0 + rate},                             // across south
        {181.0, 179.0, 181.0 - rate},         {90.0, 90.4, 90.0}, // within half a degree: no turn
        {90.0, 270.1, 90.0 - rate},                               // just over 180: the left turn is shorter
    };
    for (const Case& c : cases) {
        LiveAircraft& a = aircraft({at(50, 8, 0, 10), at(50.001, 8, 1000, 10)});
        setPhase(a, phaseTaxi);
        a.turnInPlace = 1;
        a.heading = c.heading * degToRad;
        a.bearingToNext = c.target * degToRad;
        moveLiveAcTick(a);
        EXPECT_NEAR(a.heading * radToDeg, c.expected, 1e-9) << c.heading << " -> " << c.target;
        EXPECT_GE(a.heading, 0.0);
        EXPECT_LT(a.heading, twoPi);
    }
}

TEST_F(Motion, TurnRateFollowsTheTurnAndTheLeg)
{
    struct Case {
        double angle;  // degrees, the turn in place
        double legNm;  // next position north of the current one
        double speed;  // kt
        double factor; // expected turnRate / baseTurnRate
    };
    const double base = categoryBaseTurnRate(categoryLarge);
    // ticks = leg * 360000 / speed; turnTicks = round(angle / base / 100).
    const auto ratio = [base](double angle, double leg, double speed) {
        return std::max(std::round(leg * 360000.0 / speed), 25.0) / std::max(std::round(angle / base / 100.0), 1.0);
    };
    const double r1 = ratio(10, 0.05, 10);
    const double r2 = ratio(40, 0.01, 10);
    const double r3 = ratio(60, 0.05, 10);
    const double r4 = ratio(120, 0.05, 10);
    const Case cases[] = {
        {10, 0.05, 10, 1.0 / std::min({r1 * 10.0 / 10, r1 * 30.0 / 1852.0 / 0.05, r1})},
        {40, 0.01, 10, 1.0 / (r2 >= 1.2 ? std::min({r2 * 10.0 / 40, r2 * 30.0 / 1852.0 / 0.01, r2}) : r2)},
        {60, 0.05, 10, std::min(r3, 60.0 / 30.0)},
        {120, 0.05, 10, std::min(r4, 90.0 / 30.0)},
    };
    for (const Case& c : cases) {
        LiveAircraft& a = aircraft({at(50, 8, 0, c.speed), at(50 + c.legNm / 60.0, 8, 100000, c.speed)});
        setPhase(a, phaseTaxi);
        a.turnInPlace = 1;
        a.headingDiff = c.angle;
        a.backWindow = a.aheadWindow = 1000;
        retimeNextPosition(a);
        EXPECT_NEAR(a.turnRate / base, c.factor, 1e-9) << c.angle;
        EXPECT_EQ(a.aheadWindow, c.angle >= 90 ? 2000u : 1000u);
    }
    // The bank rate: toward the turn, within the maximum bank and the roll rate.
    LiveAircraft& a = aircraft({at(50, 8, 0, 200, 5000), at(50.1, 8, 1000, 200, 5000)});
    setBankRate(a, 0.1, 1000);
    EXPECT_NEAR(a.bankRate, -0.1 / 1000, 1e-12);
    setBankRate(a, 2.0, 1);
    EXPECT_NEAR(a.bankRate, -categoryRollRate(categoryLarge), 1e-12);
    a.bank = -categoryMaxBank(categoryLarge);
    setBankRate(a, 2.0, 100);
    EXPECT_NEAR(a.bankRate, 0.0, 1e-12); // already at the maximum bank
}

TEST_F(Motion, AirborneTurnsOntoTheirLegTakeSecondsAndEndThere)
{
    // Heading north, the next report 30 or 90 degrees off: a 40 s leg at 150 kt. The turn runs at
    // the rate of a banked turn, some 3.4 degrees a second, and ends on the leg's bearing: also
    // while still climbing out in the take-off phase, where it once ran on for the whole leg.
    // Far off the leg (90 degrees) the aeroplane turns as in a steep turn, twice as fast: it moves
    // along the leg meanwhile, sideways. With a tailwind (200 kt over the ground) the turn still runs
    // at the rate of its airspeed: the ground speed only counts where it is the slower. Down to 20 kt
    // and no slower: at 10 kt over the ground (a helicopter slowing to a hover) it would spin.
    struct Case {
        std::uint32_t phase;
        double turn;         // degrees
        double degPerSecond; // the turn's rate
        double groundKt = 150;
    };
    for (const Case& c : {Case{phaseFlying, 30, 3.4}, Case{phaseFlying, -90, 6.8}, Case{phaseTakeOff, 30, 3.4},
                          Case{phaseFlying, 30, 3.4, 200}, Case{phaseFlying, 30, 25.5, 10}}) {
        SCOPED_TRACE(testing::Message() << phaseName(c.phase) << " " << c.turn << " " << c.groundKt << " kt");
        liveAircraft.clear();
        const LatLon next = destinationPoint(LatLon{50, 8}, c.turn * degToRad, 150.0 * 40 / 3600 * feetPerNm);
        std::vector<Position> stream{at(50, 8, 0, 150, 3000), at(next.lat, next.lon, 4000, 150, 3000)};
        for (Position& p : stream) p.speed = c.groundKt;
        LiveAircraft& a = aircraft(stream);
        a.onGround = 0;
        a.heading = 0;
        a.heightAboveGround = 500; // a take-off stays one below 800 ft
        a.rotationCounter = -400;  // past the rotation
        setPhase(a, c.phase);
        tickCount = 0;
        nextPos(a);
        const double leg = c.turn * degToRad;
        int ticksToLeg = -1;
        double largestStep = 0, worstAtEnd = 0;
        for (int tick = 1; tick <= 4000; ++tick) {
            const double before = a.heading;
            tickCount = static_cast<std::uint32_t>(tick);
            moveLiveAcTick(a);
            largestStep = std::max(largestStep, std::fabs(wrapSigned(a.heading - before)));
            if (ticksToLeg < 0 && std::fabs(wrapSigned(a.heading - leg)) <= 0.5 * degToRad) ticksToLeg = tick;
            if (tick > 3800) worstAtEnd = std::max(worstAtEnd, std::fabs(wrapSigned(a.heading - leg)));
        }
        EXPECT_EQ(a.phase, c.phase);
        EXPECT_LE(largestStep, 1.05 * c.degPerSecond / 100 * degToRad); // per tick
        EXPECT_NEAR(ticksToLeg, std::fabs(c.turn) / c.degPerSecond * 100,
                    0.1 * std::fabs(c.turn) / c.degPerSecond * 100);
        EXPECT_LE(worstAtEnd, 0.01 * degToRad); // on the leg, not past it
    }
}

// An airborne leg keeps to its report's time as far as its speed allows: a late aircraft flies up
// to a quarter faster than reported (rejoining its reports after a reckoning, or departing, 1.75
// times if a jet, 1.3 times if a light aircraft), and climbs faster in proportion; an early one
// slows down by a twentieth, by up to a third on a straight leg (both reports' tracks along it), a
// quarter rejoining. A reckoned leg keeps its speed; a helicopter never arrives before its report,
// and hurries at its own speed only.
TEST_F(Motion, AirborneLegsKeepToTheirReportsTimesWithinTheirSpeed)
{
    struct Case {
        const char* name;
        std::uint32_t due; // ticks from now; flown at its speed the leg takes 1000
        double expectedTicks;
        std::uint32_t category = categoryLarge;
        bool rejoining = false, departing = false, straight = false;
        std::int32_t extrapolations = 0;
    };
    const Case cases[] = {
        {"on time", 900, 900},
        {"late", 500, 800},
        {"late, rejoining", 300, 1000 / 1.75, categoryLarge, true},
        {"late, departing", 300, 1000 / 1.75, categoryLarge, false, true},
        {"a light aircraft late, rejoining", 300, 1000 / 1.3, categoryLight, true},
        {"early", 2000, 1050},
        {"early, rejoining", 2000, 1250, categoryLarge, true},
        {"early on a straight leg", 2000, 1500, categoryLarge, false, false, true},
        {"a little early on a straight leg", 1300, 1300, categoryLarge, false, false, true},
        {"reckoned", 300, 1000, categoryLarge, false, false, false, 2},
        {"a helicopter early", 2000, 2000, categoryRotorcraft},
        {"a helicopter late", 300, 1000, categoryRotorcraft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        const LatLon there = destinationPoint(LatLon{50, 8}, pi / 2, 150.0 * 10 / 3600 * feetPerNm);
        Position cur = at(50, 8, 0, 150, 5000);
        Position next = at(there.lat, there.lon, c.due, 150, 5000);
        cur.track = next.track = c.straight ? 90 : 60;
        LiveAircraft& a = aircraft({cur, next}, c.category);
        a.heading = pi / 2;
        a.heightAboveGround = 5000;
        a.backWindow = a.aheadWindow = 5000;
        a.rejoining = c.rejoining ? 1 : 0;
        a.departing = c.departing ? 1 : 0;
        a.extrapolations = c.extrapolations;
        tickCount = 0;
        nextPos(a);
        ASSERT_EQ(a.stream.size(), 1u);
        EXPECT_NEAR(a.stream.front().time, c.expectedTicks, 1.0);
        EXPECT_NEAR(a.paceFactor, std::max(1000.0 / c.expectedTicks, 1.0), 0.002);
    }
}

// Low down (below 1000 ft, 2000 ft on approach) a feed that gives the attitude sets the turn: the
// aircraft turns to the feed's heading, not onto the leg. It banks as the feed says at any height,
// and without the feed's attitude into its turn.
TEST_F(Motion, LowDownTheFeedsAttitudeSetsTheTurnAndTheBank)
{
    struct Case {
        double aboveGround; // ft
        bool approach, fromFeed;
        double expectedHeadingDeg, expectedBankDeg;
    };
    for (const Case& c : {Case{800, false, true, 100, -20}, Case{1500, false, true, 90, -20},
                          Case{1500, true, true, 100, -20}, Case{800, false, false, 90, -10}}) {
        SCOPED_TRACE(testing::Message() << c.aboveGround << " ft" << (c.approach ? ", on approach" : "")
                                        << (c.fromFeed ? ", the feed's attitude" : ""));
        liveAircraft.clear();
        Position next = at(50, 8.02, 1000, 150, 1500);
        if (c.fromFeed) {
            next.attitudeFromFeed = true;
            next.trueHeading = 100 * degToRad;
            next.bank = -20 * degToRad;
        }
        LiveAircraft& a = aircraft({at(50, 8, 0, 150, 1500), next});
        a.heading = 80 * degToRad;
        a.bank = 5 * degToRad;
        a.bearingToNext = pi / 2;
        a.heightAboveGround = c.aboveGround;
        a.approach = c.approach ? 1 : 0;
        tickCount = 0;
        airborneStep(a);
        EXPECT_EQ(a.phase, phaseFlying); // any step in the air
        EXPECT_NEAR(a.headingTarget * radToDeg, c.expectedHeadingDeg, 1e-9);
        EXPECT_NEAR(a.bankRate, (c.expectedBankDeg - 5) * degToRad / 1000, 1e-12);
    }
}

TEST_F(Motion, CurveOfAGroundTurn)
{
    CurveSegment c;
    c.originLat = 50;
    c.originLon = 8;
    c.startT = 0;
    c.endT = 1;
    c.controlNorth = 100;
    c.controlEast = 0;
    c.endNorth = 100;
    c.endEast = 100;
    LatLon p;
    double headingRad = -1;
    ASSERT_TRUE(evaluateCurveSegment(c, 0, p, headingRad));
    EXPECT_DOUBLE_EQ(p.lat, 50);
    EXPECT_DOUBLE_EQ(headingRad, 0); // leaving northward
    ASSERT_TRUE(evaluateCurveSegment(c, 0.5, p, headingRad));
    EXPECT_NEAR(p.lat, 50 + 75.0 / 111132.95, 1e-12);
    EXPECT_NEAR(p.lon, 8 + 25.0 / (111132.95 * std::cos(50 * degToRad)), 1e-12);
    EXPECT_NEAR(headingRad, pi / 4, 1e-12);
    ASSERT_TRUE(evaluateCurveSegment(c, 1, p, headingRad));
    EXPECT_NEAR(headingRad, pi / 2, 1e-12); // arriving eastward
    // Halfway the nose points along the chord from the start to the end, however wide the turn.
    CurveSegment longer = c;
    longer.endNorth = 150;
    ASSERT_TRUE(evaluateCurveSegment(longer, 0.5, p, headingRad));
    EXPECT_NEAR(headingRad, std::atan2(100.0, 150.0), 1e-12);
    // Outside its range or without a control point it fails and leaves the outputs alone.
    p = LatLon{1, 2};
    EXPECT_FALSE(evaluateCurveSegment(c, 1.01, p, headingRad));
    c.controlEast = std::nan("");
    EXPECT_FALSE(evaluateCurveSegment(c, 0.5, p, headingRad));
    EXPECT_DOUBLE_EQ(p.lat, 1);

    // Along the curve, the parameter stops short of its end.
    LiveAircraft& a = aircraft({at(50, 8, 0, 10), at(50.001, 8, 100, 10), at(50.001, 8.001, 200, 10)});
    setPhase(a, phaseTaxi);
    a.heading = 0;
    setupCurve(a);
    EXPECT_EQ(a.stream.size(), 2u); // the control point left the stream
    a.curveStep = 0.3;
    for (int k = 0; k < 5; ++k) moveLiveAcTick(a);
    EXPECT_DOUBLE_EQ(a.curveT, 0.999999);
    EXPECT_NEAR(a.lat, 50.001, 1e-6);
    EXPECT_NEAR(a.lon, 8.001, 1e-6);
}

// A taxi turn on an airfield that straddles 180 degrees: the curve and the middle point inserted
// before a speed change stay a few metres long instead of sweeping round the globe.
TEST_F(Motion, GroundTurnsAndMidPointsAcrossTheAntimeridian)
{
    LiveAircraft& a =
        aircraft({at(50, 179.9995, 0, 10), at(50.001, 179.9995, 100, 10), at(50.001, -179.9995, 200, 10)});
    setPhase(a, phaseTaxi);
    a.heading = 0;
    setupCurve(a);
    EXPECT_LT(std::fabs(a.curveEndX), 100.0); // metres east, not 25,000 km west
    a.curveStep = 0.3;
    for (int k = 0; k < 5; ++k) moveLiveAcTick(a);
    EXPECT_NEAR(a.lat, 50.001, 1e-6);
    EXPECT_NEAR(a.lon, -179.9995, 1e-6);

    LiveAircraft& b = aircraft({at(50, 179.999, 0, 10), at(50, -179.999, 100, 20)});
    insertMidPosition(b);
    ASSERT_EQ(b.stream.size(), 3u);
    EXPECT_NEAR(std::fabs(b.stream[1].lon), 180.0, 1e-9);
    // Halfway in time too, and at the mean speed: the aircraft changes its speed in two steps.
    EXPECT_EQ(b.stream[1].time, 50u);
    EXPECT_DOUBLE_EQ(b.stream[1].speed, 15.0);
}

TEST_F(Motion, DeadReckoning)
{
    struct Case {
        const char* name;
        bool onGround, landingRoll, departing, approach, parked;
        double speed, alt;
        std::int32_t n;
        double expectedSpeed, expectedVs;
        bool stop;
        std::uint32_t dt; // ticks after the current position
        std::uint32_t category = categoryLarge;
        double vs = 0;                     // ft/min, of the current position
        double aboveGround = 2500;         // ft
        double expectedAlt = std::nan(""); // in the air; NaN: level
        double flown = vs;                 // ft/min, the aircraft's own rate on the leg that ended
        bool takingOff = false;
    };
    const Case cases[] = {
        {"parked", true, false, false, false, true, 0, 0, 1, 0, 0, true, 60480000},
        {"parked, its report moving", true, false, false, false, true, 5, 0, 1, 0, 0, true, 60480000},
        {"taxi", true, false, false, false, false, 12, 0, 10, 0, 0, true, 300},
        {"roll 150", true, true, false, false, false, 150, 0, 10, 100, 0, false, 300},
        {"roll 90", true, true, false, false, false, 90, 0, 10, 60, 0, false, 300},
        {"roll 50", true, true, false, false, false, 50, 0, 10, 20, 0, false, 300},
        {"depart 30", true, false, true, false, false, 30, 0, 10, 40, 0, false, 300},
        {"depart 50", true, false, true, false, false, 50, 0, 10, 80, 0, false, 300},
        {"depart 120", true, false, true, false, false, 120, 0, 10, 150, 600, false, 300},
        {"depart 170", true, false, true, false, false, 170, 0, 10, 180, 2400, false, 300},
        {"cruise", false, false, false, false, false, 400, 30000, 8, 380, 0, false, 800},
        // The reported vertical speed carries on; level as reports in 25 ft steps tell it, it holds.
        {"climbing", false, false, false, false, false, 400, 15000, 8, 380, 4700, false, 800, categoryLarge, 4700,
         14000, 15626.67},
        {"descending", false, false, false, false, false, 250, 5000, 8, 237.5, -1500, false, 800, categoryLarge, -1500,
         4000, 4800},
        {"nearly level", false, false, false, false, false, 250, 5000, 8, 237.5, -120, false, 800, categoryLarge, -120},
        // No steeper than the aircraft flew on the leg that brought it there, nor against it.
        {"descending steeper than flown", false, false, false, false, false, 250, 5000, 8, 237.5, -1800, false, 800,
         categoryLarge, -1800, 4000, 4960, -300},
        {"climbing, flown level", false, false, false, false, false, 250, 5000, 8, 237.5, 1800, false, 800,
         categoryLarge, 1800, 4000, std::nan(""), 0},
        {"climbing, flown descending", false, false, false, false, false, 250, 5000, 8, 237.5, 1800, false, 800,
         categoryLarge, 1800, 4000, std::nan(""), -600},
        {"descending, flown climbing", false, false, false, false, false, 250, 5000, 8, 237.5, -1800, false, 800,
         categoryLarge, -1800, 4000, std::nan(""), 600},
        // A descent stops 500 ft above the ground: away from a runway's final, where it lands is for
        // the reports to show. Below that height it holds (on a runway's final it goes down the
        // glide path: Motion.AReckoningDownARunwaysFinalLandsInItsTouchdownZone), a helicopter too.
        {"descending low", false, false, false, false, false, 150, 1000, 8, 142.5, -1500, false, 800, categoryLarge,
         -1500, 600, 900},
        {"descending below 500 ft", false, false, false, false, false, 130, 700, 8, 123.5, -700, false, 800,
         categoryLarge, -700, 300},
        {"descending at 50 ft", false, false, false, false, false, 130, 450, 8, 123.5, -700, false, 800, categoryLarge,
         -700, 50},
        {"helicopter low", false, false, false, false, false, 60, 700, 8, 57, -700, false, 800, categoryRotorcraft,
         -700, 300},
        // On approach it sinks where its reports went down, to the same floor; a level pair holds.
        {"approach", false, false, false, true, false, 200, 3000, 8, 180, -667, false, 800, categoryLarge, -800, 2500,
         2919.96},
        {"approach late", false, false, false, true, false, 200, 3000, 3, 200, -667, false, 800, categoryLarge, -800,
         2500, 2919.96},
        {"approach level", false, false, false, true, false, 200, 3000, 8, 180, 0, false, 800},
        {"approach down to the floor", false, false, false, true, false, 200, 1000, 8, 180, 0, false, 800,
         categoryLarge, -800, 540, 960},
        {"approach at 50 ft", false, false, false, true, false, 150, 50, 8, 135, 0, false, 800, categoryLarge, -800,
         50},
        {"hovering", false, false, false, false, false, 1, 1900, 8, 0, 0, true, 800, categoryRotorcraft},
        {"slow helicopter", false, false, false, false, false, 4, 1900, 8, 3.8, 0, false, 800, categoryRotorcraft},
        // An aeroplane never slower than its category flies: from a field that stood still at
        // 1 kt it crawled along at 1 kt.
        {"no hover without rotors", false, false, false, false, false, 1, 1900, 8,
         categorySlowestAirborneKt(categoryLarge), 0, false, 800},
        // Climbing out as reported up to a usual first climb, whatever the lift-off flew; with no
        // vertical speed in the feed, that usual climb.
        {"climb-out", false, false, false, false, false, 76, 950, 8, 72.2, 576, false, 800, categoryLight, 576, 770,
         1026.8, 1500, true},
        {"climb-out steeper than usual", false, false, false, false, false, 153, 150, 8, 145.35, 1500, false, 800,
         categoryLarge, 2432, 25, 350, 200, true},
        {"climb-out sinking", false, false, false, false, false, 76, 950, 8, 72.2, 0, false, 800, categoryLight, -256,
         770, std::nan(""), 1500, true},
        {"climb-out unreported", false, false, false, false, false, 76, 950, 8, 72.2, 1500, false, 800, categoryLight,
         0, 770, 1150, 1500, true},
    };
    for (const Case& c : cases) {
        Position front = at(50, 8, 1000, c.speed, c.alt);
        front.verticalSpeed = c.vs;
        LiveAircraft& a = aircraft({front}, c.category);
        a.heightAboveGround = c.aboveGround;
        a.altRate = c.flown / 6000.0;
        a.onGround = c.onGround ? 1 : 0;
        a.landingRoll = c.landingRoll;
        a.departing = c.departing;
        a.approach = c.approach;
        a.heading = pi / 2;
        if (c.parked) setPhase(a, phaseParked);
        if (c.takingOff) setPhase(a, phaseTakeOff);
        extrapolatePosition(a, c.n);
        ASSERT_EQ(a.stream.size(), 2u) << c.name;
        const Position& p = a.stream[1];
        EXPECT_EQ(a.extrapolations, c.n) << c.name;
        EXPECT_DOUBLE_EQ(p.speed, c.expectedSpeed) << c.name;
        EXPECT_DOUBLE_EQ(p.verticalSpeed, c.expectedVs) << c.name;
        EXPECT_EQ(p.stop != 0, c.stop) << c.name;
        EXPECT_EQ(p.time, 1000 + c.dt) << c.name;
        const double step = c.onGround ? 3.0 : 8.0;
        const double moved = distanceNm(LatLon{50, 8}, LatLon{p.lat, p.lon});
        EXPECT_NEAR(moved, c.stop ? 0.0 : step * 100 * c.expectedSpeed / 360000.0, 1e-6) << c.name;
        if (!c.stop) {
            EXPECT_NEAR(initialBearing(LatLon{50, 8}, LatLon{p.lat, p.lon}), pi / 2, 1e-3) << c.name;
        }
        if (!c.onGround) {
            EXPECT_NEAR(p.alt, std::isnan(c.expectedAlt) ? c.alt : c.expectedAlt, 0.01) << c.name;
        }
    }
}

// A reckoning in the air on a runway's final (here 09 at 300 ft, 2,500 m long) goes toward the
// touchdown zone's aiming point, down the glide path, whatever the last reports' heights did (held
// level into the freeze here); the step that reaches the touchdown zone ends there on the runway,
// and the next one rolls along the runway's course. No final for an aeroplane climbing away, a
// helicopter, one slower than a final is flown or one heading across the runway.
TEST_F(Motion, AReckoningDownARunwaysFinalLandsInItsTouchdownZone)
{
    const LatLon threshold{50, 8};
    TrafficHarness::addRunway(threshold, 90, 2500, 300);
    enum Expected { glidePath, touchdown, none };
    struct Case {
        const char* name;
        double outM, southM, headingDeg, aboveFt, vs, kt;
        Expected expected;
        std::uint32_t category = categoryLarge;
    };
    const Case cases[] = {
        {"held at 200 ft, 600 m out", 600, 0, 90, 200, 0, 140, glidePath},
        {"descending at 400 ft, 1 nm out", 1852, 0, 90, 400, -700, 140, glidePath},
        {"held below the glide path", 1852, 0, 90, 250, 0, 140, glidePath},
        {"350 m beside, 22 degrees off", 2500, 350, 68, 350, 0, 120, glidePath, categoryLight},
        {"at 40 ft, 200 m out", 200, 0, 90, 40, -700, 140, touchdown},
        {"climbing away", 600, 0, 90, 100, 1000, 140, none},
        {"a helicopter", 600, 0, 90, 100, 0, 60, none, categoryRotorcraft},
        {"slower than a final", 600, 0, 90, 100, 0, 30, none},
        {"heading across the runway", 600, 0, 130, 100, 0, 140, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        const LatLon from = destinationPoint(destinationPoint(threshold, 270 * degToRad, c.outM / 0.3048),
                                             180 * degToRad, c.southM / 0.3048);
        Position front = at(from.lat, from.lon, 1000, c.kt, 300 + c.aboveFt);
        front.verticalSpeed = c.vs;
        front.track = c.headingDeg;
        LiveAircraft& a = aircraft({front}, c.category);
        a.heading = c.headingDeg * degToRad;
        a.heightAboveGround = c.aboveFt;
        a.altRate = c.vs / 6000.0;
        extrapolatePosition(a, 8);
        ASSERT_EQ(a.stream.size(), 2u);
        const Position& p = a.stream[1];
        EXPECT_EQ(a.reckonedRunway.has_value(), c.expected != none);
        if (c.expected == none) {
            EXPECT_GE(p.alt, front.alt);
            continue;
        }
        const RunwayFinal start = finalOf(*a.reckonedRunway, from);
        if (c.expected == glidePath) {
            // On its way to the touchdown point, down toward the glide path (above it, along the line
            // to the point), never below it; below it, level until the path meets it.
            EXPECT_NEAR(initialBearing(from, at(p)), initialBearing(from, start.touchdown), 0.2 * degToRad);
            const double left = finalOf(*a.reckonedRunway, at(p)).toTouchdownNm;
            EXPECT_LE(p.alt, front.alt);
            if (c.aboveFt > glidePathFt(start.toTouchdownNm)) {
                EXPECT_LT(p.alt, front.alt);
            }
            EXPECT_GE(p.alt - 300, std::min(c.aboveFt, glidePathFt(left)) - 0.01);
            EXPECT_LE(p.alt - 300, std::max(glidePathFt(left), c.aboveFt * left / start.toTouchdownNm) + 0.01);
            EXPECT_EQ(p.time, 1000u + 800u);
            continue;
        }
        // Down in the touchdown zone, sooner than a whole step; the roll gets its steps.
        EXPECT_FALSE(p.airborne);
        EXPECT_LT(nmToMetres(distanceNm(at(p), start.touchdown)), 1.0);
        EXPECT_LT(p.time, 1000u + 800u);
        EXPECT_TRUE(a.reckonedDown);
        EXPECT_EQ(a.extrapolations, 11);
        // Before the simulator tells the contact, the next step is the landing roll's, along the runway.
        a.stream.pop_front();
        extrapolatePosition(a, a.extrapolations - 1);
        ASSERT_EQ(a.stream.size(), 2u);
        EXPECT_NEAR(initialBearing(at(p), at(a.stream[1])), 90 * degToRad, 0.1 * degToRad);
        EXPECT_FALSE(a.stream[1].airborne);
        EXPECT_EQ(a.stream[1].time, p.time + 300);
    }
}

// An airborne leg is timed from where the aircraft is: a reckoning that carried it halfway to
// its next point leaves half the leg to fly, not all of it (timed from the point it reached, it
// got to the next one late). On its point, give or take the rounding of its steps, the leg is the
// whole way. 0.1 degrees of latitude are 6 nm, 10,800 ticks at 200 kt.
TEST_F(Motion, AnAirborneLegIsTimedFromWhereTheAircraftIs)
{
    const struct {
        const char* what;
        double lat;
        double ticks;
    } cases[] = {{"on its point", 50.0, 10800},
                 {"on its point but for the rounding of its steps", 50.0 + 1e-12, 10800},
                 {"halfway, where a reckoning left it", 50.05, 5400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        LiveAircraft& a = aircraft({at(50, 8, 0, 200, 5000), at(50.1, 8, 10800, 200, 5000)});
        setPhase(a, phaseFlying);
        a.extrapolations = 1;
        a.lat = c.lat;
        tickCount = 0;
        nextPos(a);
        ASSERT_EQ(a.stream.size(), 1U);
        EXPECT_NEAR(a.stream[0].time, c.ticks, 25.0);
    }
}

// A reckoning goes the way the aircraft heads (east here), unless in the air the last report's own
// track lies more than 45 degrees off it: the heading is the chord of the last leg, and the feed's
// positions jitter where its tracks hold steady. A helicopter's tracks swing about in an orbit, and
// on the ground the heading is the runway's or the taxiway's.
TEST_F(Motion, AReckoningInTheAirGoesAlongTheReportsOwnTrackWhereItLeavesTheHeading)
{
    struct Case {
        const char* name;
        double track; // degrees, 0: none
        std::uint32_t category;
        bool onGround;
        double expectedDeg;
    };
    for (const Case& c :
         {Case{"track far off", 330, categoryLight, false, 330},
          Case{"track far off the other way", 150, categoryLarge, false, 150},
          Case{"track near the heading", 120, categoryLight, false, 90}, Case{"no track", 0, categoryLight, false, 90},
          Case{"helicopter", 330, categoryRotorcraft, false, 90}, Case{"landing roll", 330, categoryLarge, true, 90}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        Position front = at(50, 8, 1000, 100, c.onGround ? 0 : 3000);
        front.track = c.track;
        LiveAircraft& a = aircraft({front}, c.category);
        a.onGround = c.onGround ? 1 : 0;
        a.landingRoll = c.onGround ? 1 : 0;
        a.heading = pi / 2;
        extrapolatePosition(a, 1);
        ASSERT_EQ(a.stream.size(), 2u);
        const Position& p = a.stream[1];
        EXPECT_NEAR(wrapPositive(initialBearing(LatLon{50, 8}, at(p))) * radToDeg, c.expectedDeg, 0.1);
    }
}

// An aircraft whose reports end in the air is reckoned on for 8 steps of 8 s, then it goes: the
// reckoning neither stops short nor runs on for ever.
TEST_F(Motion, AReckoningInTheAirRunsItsStepsAndEnds)
{
    std::string_view why;
    h.setUser(50, 8.1, false, 5000); // 4 nm away
    LiveAircraft& a = aircraft({at(50, 8, 1000, 250, 5000)});
    a.heading = pi / 2;
    int steps = 0;
    while (holdAtStreamEnd(a, why)) {
        ASSERT_LE(++steps, 8);
        ASSERT_EQ(a.stream.size(), 2u);
        EXPECT_EQ(a.stream[1].time, 1000u + steps * 800u);
        a.stream.pop_front();
    }
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(why, "its reckoning ran out: no newer report taken in time");
    EXPECT_FALSE(holdAtStreamEnd(a, why));

    // A helicopter with the helicopters switched off is not reckoned: it goes when its reports end.
    HELICOPTERS.setValue(false);
    LiveAircraft& heli = aircraft({at(50, 8, 1000, 90, 1500)}, categoryRotorcraft);
    EXPECT_FALSE(holdAtStreamEnd(heli, why));
    EXPECT_EQ(why, "its reports ended, and its category is switched off");
    HELICOPTERS.setValue(true);
}

// A landing roll's reckoning that runs out before the next report: the aircraft waits on the runway
// for its next report, as a taxiing aircraft does. Where the reckoning made the landing away from an
// approach (its last report in the air) nothing says it is down, and it waits no longer than a
// reckoning in the air lasts (64 s), then goes as that reckoning would.
TEST_F(Motion, ALandingRollsReckoningThatRunsOutWaitsAsLongAsItsReportsSay)
{
    struct Case {
        const char* name;
        bool lastReportInTheAir, approach, waitsOn;
    };
    for (const Case& c :
         {Case{"landed on its reports", false, false, true}, Case{"landed by its reckoning", true, false, false},
          Case{"landed by its reckoning on approach", true, true, true}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        tickCount = 1000;
        LiveAircraft& a = aircraft({at(50, 8, 1000, 20, 0)});
        setPhase(a, phaseTaxi);
        a.landingRoll = 1;
        a.approach = c.approach ? 1 : 0;
        a.extrapolations = 1;
        a.lastReportAirborne = c.lastReportInTheAir ? 1 : 0;
        std::string_view why;
        ASSERT_TRUE(holdAtStreamEnd(a, why));
        EXPECT_TRUE(a.holding);
        EXPECT_FALSE(a.landingRoll);
        for (tickCount = 1300; tickCount < 1000 + 6400; tickCount += 300) ASSERT_TRUE(holdAtStreamEnd(a, why));
        tickCount = 1000 + 6400;
        EXPECT_EQ(holdAtStreamEnd(a, why), c.waitsOn);
        if (!c.waitsOn) {
            EXPECT_EQ(why, "its reckoning ran out: no newer report taken in time");
        }
    }
}

// At the range's edge an aircraft whose reports end has left the range when its next half minute
// at 120 kt takes it out, and goes at once; one flying back in, or along the edge (N7875V, 86
// degrees off the way out 39.7 nm from the user), or still a mile inside, has only a gap in its
// reports and is reckoned on.
TEST_F(Motion, AReckoningAtTheRangesEdgeEndsOnlyWhereTheAircraftLeavesIt)
{
    struct Case {
        double fromUserNm;
        double headingDeg; // the way out is 90
        bool goes;
    };
    const Case cases[] = {{39.8, 90, true},   {39.8, 30, true},   {39.8, 150, true}, {40.2, 90, true},
                          {39.8, 270, false}, {39.8, 350, false}, {39.65, 4, false}, {39.0, 90, false}};
    setRangeNm(40);
    h.setUser(50, 8, false, 5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fromUserNm << " nm, heading " << c.headingDeg);
        liveAircraft.clear();
        const LatLon here = destinationPoint(LatLon{50, 8}, pi / 2, c.fromUserNm * feetPerNm);
        LiveAircraft& a = aircraft({at(here.lat, here.lon, 1000, 120, 3000)});
        a.lat = here.lat;
        a.lon = here.lon;
        a.heading = c.headingDeg * degToRad;
        std::string_view why;
        EXPECT_EQ(!holdAtStreamEnd(a, why), c.goes);
        EXPECT_EQ(why == "its reports ended at the range's edge", c.goes);
    }
}

TEST_F(Motion, PushbackOrPullOut)
{
    struct Case {
        double wayOut; // degrees off the parked heading
        std::uint32_t phase;
        double parkedDeg = 0;
    };
    const Case cases[] = {
        {89, phaseTaxi},         {-89, phaseTaxi}, {90, phasePushingBack},      {-90, phasePushingBack},
        {180, phasePushingBack}, {0, phaseTaxi},   {180, phasePushingBack, 90}, {0, phaseTaxi, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wayOut << " off " << c.parkedDeg);
        freeTables();
        liveAircraft.reserve(4);
        replaceStands({TrafficHarness::stand(1, "A1", 50, 8)});
        const double parked = c.parkedDeg * degToRad;
        const LatLon out = destinationPoint(LatLon{50, 8}, parked + c.wayOut * degToRad, 200 * 3.28084);
        Position standing = at(50, 8, 0);
        standing.stop = 1;
        Position leaving = at(out.lat, out.lon, 500, 5);
        LiveAircraft& a = aircraft({standing, leaving});
        a.parkLat = 50;
        a.parkLon = 8;
        a.parkHeading = parked;
        a.heading = parked;
        a.sid = 1;
        setPhase(a, phaseParked);
        a.leaveStandPending = 1;
        tickCount = 10;
        events();
        nextPosGround(a);
        EXPECT_EQ(a.phase, c.phase);
        const auto started = dataOf(events(), eventEngineAutoStart);
        if (c.phase == phasePushingBack) {
            // Straight back 2.5 stand radii through its middle, then one aircraft radius to a side;
            // the engines start at its end.
            ASSERT_EQ(a.stream.size(), 4u);
            const LatLon back = destinationPoint(LatLon{50, 8}, parked + pi, 2.5 * 0.03 * feetPerNm);
            EXPECT_NEAR(a.stream[2].lat, back.lat, 1e-7);
            EXPECT_NEAR(a.stream[2].lon, back.lon, 1e-7);
            EXPECT_NEAR(distanceNm(LatLon{a.stream[2].lat, a.stream[2].lon}, LatLon{a.stream[3].lat, a.stream[3].lon}),
                        a.radius, 1e-6);
            EXPECT_TRUE(started.empty());
        } else {
            // Two radii ahead of the stand, its engines started.
            ASSERT_EQ(a.stream.size(), 2u);
            const LatLon ahead = destinationPoint(LatLon{50, 8}, parked, 2 * a.radius * feetPerNm);
            EXPECT_NEAR(a.stream[1].lat, ahead.lat, 1e-7);
            EXPECT_NEAR(a.stream[1].lon, ahead.lon, 1e-7);
            EXPECT_EQ(started.size(), 1u);
        }
        liveAircraft.clear();
    }
}

// The pushback's curve swings the tail to the side the reports showed during its straight part:
// the aircraft ends one radius to that side of the straight path's end, its nose turned the other
// way. Where no report told the side, it ends straight back, facing the stand's heading.
TEST_F(Motion, APushbackSwingsItsTailToTheReportedSide)
{
    struct Case {
        const char* what;
        bool known, noseRight;
        double eastMetres; // where it ends, from the end of the straight part
        double headingDeg;
    };
    constexpr double metresPerDegree = 1852.0 * 60.0;
    const double radiusMetres = 0.0096 * 1852.0;
    for (const Case& c :
         {Case{"nose to the right", true, true, -radiusMetres, 90},
          Case{"nose to the left", true, false, radiusMetres, -90}, Case{"never reported", false, false, 0, 0}}) {
        SCOPED_TRACE(c.what);
        freeTables();
        liveAircraft.reserve(4);
        replaceStands({TrafficHarness::stand(1, "A1", 50, 8)});
        Position standing = at(50, 8, 0);
        standing.stop = 1;
        LiveAircraft& a = aircraft({standing, at(50 - 60 / metresPerDegree, 8, 500, 3)});
        a.parkLat = 50;
        a.parkLon = 8;
        a.sid = 1;
        setPhase(a, phaseParked);
        a.leaveStandPending = 1;
        a.pushbackTurnKnown = c.known ? 1 : 0;
        a.pushbackTurnRight = c.noseRight ? 1 : 0;
        events();
        for (std::uint32_t tick = 10; tick < 20000 && a.phase != phasePushedBack; ++tick) {
            tickCount = tick;
            if (signedDiff(tick, a.stream.front().time) >= 0) nextPosMain(a);
            moveLiveAcTick(a);
        }
        ASSERT_EQ(a.phase, phasePushedBack);
        // The engines start there, and it taxis out with the first flap stage.
        EXPECT_EQ(dataOf(events(), eventEngineAutoStart).size(), 1u);
        EXPECT_EQ(a.flapStage, 1u);
        const LatLon straightEnd = destinationPoint(LatLon{50, 8}, pi, 2.5 * 0.03 * feetPerNm);
        EXPECT_NEAR((a.lat - straightEnd.lat) * metresPerDegree, 0, 2);
        EXPECT_NEAR((a.lon - straightEnd.lon) * metresPerDegree * std::cos(50 * degToRad), c.eastMetres, 2);
        EXPECT_NEAR(wrapSigned(a.heading) * radToDeg, c.headingDeg, 10);
        liveAircraft.clear();
    }
}

// A taxi leg whose speed changes by more than 5 kt over 100 m or more gets a middle point at the
// mean speed, so that the aircraft speeds up or slows down over two legs, not at a point; not a
// leg of a stream that is being reckoned on.
TEST_F(Motion, ASpeedChangeOnATaxiLegGetsAMiddlePoint)
{
    struct Case {
        const char* what;
        double fromKt, toKt;
        std::vector<Position> beyond;
        std::int32_t extrapolations;
        bool middle;
    };
    Position stop = at(50.006, 8, 2500, 0);
    stop.stop = 1;
    const Case cases[] = {
        {"the last leg", 5, 25, {}, 0, true},
        {"a straight leg before another", 25, 5, {at(50.01, 8, 3000, 5)}, 0, true},
        {"a leg before a stop", 5, 25, {stop}, 0, true},
        {"a steady speed", 15, 18, {}, 0, false},
        {"a reckoned leg", 5, 25, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        std::vector<Position> stream{at(50, 8, 0, c.fromKt), at(50.005, 8, 2000, c.toKt)};
        stream.insert(stream.end(), c.beyond.begin(), c.beyond.end());
        LiveAircraft& a = aircraft(stream);
        setPhase(a, phaseTaxi);
        a.heading = 0;
        a.extrapolations = c.extrapolations;
        tickCount = 0;
        nextPos(a);
        ASSERT_EQ(a.stream.size(), 1 + c.beyond.size() + (c.middle ? 1 : 0));
        if (c.middle) {
            EXPECT_DOUBLE_EQ(a.stream[0].lat, 50.0025);
            EXPECT_DOUBLE_EQ(a.stream[0].speed, (c.fromKt + c.toKt) / 2);
        }
    }
}

// A departing aircraft taxis to the runway with the throttle its speeds ask for: full from 25 kt
// (or 30 at the next point), and always for a helicopter; lower steps from 20 and 15 kt (25 and
// 20 at the next point); idle below.
TEST_F(Motion, ADepartingTaxiSetsItsThrottleByItsSpeeds)
{
    const struct {
        std::uint32_t category;
        double curKt, nextKt;
        std::uint32_t level;
    } cases[] = {{categoryLarge, 26, 26, 4}, {categoryLarge, 10, 30, 4},   {categoryLarge, 20, 20, 2},
                 {categoryLarge, 10, 25, 2}, {categoryLarge, 15, 15, 1},   {categoryLarge, 10, 20, 1},
                 {categoryLarge, 10, 12, 0}, {categoryRotorcraft, 5, 5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << ", " << c.curKt << " -> " << c.nextKt << " kt");
        liveAircraft.clear();
        // A leg shorter than a speed change's middle point needs.
        LiveAircraft& a = aircraft({at(50, 8, 0, c.curKt), at(50.0008, 8, 1000, c.nextKt)}, c.category);
        setPhase(a, phaseTaxi);
        startDeparture(a);
        a.throttleLevel = 3; // so that idle, too, is set
        tickCount = 0;
        nextPos(a);
        EXPECT_EQ(a.throttleLevel, c.level);
    }
}

// A taxiing aircraft whose next point lies more than 3 degrees off its heading, on either side,
// turns in place toward it before rolling on; within 3 degrees it only rolls.
TEST_F(Motion, TaxiTurnsInPlaceTowardANextPointOffItsHeading)
{
    const struct {
        double off; // degrees, next point's bearing minus the heading
        bool turns;
    } cases[] = {{0, false}, {2.9, false}, {-2.9, false}, {3.5, true}, {-3.5, true}, {40, true}, {-170, true}};
    for (const auto& c : cases) {
        const LatLon next = destinationPoint(LatLon{50, 8}, (90 + c.off) * degToRad, 300);
        LiveAircraft& a = aircraft({at(50, 8, 0, 10), at(next.lat, next.lon, 1000, 10)});
        setPhase(a, phaseTaxi);
        a.heading = 90 * degToRad;
        a.bearingToNext = initialBearing(LatLon{50, 8}, next);
        nextPosGround(a);
        EXPECT_EQ(a.turnInPlace != 0, c.turns) << c.off;
        moveLiveAcTick(a);
        const double turned = wrapSigned(a.heading - 90 * degToRad);
        EXPECT_EQ(turned * c.off > 0.0, c.turns) << c.off; // toward the point, or not at all
    }
}

// A stop closes the timing windows by a second, as most legs do, but not in a departure or a landing
// roll: a departure holding short of the runway, or a roll come to a halt, keeps its wide windows.
TEST_F(Motion, AStopClosesTheWindowsOutsideADepartureAndALandingRoll)
{
    struct Case {
        const char* name;
        bool departing, landingRoll;
        std::uint32_t expectedBack, expectedAhead;
    };
    for (const Case& c : {Case{"taxiing", false, false, 2900, 4900}, Case{"departing", true, false, 3000, 5000},
                          Case{"in its landing roll", false, true, 3000, 5000}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        LiveAircraft& a = aircraft({at(50, 8, 1000, 10), at(50, 8, 1500, 0)});
        setPhase(a, phaseTaxi);
        a.departing = c.departing ? 1 : 0;
        a.landingRoll = c.landingRoll ? 1 : 0;
        a.backWindow = 3000;
        a.aheadWindow = 5000;
        tickCount = 1000;
        nextPos(a);
        ASSERT_TRUE(a.stream.front().stop);
        EXPECT_EQ(a.backWindow, c.expectedBack);
        EXPECT_EQ(a.aheadWindow, c.expectedAhead);
    }
}

// A report repeated in the air is no stop for an aeroplane: it passes over it and flies on to the
// report after it.
TEST_F(Motion, AnAeroplaneInTheAirPassesOverARepeatedReport)
{
    Position repeated = at(50, 8, 1000, 150, 3000);
    repeated.stop = 1;
    LiveAircraft& a = aircraft({at(50, 8, 0, 150, 3000), repeated, at(50.02, 8, 2000, 150, 3000)});
    a.heightAboveGround = 3000;
    tickCount = 0;
    nextPosMain(a);
    ASSERT_EQ(a.stream.size(), 1u);
    EXPECT_DOUBLE_EQ(a.stream.front().lat, 50.02);
    EXPECT_GT(a.latRate, 0.0);
}

TEST_F(Motion, HoldingAtTheEndOfAStream)
{
    MAX_HOLDING_MINUTES.setValue(2);
    std::string_view why;
    LiveAircraft& a = aircraft({at(50, 8, 1000, 8)});
    setPhase(a, phaseTaxi);
    tickCount = 1000;
    // Holds in place in 3-second steps, standing: the leg out of the hold starts from a standstill.
    ASSERT_TRUE(holdAtStreamEnd(a, why));
    EXPECT_TRUE(a.holding);
    EXPECT_EQ(a.holdStart, 1000u);
    EXPECT_EQ(a.extrapolations, 1);
    ASSERT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.stream[1].time, 1300u);
    EXPECT_TRUE(a.stream[1].stop);
    EXPECT_DOUBLE_EQ(a.stream[1].speed, 0.0);
    a.stream.pop_front();
    // Still holding after 2 whole minutes; not after more than that.
    tickCount = 1000 + 2 * 6000 + 5999;
    EXPECT_TRUE(holdAtStreamEnd(a, why));
    a.stream.pop_front();
    tickCount = 1000 + 3 * 6000;
    EXPECT_FALSE(holdAtStreamEnd(a, why));
    EXPECT_EQ(why, "held longer than MAX_HOLDING_MINUTES");
    MAX_HOLDING_MINUTES.setValue(20);
}

// The drive onto a stand: to the stand's middle at the aircraft's stand taxi speed, along the
// stand's heading, then stopped there.
TEST_F(Motion, TheDriveOntoAStandEndsStoppedOnIt)
{
    LiveAircraft& a = aircraft({at(50, 8, 1000, 10), at(50, 8.0003, 1500, 10)});
    a.standTaxiSpeed = 5;
    drive2Stand(a, ParkPlace{50.0001, 8.0006, pi / 2});
    ASSERT_EQ(a.stream.size(), 4u);
    const Position &onto = a.stream[2], &end = a.stream[3];
    EXPECT_EQ(onto.lat, 50.0001);
    EXPECT_DOUBLE_EQ(onto.speed, 5);
    EXPECT_FALSE(onto.stop);
    EXPECT_DOUBLE_EQ(onto.track, 90);
    EXPECT_EQ(end.lat, onto.lat);
    EXPECT_TRUE(end.stop);
    EXPECT_DOUBLE_EQ(end.speed, 0);
    EXPECT_EQ(end.time, onto.time + 50);
    EXPECT_DOUBLE_EQ(a.bearingToNext, pi / 2);
    // Already standing on the stand's point: it stays there, nothing to drive.
    LiveAircraft& there = aircraft({at(50, 8, 1000, 10), at(50.0001, 8.0006, 1500, 0)});
    drive2Stand(there, ParkPlace{50.0001, 8.0006, pi / 2});
    ASSERT_EQ(there.stream.size(), 4u);
    EXPECT_TRUE(there.stream[2].stop);
    EXPECT_TRUE(there.stream[3].stop);
}

// A taxi whose reports end on a stop at a stand parks there once it has nearly got to that last
// report: at 5 kt or less and within 35 m of it. Claimed sooner, the stand cut its taxi short: the
// reports still ahead were dropped and it drove straight across the apron to the stand.
TEST_F(Motion, ATaxiClaimsTheStandItsReportsEndOnOnlyWhenNearlyThere)
{
    constexpr double metresPerDegree = 1852.0 * 60.0;
    constexpr double standLat = 50.003;
    struct Case {
        const char* what;
        double metresShort, kt;
        bool claims;
        std::uint32_t leftPhase = phaseTaxi; // the phase before its taxi
        bool towed = false;
    };
    // One that has just left a stand under its own power is on its way out, not in: a tow parks.
    for (const Case& c : {Case{"at 15 kt, 300 m short", 300, 15, false}, Case{"at 4 kt, 300 m short", 300, 4, false},
                          Case{"at 15 kt, 20 m short", 20, 15, false}, Case{"at 4 kt, 20 m short", 20, 4, true},
                          Case{"pulled out of a stand", 20, 4, false, phaseParked},
                          Case{"towed from a stand", 20, 4, true, phaseParked, true}}) {
        SCOPED_TRACE(c.what);
        liveAircraft.clear();
        TrafficHarness::setParkAirport("EDDF", standLat, 8, 300, {TrafficHarness::stand(1, "A1", standLat, 8)});
        const double from = standLat - c.metresShort / metresPerDegree;
        Position stop = at(standLat, 8, 3000);
        stop.stop = 1;
        LiveAircraft& a = aircraft({at(from, 8, 0, c.kt), at((from + standLat) / 2, 8, 1000, c.kt), stop});
        setPhase(a, c.leftPhase);
        setPhase(a, phaseTaxi);
        a.towed = c.towed ? 1 : 0;
        a.heading = 0;
        tickCount = 0;
        nextPos(a);
        EXPECT_EQ(a.phase, c.claims ? phaseParking : phaseTaxi);
        EXPECT_EQ(a.sid, c.claims ? 1u : 0u);
        // Taxiing on, it keeps the reports ahead of it.
        if (!c.claims) {
            ASSERT_EQ(a.stream.size(), 2u);
            EXPECT_DOUBLE_EQ(a.stream[0].lat, (from + standLat) / 2);
        }
    }
}

// A stream that ends on the ground at take-off speed goes on as a take-off only when the roll was
// speeding up (VIV511 at Los Angeles, 27 then 48 kt before a 45 s gap). N3090A, created on its
// landing roll at Long Beach after its airborne reports came while it was buffered, rolled at 80
// and then 71 kt twice: taken for a take-off, it climbed away from reports that stopped at the apron.
TEST_F(Motion, AStreamEndingOnAFastRollTakesOffOnlyWhenTheRollSpeedsUp)
{
    const struct {
        double left, last;
        bool departs;
    } cases[] = {{27, 48, true}, {80, 71, false}, {71, 71, false}, {48, 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " -> " << c.last << " kt");
        liveAircraft.clear();
        LiveAircraft& a = aircraft({at(50, 8, 1000, c.left), at(50, 8.001, 1500, c.last)});
        setPhase(a, phaseTaxi);
        tickCount = 1500;
        nextPos(a);
        ASSERT_EQ(a.stream.size(), 1u);
        std::string_view why;
        EXPECT_TRUE(holdAtStreamEnd(a, why));
        EXPECT_EQ(a.departing != 0, c.departs);
        EXPECT_EQ(a.holding == 0, c.departs);
    }
}

// A departing aircraft whose next report climbs away takes off on that leg. N24CV's touch-and-go
// at Long Beach rolled at 70 kt toward reports climbing at 77 kt, below a light aircraft's
// take-off speed, one of them level with the one before: the rule for a fast roll left its climb
// for later, and it rolled on along the runway while its reports flew the circuit at 900 ft. A
// helicopter's reports climb away from its pad at a hover's speeds, below any roll's: it never
// lifted off. Nor did an aircraft that reached a report in the air while still on the ground.
TEST_F(Motion, ADepartingRollTakesOffOnTheLegToItsFirstReportInTheAir)
{
    const struct {
        std::uint32_t category;
        double curKt, nextKt;
        bool curAirborne, nextAirborne, laterLevel;
        bool takesOff;
    } cases[] = {
        {categoryLight, 70, 77, false, true, true, true},      {categoryLight, 70, 77, false, true, false, true},
        {categoryLight, 20, 77, false, true, true, true},      {categoryLarge, 150, 160, false, true, true, true},
        {categoryLight, 70, 77, false, false, true, false},    {categoryLight, 30, 40, true, true, false, true},
        {categoryRotorcraft, 0, 10, false, true, false, true}, {categoryRotorcraft, 5, 20, false, true, true, true},
        {categoryRotorcraft, 5, 20, false, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << ", " << c.curKt
                                        << (c.curAirborne ? " kt in the air" : " kt on the ground") << " -> "
                                        << c.nextKt << (c.nextAirborne ? " kt in the air" : " kt, all on the ground")
                                        << (c.laterLevel ? ", a level pair after" : ""));
        liveAircraft.clear();
        Position next = at(50, 8.02, 3000, c.nextKt, c.nextAirborne ? 300 : 0);
        next.verticalSpeed = c.nextAirborne ? 900 : 0;
        Position after = at(50, 8.03, 3600, c.nextKt, !c.nextAirborne ? 0 : c.laterLevel ? 300 : 500);
        after.verticalSpeed = c.laterLevel ? 0 : 700;
        LiveAircraft& a = aircraft({at(50, 8, 1000, c.curKt, c.curAirborne ? 200 : 0), next, after}, c.category);
        a.onGround = 1;
        setPhase(a, phaseTaxi);
        startDeparture(a);
        tickCount = 1000;
        nextPos(a);
        EXPECT_EQ(a.phase == phaseTakeOff, c.takesOff);
    }
}

// After a long gap on the ground, the next report is in the air behind the aircraft: a light
// aircraft stood facing east, and its next report climbed away 1.4 km west. It turns on the spot
// first, then rolls and lifts off along the leg, its nose never far off its motion, and passes the
// report. Turning while it rolled, it slid backwards and sideways down the runway. A roll already
// under way (a touch-and-go whose reports leave the runway on their crosswind leg at once) turns
// onto its leg while it runs: it kept the runway's heading, 65 degrees off its motion.
TEST_F(Motion, ADepartureBehindTheAircraftTurnsBeforeItRolls)
{
    struct Case {
        double offDeg;    // the leg against the heading
        double rollingKt; // the last report on the ground: 0 standing, or already rolling
    };
    for (const Case& c : {Case{170, 0}, Case{-120, 0}, Case{30, 0}, Case{-65, 60}}) {
        SCOPED_TRACE(testing::Message() << c.offDeg << " degrees off, " << c.rollingKt << " kt");
        const double offDeg = c.offDeg;
        liveAircraft.clear();
        const double legRad = (90.0 + offDeg) * degToRad;
        const LatLon next = destinationPoint(LatLon{50, 8}, legRad, 1400 / 0.3048);
        const LatLon after = destinationPoint(next, legRad, 1000 / 0.3048);
        Position first = at(next.lat, next.lon, 4000, 80, 300);
        first.verticalSpeed = 900;
        Position second = at(after.lat, after.lon, 4800, 80, 800);
        second.verticalSpeed = 900;
        LiveAircraft& a = aircraft({at(50, 8, 1000, c.rollingKt, 0), first, second}, categoryLight);
        a.onGround = 1;
        a.heading = 90 * degToRad;
        setPhase(a, phaseTaxi);
        startDeparture(a);
        tickCount = 1000;
        nextPos(a);
        ASSERT_EQ(a.phase, phaseTakeOff);
        double worstOffDeg = 0, closestM = 1e9, fastestTurn = 0;
        double liftOffOffDeg = -1; // the heading against the leg as it leaves the ground
        int moving = 0, farOff = 0;
        LatLon was{a.lat, a.lon};
        // The take-off stretches the leg to the report a little; it is passed on the way.
        for (std::uint32_t tick = 1001; tick <= 4600; ++tick) {
            tickCount = tick;
            if (signedDiff(tick, a.stream.front().time) >= 0) nextPos(a);
            const double headingBefore = a.heading;
            moveLiveAcTick(a);
            if (a.onGround) fastestTurn = std::max(fastestTurn, std::fabs(wrapSigned(a.heading - headingBefore)));
            const LatLon here{a.lat, a.lon};
            if (distanceNm(was, here) * 1852 > 0.05) {
                const double off = std::fabs(wrapSigned(initialBearing(was, here) - a.heading)) * radToDeg;
                worstOffDeg = std::max(worstOffDeg, off);
                ++moving;
                if (off > 60.0) ++farOff;
            }
            was = here;
            closestM = std::min(closestM, distanceNm(here, next) * 1852);
            if (liftOffOffDeg < 0 && a.alt > 1.0) liftOffOffDeg = std::fabs(wrapSigned(a.heading - legRad)) * radToDeg;
        }
        if (c.rollingKt == 0) {
            EXPECT_LE(worstOffDeg, 50.0); // turned before it moved
            // The turn onto the runway is over when the roll is: it lifts off straight.
            EXPECT_GE(liftOffOffDeg, 0.0);
            EXPECT_LE(liftOffOffDeg, 0.5);
        } else {
            EXPECT_LE(farOff, moving / 20); // rolling, it turns within a few seconds
        }
        EXPECT_LE(closestM, 30.0);
        // On the ground the nose comes round at the category's turn rate, not in a sudden spin.
        EXPECT_LE(fastestTurn, a.baseTurnRate * 1.001);
    }
}

// Another active taxiing aircraft within 1.2 times both radii ends a hold of a moving aircraft at
// once, unless the hold is a gap in the ground reports: the last report still moved, and the hold
// is younger than the longest such gap, 90 s. Its next report is due, and the aircraft behind it
// closes up on where the gap left it. One that stands still where its reports put it gives way only
// to an aircraft on its own spot: neighbours at adjacent gates stand closer than 1.2 times both
// radii in the feed's rounded positions.
TEST_F(Motion, ATaxiingAircraftReachingAHoldEndsItUnlessTheHoldIsAReportGap)
{
    struct Case {
        double lastReportKt;
        std::int32_t heldTicks; // -1: not yet holding
        double otherAtRadii;    // the other's distance, in radii of the holding aircraft
        bool givesWay;
        double otherSize = 1; // the other's radius, in radii of the holding aircraft
    };
    const Case cases[]{{0, -1, 2.2, false},
                       {0, 8000, 2.2, false},
                       {3, 100, 2.2, false},
                       {0, -1, 0.9, true},
                       {0, 0, 0.9, true},
                       {3, 100, 0.9, true},
                       {16, -1, 2.2, false},
                       {16, 100, 2.2, false},
                       {16, 8999, 2.2, false},
                       {16, 9000, 2.2, true},
                       {16, 9000, 2.5, false},
                       // Standing still, it gives way within the larger of the two radii.
                       {0, -1, 1.5, true, 2},
                       {0, -1, 2.2, false, 2}};
    constexpr double radiusNm = 0.0096;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lastReportKt << " kt, held " << c.heldTicks << ", other at "
                                          << c.otherAtRadii << " radii, " << c.otherSize << " times the size");
        liveAircraft.clear();
        LiveAircraft& b = aircraft({at(50, 8, 1000, 0)});
        LiveAircraft& other = aircraft({at(50 + c.otherAtRadii * radiusNm / 60, 8, 1000, 0)});
        ASSERT_NEAR(b.radius, radiusNm, 1e-9);
        ASSERT_NEAR(other.radius, radiusNm, 1e-9);
        other.radius = c.otherSize * radiusNm;
        setPhase(b, phaseTaxi);
        setPhase(other, phaseTaxi);
        b.lastReportSpeed = c.lastReportKt;
        tickCount = 20000;
        b.holding = c.heldTicks >= 0 ? 1 : 0;
        b.holdStart = b.holding ? 20000 - static_cast<std::uint32_t>(c.heldTicks) : 0;
        std::string_view why;
        EXPECT_EQ(holdAtStreamEnd(b, why), !c.givesWay);
        EXPECT_EQ(b.holding != 0, !c.givesWay);
        if (c.givesWay) {
            EXPECT_EQ(why, "held, and another taxiing aircraft reached it");
        }
    }
}

TEST_F(Motion, TakeOffRollRotationAndClimbOut)
{
    LiveAircraft& a = aircraft({at(50, 8, 0, 150), at(50.1, 8, 3000, 160, 500)});
    setPhase(a, phaseTaxi);
    a.throttleLevel = 0;
    a.altRate = 0.5;
    a.heightAboveGround = 0;
    startTakeOffRoll(a);
    EXPECT_EQ(a.phase, phaseTakeOff);
    EXPECT_TRUE(a.departing);
    EXPECT_NEAR(a.pitchRate, a.rotationPitch / 200, 1e-12);
    events();
    std::vector<double> climbs, pitches;
    int gearTick = -1, flyingTick = -1;
    for (int k = 1; k <= 900; ++k) {
        const double before = a.alt;
        if (k == 700) a.heightAboveGround = 800;
        takeOffRollTick(a);
        pitches.push_back(a.pitch);
        climbs.push_back(a.alt - before);
        if (!dataOf(events(), eventGear).empty()) gearTick = k;
        if (flyingTick < 0 && a.phase == phaseFlying) flyingTick = k;
    }
    // Rotation for 199 ticks with the wheels still on the runway (no climb), lift-off at tick 200.
    EXPECT_FALSE(a.onGround);
    EXPECT_DOUBLE_EQ(climbs[198], 0.0);
    EXPECT_DOUBLE_EQ(climbs[199], 0.0);
    EXPECT_NEAR(climbs[200], 0.05, 1e-9); // a tenth, a fifth and a half of the rate in turn
    EXPECT_NEAR(climbs[300], 0.1, 1e-9);
    EXPECT_NEAR(climbs[400], 0.25, 1e-9);
    EXPECT_NEAR(climbs[500], 0.5, 1e-9);
    EXPECT_EQ(gearTick, 200 + 300); // the gear goes up 300 ticks after lift-off
    // The nose comes up evenly to the rotation pitch during the rotation, then on to the climb pitch.
    EXPECT_NEAR(pitches[98], a.rotationPitch * 99 / 200, 1e-9);
    EXPECT_NEAR(pitches[198], a.rotationPitch * 199 / 200, 1e-9);
    // Flying once the climb pitch is reached and the aircraft is 800 ft above the ground.
    EXPECT_EQ(flyingTick, 700);
    EXPECT_NEAR(a.pitch, a.climbPitch, 1e-3);
    EXPECT_EQ(a.throttleLevel, 3u);
    // A touch-and-go's roll ends the landing and the approach (on approach, a climb-out would flare
    // and refuse its reports behind it), at full power.
    LiveAircraft& t = aircraft({at(50, 8, 0, 100), at(50.1, 8, 3000, 110, 500)});
    setPhase(t, phaseTaxi);
    t.landingRoll = 1;
    t.approach = 1;
    startTakeOffRoll(t);
    EXPECT_FALSE(t.landingRoll);
    EXPECT_FALSE(t.approach);
    EXPECT_EQ(t.throttleLevel, 4u);
}

TEST_F(Motion, FlareStages)
{
    struct Step {
        double height;
        std::uint32_t stage;
        double rate;
        double vs;
    };
    // Static CG height 10 ft; no park airport, so the height above ground decides.
    const Step steps[] = {{41, 0, 0, 0},        {40, 1, -0.1, -601},  {31, 1, -0.1, -601},  {30, 2, -0.075, -450},
                          {20, 3, -0.05, -300}, {14, 3, -0.05, -300}, {13, 4, -0.025, -150}};
    LiveAircraft& a = aircraft({at(50, 8, 0, 140, 100), at(50.01, 8, 2000, 140, 0)});
    a.staticCgHeight = 10;
    a.approach = 1;
    a.throttleLevel = 1;
    for (const Step& s : steps) {
        a.heightAboveGround = s.height;
        flareTick(a);
        EXPECT_EQ(a.flareStage, s.stage) << s.height;
        if (s.stage > 0) {
            EXPECT_DOUBLE_EQ(a.altRate, s.rate) << s.height;
            EXPECT_DOUBLE_EQ(a.stream.front().verticalSpeed, s.vs) << s.height;
        }
    }
    EXPECT_EQ(a.throttleLevel, 0u);
    // With a park airport the height above its elevation may start the flare earlier.
    TrafficHarness::setParkAirport("EDDF", 50, 8, 300, {});
    LiveAircraft& b = aircraft({at(50, 8, 0, 140, 335), at(50.01, 8, 2000, 140, 0)});
    b.staticCgHeight = 10;
    b.approach = 1;
    b.alt = 335;
    b.heightAboveGround = 60;
    flareTick(b);
    EXPECT_EQ(b.flareStage, 1u);
    EXPECT_NEAR(b.pitchRate, -4 * degToRad / b.flareTicks, 1e-12);
}

TEST_F(Motion, ApproachConfigurationAndGoAround)
{
    TrafficHarness::setParkAirport("EDDF", 50, 8, 300, {});
    Position cur = at(50.05, 8, 0, 160, 1500);
    cur.verticalSpeed = -700;
    LiveAircraft& a = aircraft({cur, at(50.04, 8, 1000, 150, 1400)});
    a.sid = 7;
    a.parkLat = 50;
    a.heightAboveGround = 1200;
    events();
    setLowConfiguration(a);
    const auto e = events();
    EXPECT_TRUE(a.approach);
    EXPECT_EQ(dataOf(e, eventThrottle), std::vector<std::uint32_t>{4914});
    EXPECT_EQ(dataOf(e, eventFlaps), std::vector<std::uint32_t>{16383});
    EXPECT_EQ(dataOf(e, eventGear), std::vector<std::uint32_t>{1});
    EXPECT_EQ(dataOf(e, eventCabinLights), std::vector<std::uint32_t>{0});
    EXPECT_EQ(a.sid, 0u);
    EXPECT_DOUBLE_EQ(a.parkLat, 0);
    ASSERT_EQ(replacementChecks.size(), 1u);
    EXPECT_EQ(replacementChecks.front(), a.flightId);
    // Once on approach, the configuration is not repeated.
    setLowConfiguration(a);
    EXPECT_TRUE(dataOf(events(), eventFlaps).empty());
    // Climbing fast below the configuration height while not approaching: a go-around, once.
    Position climbing = at(50.05, 8, 0, 160, 1500);
    climbing.verticalSpeed = 1500;
    LiveAircraft& b = aircraft({climbing, at(50.04, 8, 1000, 150, 1600)});
    b.heightAboveGround = 1200;
    events();
    setLowConfiguration(b);
    const auto g = events();
    EXPECT_TRUE(b.goAround);
    EXPECT_FALSE(b.approach);
    EXPECT_EQ(dataOf(g, eventThrottle), std::vector<std::uint32_t>{16383});
    EXPECT_EQ(dataOf(g, eventGear), std::vector<std::uint32_t>{0});
    EXPECT_EQ(dataOf(g, eventFlaps), std::vector<std::uint32_t>{0});
    setLowConfiguration(b);
    EXPECT_TRUE(dataOf(events(), eventThrottle).empty());
    // A new approach ends the go-around: after a climb back to the circuit the next one is configured
    // again.
    b.stream.front().verticalSpeed = -700;
    b.stream[1].alt = 1300;
    setLowConfiguration(b);
    EXPECT_TRUE(b.approach);
    b.heightAboveGround = 2500;
    setHighConfiguration(b);
    b.heightAboveGround = 1200;
    b.stream.front().verticalSpeed = 1500;
    events();
    setLowConfiguration(b);
    EXPECT_TRUE(b.goAround);
    EXPECT_EQ(dataOf(events(), eventThrottle), std::vector<std::uint32_t>{16383});
    // Level below the configuration height, neither approaching nor climbing away: as it was.
    LiveAircraft& level = aircraft({at(50.05, 8, 0, 160, 1500), at(50.04, 8, 1000, 150, 1500)});
    level.heightAboveGround = 1200;
    events();
    setLowConfiguration(level);
    EXPECT_FALSE(level.goAround);
    EXPECT_FALSE(level.approach);
    EXPECT_TRUE(dataOf(events(), eventThrottle).empty());
    // Climbing away at 900 ft/min is a go-around all the same.
    Position slowClimb = at(50.05, 8, 0, 160, 1500);
    slowClimb.verticalSpeed = 900;
    LiveAircraft& slow = aircraft({slowClimb, at(50.04, 8, 1000, 150, 1550)});
    slow.heightAboveGround = 1200;
    setLowConfiguration(slow);
    EXPECT_TRUE(slow.goAround);
    // One on approach elsewhere (12 nm from the park airport), in its flare and climbing away:
    // the approach and the flare end with the go-around.
    Position away = at(50.2, 8, 0, 160, 1500);
    away.verticalSpeed = 1500;
    LiveAircraft& c = aircraft({away, at(50.21, 8, 1000, 150, 1600)});
    c.heightAboveGround = 1200;
    c.approach = 1;
    c.flareStage = 1;
    setLowConfiguration(c);
    EXPECT_TRUE(c.goAround);
    EXPECT_FALSE(c.approach);
    EXPECT_EQ(c.flareStage, 0u);
    // A setting the aircraft has already, or none at all, sends no event.
    events();
    setThrottleLevel(c, 2);
    setThrottleLevel(c, 2);
    setThrottleLevel(c, 5);
    EXPECT_EQ(dataOf(events(), eventThrottle), std::vector<std::uint32_t>{8191});
}

// Above the approach heights an airliner configures by its height and vertical speed: clean from
// 2,400 ft up; below 2,000 ft on a level or descending leg one flap stage more each time, up to 2;
// between, the first stage only. Cruise power goes to descent power on a descent of 250 ft/min or
// more, take-off power to cruise power on a climb of more than 400 (a helicopter keeps its own).
TEST_F(Motion, HighConfigurationByHeightAndVerticalSpeed)
{
    struct Case {
        const char* what;
        std::uint32_t category, throttle, flaps;
        double vs, height;
        std::vector<std::uint32_t> throttleEvents, flapEvents, gearEvents;
    };
    const Case cases[] = {
        {"high, climbing", categoryLarge, 4, 1, 1500, 3000, {11468}, {0}, {0}},
        {"climbing at 2,600 ft", categoryLarge, 4, 1, 1500, 2600, {11468}, {0}, {0}},
        {"descending below 2,000 ft", categoryLarge, 3, 0, -700, 1800, {8191}, {3072}, {}},
        {"descending below 2,000 ft, flaps 1", categoryLarge, 2, 1, -700, 1800, {}, {10240}, {}},
        {"descending below 2,000 ft, flaps 2", categoryLarge, 2, 2, -700, 1800, {}, {}, {}},
        {"climbing below 2,000 ft", categoryLarge, 3, 0, 800, 1800, {}, {}, {}},
        {"level at 2,200 ft", categoryLarge, 3, 0, 0, 2200, {}, {3072}, {}},
        {"level at 2,200 ft, flaps 1", categoryLarge, 3, 1, 0, 2200, {}, {}, {}},
        {"a helicopter climbing", categoryRotorcraft, 4, 0, 1500, 3000, {}, {}, {}},
        {"a helicopter descending", categoryRotorcraft, 3, 0, -700, 3000, {16383}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position cur = at(50, 8, 0, 200, 5000);
        cur.verticalSpeed = c.vs;
        LiveAircraft& a = aircraft({cur, at(50.1, 8, 1000, 200, 5000)}, c.category);
        a.throttleLevel = c.throttle;
        a.flapStage = c.flaps;
        a.heightAboveGround = c.height;
        a.approach = 1;
        events();
        setHighConfiguration(a);
        const auto e = events();
        EXPECT_EQ(dataOf(e, eventThrottle), c.throttleEvents);
        EXPECT_EQ(dataOf(e, eventFlaps), c.flapEvents);
        EXPECT_EQ(dataOf(e, eventGear), c.gearEvents);
        EXPECT_EQ(dataOf(e, eventCabinLights), std::vector<std::uint32_t>{1}); // cabin lights on
        EXPECT_FALSE(a.approach);
    }
    // Each leg above those heights closes the timing windows by a second, down to 10 s.
    LiveAircraft& w = aircraft({at(50, 8, 0, 200, 5000), at(50.1, 8, 1000, 200, 5000)});
    w.heightAboveGround = 3000;
    w.backWindow = 3000;
    w.aheadWindow = 1000;
    setHighConfiguration(w);
    EXPECT_EQ(w.backWindow, 2900u);
    EXPECT_EQ(w.aheadWindow, 1000u);
}

TEST_F(Motion, ApproachOnlyWhereTheReportsGoDown)
{
    // 500 ft above the ground within 10 nm of the park airport, the feed giving a descent of
    // 500 ft/min: the approach starts where the reports ahead go down, not for a level pass or
    // a helicopter's orbit.
    TrafficHarness::setParkAirport("EDDF", 50, 8, 300, {});
    struct Case {
        const char* name;
        std::vector<double> ahead; // ft, the reports after the current one, 10 s apart (0: on the ground)
        std::uint32_t category;
        bool approach;
        double nmOut = 3; // north of the park airport
    };
    const Case cases[] = {
        {"descending", {700, 600}, categoryLight, true},
        {"descending 8 nm out", {700, 600}, categoryLight, true, 8},
        {"descending 12 nm out", {700, 600}, categoryLight, false, 12},
        {"touching down", {750, 0}, categoryLight, true},
        // Down to the runway and up again: a report on the ground ahead, though the last is as high.
        {"a touch-and-go", {550, 300, 0, 0, 300, 550, 800}, categoryLight, true},
        {"level", {800, 800}, categoryLight, false},
        {"level within 25 ft steps", {775, 800}, categoryLight, false},
        {"one 25 ft step down in 10 s", {775}, categoryLight, false},
        {"a helicopter descending", {700, 600}, categoryRotorcraft, false},
    };
    for (const Case& c : cases) {
        Position cur = at(50 + c.nmOut / 60, 8, 0, 90, 800);
        cur.verticalSpeed = -500;
        std::vector<Position> stream{cur};
        for (std::uint32_t k = 1; k <= c.ahead.size(); ++k)
            stream.push_back(at(cur.lat - 0.005 * k, 8, 1000 * k, 90, c.ahead[k - 1]));
        LiveAircraft& a = aircraft(stream, c.category);
        a.heightAboveGround = 500;
        setLowConfiguration(a);
        EXPECT_EQ(a.approach != 0, c.approach) << c.name;
    }
    // On approach, a level pair of reports low down (up to 1000 ft above the ground) descends where a
    // later report lies lower (the feed's altitude stood still); with none, the aircraft holds the
    // pair's level.
    struct Pair {
        std::vector<double> after; // ft
        bool descends;
        double pairVs = 0; // ft/min, both reports of the pair: the feed says they climb
        double height = 400;
    };
    for (const Pair& c : {Pair{{}, false}, Pair{{500}, false}, Pair{{400}, true}, Pair{{0}, true},
                          Pair{{400}, false, 300}, Pair{{400}, true, 0, 900}, Pair{{400}, false, 0, 1100}}) {
        std::vector<Position> stream{at(50.05, 8, 0, 90, 500), at(50.04, 8, 1000, 90, 500)};
        stream[0].verticalSpeed = stream[1].verticalSpeed = c.pairVs;
        for (double alt : c.after) stream.push_back(at(50.03, 8, 2000, 90, alt));
        LiveAircraft& a = aircraft(stream, categoryLight);
        a.approach = 1;
        a.heightAboveGround = c.height;
        tickCount = 0;
        airborneVerticalRate(a);
        EXPECT_EQ(a.altRate < 0, c.descends) << c.after.size();
        EXPECT_EQ(a.stream[1].verticalSpeed < 0, c.descends) << c.after.size(); // the pitch reads it
        if (!c.descends) {
            EXPECT_DOUBLE_EQ(a.altRate, 0.0);
        }
    }
}

TEST_F(Motion, AirborneLegPitchAndClimb)
{
    struct Case {
        double vs;          // ft/min of the next position
        double targetPitch; // degrees
    };
    const Case cases[] = {{2400, -11.8}, {4000, -11.8}, {0, -3.0}, {-3000, 2.5}, {-6000, 2.5}};
    for (const Case& c : cases) {
        Position next = at(50.1, 8, 100000, 250, 5000);
        next.verticalSpeed = c.vs;
        LiveAircraft& a = aircraft({at(50, 8, 0, 250, 5000), next});
        setPhase(a, phaseFlying);
        a.pitch = c.targetPitch * degToRad; // already there: no pitch rate
        a.heightAboveGround = 5000;
        tickCount = 0;
        airborneStep(a);
        EXPECT_NEAR(a.pitchRate, 0.0, 1e-12) << c.vs;
        EXPECT_DOUBLE_EQ(a.verticalSpeed, c.vs); // what the simulator is told the aircraft climbs at
    }
    // Low down and not approaching, the reported altitudes set the rate (ft a tick over the 1000
    // ticks of the leg): no floor of climb toward a lower report or past a higher one.
    struct Low {
        double nextAlt, altRate;
    };
    for (const Low& c :
         {Low{700, -0.1}, Low{800, 0.0}, Low{850, 0.05}, Low{100000, categoryMaxClimbRate(categoryLarge)}}) {
        LiveAircraft& low = aircraft({at(50, 8, 0, 150, 800), at(50.1, 8, 1000, 150, c.nextAlt)});
        setPhase(low, phaseFlying);
        low.heightAboveGround = 500;
        airborneVerticalRate(low);
        EXPECT_DOUBLE_EQ(low.altRate, c.altRate) << c.nextAlt;
    }
    // A climb that the reports' vertical speeds say too is flown up to a quarter faster than they
    // say (a jet leaving 5,000 ft/min behind stays on its reports), up to twice the category's cap
    // of 0.6 ft a tick; an altitude far above without such a vertical speed climbs at the cap. A
    // late aircraft flying its leg a quarter faster climbs a quarter faster too, or it would arrive
    // below its report.
    struct Fast {
        double nextAlt, vs, altRate;
        double pace = 1;
    };
    for (const Fast& c :
         {Fast{1700, 5400, 0.9}, Fast{100000, 4800, 1.0}, Fast{100000, 12000, 1.2}, Fast{100000, 2400, 0.6},
          Fast{100000, 0, 0.6}, Fast{100000, -2000, 0.6}, Fast{100000, 0, 0.75, 1.25}}) {
        Position next = at(50.1, 8, 1000, 250, c.nextAlt);
        next.verticalSpeed = c.vs;
        LiveAircraft& fast = aircraft({at(50, 8, 0, 250, 800), next});
        setPhase(fast, phaseFlying);
        fast.heightAboveGround = 5000;
        fast.paceFactor = c.pace;
        airborneVerticalRate(fast);
        EXPECT_NEAR(fast.altRate, c.altRate, 1e-9) << c.nextAlt << " " << c.vs;
    }
    // QNH 1020: the final descent rate is the mean reported rate less 42 ft/min, at most -601.
    currentQnh = 1020;
    Position c1 = at(50, 8, 0, 150, 800);
    c1.verticalSpeed = -700;
    Position n1 = at(50.1, 8, 1000, 150, 0);
    n1.verticalSpeed = -800;
    LiveAircraft& d = aircraft({c1, n1});
    d.heightAboveGround = 700;
    EXPECT_DOUBLE_EQ(descentVerticalSpeed(d), -792.0);
    currentQnh = 1013;
}

// An aircraft in the air whose next report is on the ground descends to the field, with a high QNH
// at the reported rate, at least 601 ft/min: either way it is down on the field by that report's
// time. A touch-and-go at another field, still 37 ft up when the report on the runway was due,
// took the climbing ground reports after it for a climb away and flew 500 ft above them.
TEST_F(Motion, ADescentToAReportOnTheGroundIsDownByItsTime)
{
    TrafficHarness::setParkAirport("KPTK", 42.6655, -83.4185, 980, {});
    struct Case {
        std::int32_t qnh;
        double above;    // ft over the field
        double ticks;    // to the report on the ground
        double ftPerMin; // the descent: NaN, down by then
    };
    for (const Case& c :
         {Case{1013, 160, 1200, std::nan("")}, Case{1018, 160, 1200, std::nan("")}, Case{1018, 400, 6000, -601}}) {
        SCOPED_TRACE(testing::Message() << "QNH " << c.qnh << ", " << c.above << " ft up, " << c.ticks << " ticks");
        liveAircraft.clear();
        currentQnh = c.qnh;
        Position cur = at(42.66, -83.40, 0, 60, 980 + c.above);
        cur.verticalSpeed = -64;
        Position next = at(42.665, -83.41, static_cast<std::uint32_t>(c.ticks), 58, 0);
        next.verticalSpeed = 128;
        LiveAircraft& a = aircraft({cur, next}, categoryLight);
        setPhase(a, phaseFlying);
        a.heightAboveGround = c.above;
        tickCount = 0;
        airborneStep(a);
        if (std::isnan(c.ftPerMin)) {
            EXPECT_LE(a.alt + a.altRate * c.ticks, 980.0 + 1e-6);
        } else {
            EXPECT_NEAR(a.altRate * 6000, c.ftPerMin, 1e-9);
        }
    }
    currentQnh = 1013;
}

// In the air with its next two reports on the ground, an aircraft descends onto the field, gear
// down. Where those reports climb (a touch-and-go whose reports touch the runway and climb away),
// it skips them to its first report in the air, or climbs at 601 ft/min at least where none is near.
TEST_F(Motion, InTheAirTowardReportsOnTheGroundItLandsUnlessTheyClimb)
{
    struct Case {
        const char* name;
        double groundVs;         // ft/min of the reports on the ground
        bool laterInTheAir;      // two reports in the air after three on the ground
        double expectedFtPerMin; // NaN: toward the report in the air
    };
    for (const Case& c :
         {Case{"descending", -500, false, -601}, Case{"descending, then climbing away", -500, true, -601},
          Case{"climbing", 300, false, 601}, Case{"climbing, then in the air", 300, true, std::nan("")}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        std::vector<Position> stream;
        for (std::uint32_t k = 0; k < 3; ++k) {
            stream.push_back(at(50, 8 + 0.01 * k, 1000 * k, 60, 0));
            stream.back().verticalSpeed = c.groundVs;
        }
        if (c.laterInTheAir) {
            stream.push_back(at(50, 8.03, 3000, 70, 1500));
            stream.push_back(at(50, 8.04, 4000, 70, 1700));
        }
        LiveAircraft& a = aircraft(stream, categoryLight);
        a.onGround = 0;
        a.alt = 1100;
        a.heightAboveGround = 120;
        tickCount = 0;
        events();
        landingVerticalRate(a);
        EXPECT_EQ(dataOf(events(), eventGear), std::vector<std::uint32_t>{1});
        if (std::isnan(c.expectedFtPerMin)) {
            ASSERT_EQ(a.stream.size(), 3u);
            EXPECT_DOUBLE_EQ(a.stream[1].alt, 1500);
            EXPECT_GT(a.altRate, 0.0);
        } else {
            EXPECT_NEAR(a.altRate * 6000, c.expectedFtPerMin, 1e-9);
            EXPECT_NEAR(a.verticalSpeed, c.expectedFtPerMin, 1e-9);           // what the simulator is told
            EXPECT_NEAR(a.stream[1].verticalSpeed, c.expectedFtPerMin, 1e-9); // and the pitch reads
        }
    }
}

TEST_F(Motion, LightsOnAgainBelowTenThousandFeetAfterCruise)
{
    const auto legAt = [this](double alt) -> LiveAircraft& {
        LiveAircraft& a = aircraft({at(50, 8, 0, 250, alt), at(50.1, 8, 100000, 250, alt)});
        setPhase(a, phaseFlying);
        a.heightAboveGround = alt;
        return a;
    };
    LiveAircraft& a = legAt(12000);
    events();
    airborneStep(a);
    const auto cruise = events();
    EXPECT_EQ(dataOf(cruise, eventLandingLights), std::vector<std::uint32_t>{0}); // cruise
    EXPECT_EQ(dataOf(cruise, eventGear), std::vector<std::uint32_t>{0});          // and clean
    EXPECT_EQ(dataOf(cruise, eventThrottle), std::vector<std::uint32_t>{11468});
    // Descending through 10000 ft: all lights on again.
    a.stream.front().alt = 9000;
    airborneStep(a);
    EXPECT_EQ(dataOf(events(), eventLandingLights), std::vector<std::uint32_t>{1});
    a.stream.front().alt = 8000;
    airborneStep(a);
    EXPECT_TRUE(dataOf(events(), eventLandingLights).empty()); // once
    // Climbing through it again: cruise lights again.
    a.stream.front().alt = 11000;
    airborneStep(a);
    EXPECT_EQ(dataOf(events(), eventLandingLights), std::vector<std::uint32_t>{0});
}

TEST(InjectionRange, AutoRangeTable)
{
    struct Case {
        bool onGround;
        double alt;
        double distance; // nm to the first park airport; < 0: no park airport
        std::int32_t expected;
    };
    const Case cases[] = {
        {true, 0, 100, 10},
        {false, 10000, 20.4, 23},
        {false, 10000, 20.51, 24},
        {false, 10000, 7, 10},
        {false, 10000, 36.9, 40},
        {false, 10000, 37, 40},
        {false, 10000, -1, 40},
        {false, 18001, 5, 40},
        {false, 49000, 5, 40},
        {false, 49001, 5, 100},
        // Within 7 nm of the park airport 10 nm, beyond it 3 nm more than the distance; at the
        // airport height itself the user is still near the airport.
        {false, 10000, 8, 11},
        {false, 18000, 5, 10},
    };
    TrafficHarness h;
    AUTO_RANGE_ABOVE_HEIGHT.setValue(49000);
    AIRPORT_HEIGHT.setValue(18000);
    for (const Case& c : cases) {
        parkAirportList.clear();
        if (c.distance >= 0)
            parkAirportList.push_back(
                ParkAirportEntry{"KXXX", "", destinationPoint(LatLon{10, 10}, 0, c.distance * feetPerNm), 0});
        h.setUser(10, 10, c.onGround, c.alt);
        autoRange();
        EXPECT_EQ(LATERAL_RANGE.value(), c.expected) << c.alt << " " << c.distance;
        EXPECT_DOUBLE_EQ(lateralRangeNm.load(), c.expected);
        EXPECT_EQ(lateralRangeMetres.load(), c.expected * 1852);
    }
    setRangeNm(150);
    EXPECT_EQ(LATERAL_RANGE.value(), 100);
    EXPECT_EQ(lateralRangeMetres.load(), 185200);
    setRangeNm(1);
    EXPECT_EQ(LATERAL_RANGE.value(), 2);
    EXPECT_DOUBLE_EQ(lateralRangeNm.load(), 2.0);
    EXPECT_EQ(lateralRangeMetres.load(), 3704);
    setRangeNm(40);
}

} // namespace
