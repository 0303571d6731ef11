// Rules of the traffic manager that a broken line would otherwise pass unnoticed: resuming after
// a pause, the removals near the user, arrivals at a taken stand, departures and go-arounds from
// the reports, the intake's elevation filter, the approach heights per category, the live limit,
// the creation requests of aircraft that share a callsign, the static twins of a new live
// aircraft, the window's counts and status line of each data cycle, the static aircraft in a taxiing
// one's way, flights across the antimeridian, and window requests raised while being served.
#include "foundation/geometry.h"
#include "foundation/indicators.h"
#include "foundation/parameters/parameter_table.h"
#include "links/simconnect_client.h"
#include "links/udp_receiver.h"
#include "traffic/run/data_cycle.h"
#include "traffic/flights/intake.h"
#include "traffic/flights/live_update.h"
#include "traffic/flights/motion.h"
#include "traffic/state/removal.h"
#include "foundation/run_control.h"
#include "traffic/flights/spawning.h"
#include "traffic/parking/static_parking.h"
#include "traffic/state/traffic_state.h"
#include "traffic/run/worker.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

class Rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        liveAircraft.reserve(64);
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
        TrafficHarness::addType("C172", categoryLight, 0.0030);
        TrafficHarness::addLivery("DLH", "A320", "Airbus A320 Lufthansa");
    }
    // An aircraft in the simulator with its first position where it is.
    LiveAircraft& active(std::uint32_t id, const std::string& callsign, double lat, double lon, double alt = 0,
                         const std::string& type = "A320")
    {
        Position p;
        p.lat = lat;
        p.lon = lon;
        p.alt = alt;
        p.airborne = alt > 0;
        p.time = tickCount;
        FlightRecord r;
        r.callsign = callsign;
        r.airline = "DLH";
        r.type = type;
        r.flightId = id;
        r.radius = 0.0096;
        r.category = type == "C172" ? categoryLight : categoryLarge;
        LiveAircraft& a = liveAircraft.emplace_back(p, std::move(r), 0.0);
        a.state = stateActive;
        a.objectid = id - 19000;
        a.lat = lat;
        a.lon = lon;
        a.alt = alt;
        a.onGround = alt > 0 ? 0 : 1;
        return a;
    }
    TrafficHarness h;
};

// One pause stops the reports; the first data cycle after it takes them in again.
TEST_F(Rules, TrafficResumesAfterAPause)
{
    simRunning = false;
    h.pass();
    EXPECT_TRUE(flightPaused);
    processLine(TrafficHarness::report(20001, "DLH1", "A320", 10, 10, 5000, 250, 0, 1000));
    EXPECT_TRUE(incomingTraffic.empty());
    simRunning = true;
    h.dataCycles(1, 1);
    EXPECT_FALSE(flightPaused);
    processLine(TrafficHarness::report(20001, "DLH1", "A320", 10, 10, 5000, 250, 0, 1000));
    EXPECT_EQ(incomingTraffic.size(), 1u);
}

// A flood of plausible reports faster than the tick takes them in: the queue stays bounded and
// keeps the newest reports, the oldest go first.
TEST_F(Rules, IncomingQueueOfAFloodKeepsTheNewestReports)
{
    const std::uint32_t extra = 3;
    for (std::uint32_t k = 0; k < maxIncomingReports + extra; ++k)
        processLine(TrafficHarness::report(20001 + k, "DLH1", "A320", 10, 10, 5000, 250, 0, 1000));
    std::lock_guard lock(trafficMutex);
    ASSERT_EQ(incomingTraffic.size(), maxIncomingReports);
    EXPECT_EQ(incomingTraffic.front().flightId, 20001 + extra);
    EXPECT_EQ(incomingTraffic.back().flightId, 20001 + maxIncomingReports + extra - 1);
}

// A flying user: traffic 4000 ft below on the user's track stays, traffic at its level goes.
TEST_F(Rules, UserProximityKeepsTrafficFarBelowAFlyingUser)
{
    h.setUser(10, 10, false, 10000, 0, 8000);
    const struct {
        double alt;
        bool removed;
    } cases[] = {{6000, false}, {9500, true}};
    std::uint32_t id = 20001;
    for (const auto& c : cases) {
        LiveAircraft& a = active(id++, "DLH1", 10 + 2.0 / 60.0, 10, c.alt);
        a.heading = 0;
        EXPECT_EQ(isNearUserAircraft(a), c.removed) << c.alt;
        EXPECT_EQ(a.state == stateRemovingFromSim, c.removed);
    }
}

// Ground traffic goes for a user low over it (below 500 ft) only where the user's way passes
// within 50 ft of it, within a nautical mile ahead: a user about to land on it, not one passing
// high above or beside it.
TEST_F(Rules, UserProximityRemovesGroundTrafficOnlyUnderALowUsersWay)
{
    const struct {
        const char* what;
        double aboveGroundFt, aheadNm, asideFt;
        bool removed;
    } cases[] = {
        {"low, half a mile ahead", 300, 0.5, 0, true},
        {"low, half a mile ahead, 200 ft aside", 300, 0.5, 200, false},
        {"low, two miles ahead", 300, 2, 0, false},
        {"high above, half a mile ahead", 3000, 0.5, 0, false},
    };
    std::uint32_t id = 20301;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.setUser(10, 10, false, c.aboveGroundFt, 0, c.aboveGroundFt);
        const LatLon ahead = destinationPoint(LatLon{10, 10}, 0, c.aheadNm * feetPerNm);
        const LatLon there = destinationPoint(ahead, 90 * degToRad, c.asideFt);
        LiveAircraft& a = active(id++, "DLH1", there.lat, there.lon);
        EXPECT_EQ(isNearUserAircraft(a), c.removed);
        EXPECT_EQ(a.state == stateRemovingFromSim, c.removed);
    }
    // One still on its way into the simulator is left to its creation.
    h.setUser(10, 10, false, 300, 0, 300);
    LiveAircraft& coming = active(id, "DLH2", 10 + 0.5 / 60, 10);
    coming.state = stateAdding2Sim;
    EXPECT_FALSE(isNearUserAircraft(coming));
    EXPECT_EQ(coming.state, stateAdding2Sim);
}

// An arrival at a stand another live aircraft holds is removed, and the stand stays taken.
TEST_F(Rules, ArrivalAtAnOccupiedStandIsRemovedNotParked)
{
    replaceStands({TrafficHarness::stand(1, "A1", 10, 10)});
    stands[0].occupied = true;
    LiveAircraft& a = active(20001, "DLH1", 10, 10);
    setPhase(a, phaseParking);
    a.sid = 1;
    a.parkLat = 10;
    a.parkLon = 10;
    arriveAtStand(a);
    EXPECT_EQ(a.state, stateRemovingFromSim);
    EXPECT_NE(a.phase, phaseParked);
    EXPECT_TRUE(stands[0].occupied);
}

// A taxiing aircraft that slows down does not start its departure; two reports at take-off speed
// do. A landing roll that gets two airborne reports goes around: departing, take-off throttle.
TEST_F(Rules, DeparturesAndGoAroundsFromTheReports)
{
    const struct {
        double lastSpeed, newSpeed;
        bool departs;
    } cases[] = {{45, 30, false}, {20, 25, false}, {45, 50, true}};
    std::uint32_t id = 20001;
    for (const auto& c : cases) {
        LiveAircraft& a = active(id++, "DLH1", 10, 10);
        setPhase(a, phaseTaxi);
        a.stream.front().speed = c.lastSpeed;
        Position p = a.stream.front();
        p.lat += 0.001;
        p.speed = c.newSpeed;
        p.time += 800;
        addPositionToStream(a, p);
        EXPECT_EQ(a.departing != 0, c.departs) << c.lastSpeed << " -> " << c.newSpeed;
    }
    LiveAircraft& landing = active(id++, "DLH9", 10, 10);
    setPhase(landing, phaseTaxi);
    landing.landingRoll = 1;
    landing.stream.front().airborne = 1;
    landing.stream.front().speed = 130;
    Position p = landing.stream.front();
    p.lat += 0.005;
    p.alt = 500;
    p.time += 800;
    addPositionToStream(landing, p);
    EXPECT_TRUE(landing.departing);
    EXPECT_EQ(landing.throttleLevel, 3u);
}

// A take-off and a go-around leave the ground alike, flaps 1, approach and go-around over and the
// departure windows; the take-off with idle throttle and spoilers in, the go-around with throttle up
// and spoilers out.
TEST_F(Rules, TakeOffAndGoAroundConfiguration)
{
    const struct {
        const char* name;
        bool landingRoll;
        double speed, alt;
        std::uint32_t throttle, spoilers;
    } cases[] = {{"take-off", false, 50, 0, 0, 0}, {"go-around", true, 130, 500, 3, 16383}};
    std::uint32_t id = 20101;
    for (const auto& c : cases) {
        LiveAircraft& a = active(id++, "DLH1", 10, 10);
        setPhase(a, phaseTaxi);
        a.landingRoll = c.landingRoll ? 1 : 0;
        a.stream.front().airborne = c.alt > 0;
        a.stream.front().speed = c.speed;
        a.throttleLevel = 1;
        a.approach = 1;
        a.goAround = 1;
        a.stayCheckPending = 1;
        a.aheadWindow = a.backWindow = 100;
        Position p = a.stream.front();
        p.lat += 0.005;
        p.alt = c.alt;
        p.time += 800;
        clientEventQueue.clear();
        addPositionToStream(a, p);
        EXPECT_TRUE(a.departing) << c.name;
        EXPECT_EQ(a.throttleLevel, c.throttle) << c.name;
        EXPECT_EQ(a.flapStage, 1u) << c.name;
        EXPECT_FALSE(a.approach || a.goAround || a.stayCheckPending) << c.name;
        EXPECT_EQ(a.aheadWindow, 5000u) << c.name;
        EXPECT_EQ(a.backWindow, 3000u) << c.name;
        std::vector<std::uint32_t> spoilers;
        for (const ClientEvent& e : clientEventQueue)
            if (e.objectId == a.objectid && e.eventId == eventSpoilers) spoilers.push_back(e.data);
        EXPECT_EQ(spoilers, std::vector<std::uint32_t>{c.spoilers}) << c.name;
    }
}

// Reports at the park airport's elevation are dropped for aircraft still in the buffer only.
TEST_F(Rules, ElevationFilterAppliesToBufferedAircraftOnly)
{
    parkAirportIcao = "LSZH";
    parkAirportElevation = 1500;
    parkAirportPosition = LatLon{47, 8};
    for (const std::uint32_t state : {stateBuffer, stateActive}) {
        liveAircraft.clear();
        LiveAircraft& a = active(20001, "DLH1", 47, 8, 3000);
        a.state = state;
        a.lastReportTime = 900;
        a.stream.front().speed = 160;
        a.lastReportSpeed = 160;
        setPhase(a, phaseFlying);
        const std::size_t before = a.stream.size();
        tickCount += 100 * 100; // the PC's clock moves on with the feed's
        TrafficReport r = TrafficHarness::report(20001, "DLH1", "A320", 47.01, 8, 1550, 160, 0, 1000);
        ASSERT_TRUE(matchReport(r, a));
        EXPECT_EQ(a.stream.size(), state == stateBuffer ? before : before + 1) << state;
    }
}

// A position the feed repeats from an older sweep lies behind the last report against the track
// both give: an aeroplane cannot get there within 30 s, and it is dropped. A helicopter may, an
// orbit's tracks differ, a long gap leaves room for turns, and a whole turn drifted back by the
// wind lies a few hundred metres back: those are taken. Short of the time a whole turn takes, any
// way back beyond the feed's rounding is an older position. Within 30 s of an older position dropped,
// the sweep goes on: a report behind the last one taken is dropped after a longer gap too, while
// the aircraft is reckoned through it.
TEST_F(Rules, AStalePositionBehindTheTrackIsDropped)
{
    struct Case {
        const char* what;
        const char* type;
        double backMetres; // along the reported track from the last report: negative is behind
        double lastTrack, track, speedKt, seconds;
        double droppedAgo; // s before this report an older position was dropped; negative: none
        bool taken;
    };
    const Case cases[]{
        {"880 m back on a downwind", "C172", -880, 88, 110, 100, 12, -1, false},
        {"on along the track", "C172", 600, 88, 110, 100, 12, -1, true},
        {"a helicopter", "AS50", -880, 88, 110, 100, 12, -1, true},
        {"an orbit: the tracks differ", "C172", -880, 88, 200, 100, 12, -1, true},
        {"a long gap", "C172", -880, 88, 110, 100, 40, -1, true},
        {"slow", "C172", -880, 88, 110, 55, 12, -1, true},
        {"a whole turn drifted back by the wind", "C172", -300, 88, 110, 85, 29, -1, true},
        {"150 m back, too soon for a whole turn", "C172", -150, 88, 110, 100, 12, -1, false},
        {"an airliner 211 m back 9 s on", "A320", -211, 19, 20, 282, 9, -1, false},
        {"80 m back: the feed's rounding", "C172", -80, 88, 110, 100, 12, -1, true},
        {"south, on tracks of 0: the feed's none, or north", "C172", -880, 0, 0, 100, 12, -1, true},
        {"reckoned through a gap, 21 s after an older position", "C172", -900, 63, 83, 90, 45, 21, false},
        {"reckoned through a gap, the older position 40 s before", "C172", -900, 63, 83, 90, 45, 40, true},
    };
    std::uint32_t id = 20001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = active(id, "N3988W", 42.65, -83.43, 1700, c.type);
        if (std::string(c.type) == "AS50") a.category = categoryRotorcraft;
        a.lastReportTime = 1000;
        a.lastReportSpeed = c.speedKt;
        a.stream.front().speed = c.speedKt;
        a.stream.front().track = c.lastTrack;
        setPhase(a, phaseFlying);
        if (c.seconds > 30) {
            // The stream ran out: the reckoning carried the aircraft a kilometre on.
            Position reckoned = a.stream.front();
            const LatLon on = destinationPoint(LatLon{42.65, -83.43}, c.lastTrack * degToRad, 1000 / 0.3048);
            reckoned.lat = on.lat;
            reckoned.lon = on.lon;
            a.stream.push_back(reckoned);
            a.extrapolations = 5;
            a.reckonedFromLat = 42.65;
            a.reckonedFromLon = -83.43;
        }
        if (c.droppedAgo >= 0) a.olderPositionDroppedAt = 1000 + c.seconds - c.droppedAgo;
        const double way = (c.lastTrack + (c.backMetres < 0 ? 180.0 : 0.0)) * degToRad;
        const LatLon to = destinationPoint(LatLon{42.65, -83.43}, way, std::fabs(c.backMetres) / 0.3048);
        tickCount += static_cast<std::uint32_t>(c.seconds * 100); // the PC's clock moves on with the feed's
        TrafficReport r =
            TrafficHarness::report(id++, "N3988W", c.type, to.lat, to.lon, 1700, c.speedKt, c.track, 1000 + c.seconds);
        ASSERT_TRUE(matchReport(r, a));
        EXPECT_EQ(a.lastReportTime == r.reportTime, c.taken);
    }
}

// A speed ten times the last one, a tenth of it, or a jump between a standstill and 80 kt is a
// glitch of the feed, unless the ground covered since the last report bears out the speeding up (a
// take-off roll between two reports): the glitch is dropped, and the aircraft keeps its time. An
// aircraft leaving the simulator takes no report.
TEST_F(Rules, ASpeedTheGroundCoveredDoesNotBearOutIsDropped)
{
    struct Case {
        const char* what;
        double lastKt, speedKt, metres, seconds;
        bool taken;
    };
    const Case cases[]{
        {"ten times faster, 700 m on: a take-off roll", 8, 100, 700, 20, true},
        {"ten times faster, 20 m on", 8, 100, 20, 20, false},
        {"a tenth of the speed", 100, 8, 500, 10, false},
        {"from a standstill to 90 kt, 600 m on", 0, 90, 600, 20, true},
        {"from a standstill to 90 kt, 10 m on", 0, 90, 10, 20, false},
        {"from 90 kt to a standstill", 90, 3, 300, 20, false},
        {"half the speed", 100, 50, 400, 10, true},
    };
    std::uint32_t id = 20101;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveAircraft& a = active(id, "DLH4", 50.03, 8.55);
        a.lastReportTime = 1000;
        a.lastReportSpeed = c.lastKt;
        a.stream.front().speed = c.lastKt;
        a.stream.front().track = 250;
        const LatLon to = destinationPoint(LatLon{50.03, 8.55}, 250 * degToRad, c.metres / 0.3048);
        tickCount += static_cast<std::uint32_t>(c.seconds * 100); // the PC's clock moves on with the feed's
        const TrafficReport r =
            TrafficHarness::report(id++, "DLH4", "A320", to.lat, to.lon, 0, c.speedKt, 250, 1000 + c.seconds);
        ASSERT_TRUE(matchReport(r, a));
        EXPECT_EQ(a.lastReportTime == r.reportTime, c.taken);
    }
    // An aircraft on its way out of the simulator, or being created anew, takes no report at all.
    for (const std::uint32_t state : {stateRemovingFromSim, stateLiveryRespawn}) {
        LiveAircraft& a = active(id, "DLH4", 50.03, 8.55);
        a.state = state;
        a.lastReportTime = 1000;
        const TrafficReport r = TrafficHarness::report(id++, "DLH4", "A320", 50.031, 8.55, 0, 20, 0, 1020);
        ASSERT_TRUE(matchReport(r, a));
        EXPECT_EQ(a.lastReportTime, 1000) << state;
        EXPECT_EQ(a.stream.size(), 1u) << state;
    }
}

// On the way down near the park airport a Large aircraft configures for landing at 1200 ft above
// the ground; a Light one at the same place not yet (its height is 625 ft).
TEST_F(Rules, ApproachConfigurationHeightsPerCategory)
{
    parkAirportIcao = "EDDF";
    parkAirportPosition = LatLon{10, 10};
    std::uint32_t id = 20001;
    for (const char* type : {"A320", "C172"}) {
        LiveAircraft& a = active(id++, "DLH1", 10.05, 10, 1500, type);
        Position next = a.stream.front();
        next.lat = 10.03;
        next.alt = 1000;
        next.verticalSpeed = -700;
        next.time = tickCount + 1000;
        a.stream.front().verticalSpeed = -700;
        a.stream.push_back(next);
        a.heightAboveGround = 1200;
        airborneStep(a);
        EXPECT_EQ(a.approach != 0, std::string(type) == "A320") << type;
    }
}

// MAX_LIVE 3: the fourth aircraft takes the place of the farthest, never a fourth in the simulator.
TEST_F(Rules, MaxLiveKeepsExactlyThatManyLiveAircraft)
{
    MAX_LIVE.setValue(3);
    h.setUser(10, 10, false, 30000, 0, 29000);
    for (int k = 0; k < 6; ++k) {
        h.feed(TrafficHarness::report(20001 + k, "DLH" + std::to_string(k), "A320", 10.2 + 0.05 * k, 10, 20000, 300, 0,
                                      1000));
        h.feed(TrafficHarness::report(20001 + k, "DLH" + std::to_string(k), "A320", 10.21 + 0.05 * k, 10, 20000, 300, 0,
                                      1010));
    }
    std::size_t most = 0;
    for (int pass = 0; pass < 4000; ++pass) {
        h.pass();
        const auto inSim = std::count_if(liveAircraft.begin(), liveAircraft.end(), [](const LiveAircraft& a) {
            return a.state == stateActive || a.state == stateAdding2Sim;
        });
        most = std::max<std::size_t>(most, static_cast<std::size_t>(inSim));
    }
    EXPECT_EQ(most, 3u);
    MAX_LIVE.setValue(-1);
}

// Two aircraft with one callsign: removing one drops its own queued creation, not the other's.
TEST_F(Rules, PendingCreationsAreMatchedByRecordNotCallsign)
{
    LiveAircraft& first = active(20001, "DLH1", 10, 10);
    LiveAircraft& second = active(20002, "DLH1", 11, 11);
    first.state = second.state = stateAdding2Sim;
    pendingLiveCreations.push_back(AiCreateRequest{{}, "DLH1", "T", 20001});
    pendingLiveCreations.push_back(AiCreateRequest{{}, "DLH1", "T", 20002});
    removeAircraftFromSim(first);
    EXPECT_TRUE(first.erase);
    ASSERT_EQ(pendingLiveCreations.size(), 1u);
    EXPECT_EQ(pendingLiveCreations.front().recordId, 20002u);
}

// A new live aircraft is looked at in the next data cycle: its static twin (the static aircraft
// of the same flight) goes.
TEST_F(Rules, SpawnLooksForTheStaticTwinOfTheNewFlight)
{
    FlightRecord r;
    r.callsign = "DLH4AB*";
    r.callsignKey = "DLH4AB";
    r.flightId = 7;
    StaticAircraft& twin = staticAircraft.emplace_back(std::move(r), 1, ParkPlace{}, 0);
    twin.state = stateActive;
    twin.objectid = 700;
    tickCount = 2900;
    LiveAircraft& a = active(20001, "DLH4AB", 12, 12, 5000);
    a.state = stateBuffer;
    a.objectid = 0;
    a.stream.front().time = 3000;
    Position q = a.stream.front();
    q.lat += 0.01;
    q.time = 3800;
    a.stream.push_back(q);
    maySpawn(a);
    ASSERT_EQ(a.state, stateAdding2Sim);
    EXPECT_EQ(replacementChecks, (std::deque<std::uint32_t>{20001}));
    h.dataCycles(1, 1);
    EXPECT_EQ(staticAircraft[0].state, stateRemovingFromSim);
    EXPECT_TRUE(replacementChecks.empty());
}

// Each data cycle brings the window's counts up to date and repaints them: the live aircraft under
// way, the parked live and static ones and their average stay (4 and 2 slots: 2.5 and 1.5 hours).
TEST_F(Rules, EachDataCycleUpdatesTheWindowsCounts)
{
    static std::set<Band> repainted;
    repainted.clear();
    const auto [windowRepaint, windowRequest] = windowHooks();
    setWindowHooks([](Band band) { repainted.insert(band); }, windowRequest);
    currentSlot = DaySlot{1, 24};
    LiveAircraft& flying = active(20001, "DLH1", 12, 12, 30000);
    setPhase(flying, phaseFlying);
    Position next = flying.stream.front();
    next.lat += 0.05;
    next.time = tickCount + 2000;
    flying.stream.push_back(next);
    LiveAircraft& parked = active(20002, "DLH2", 12.1, 12);
    setPhase(parked, phaseParked);
    parked.daySlot = DaySlot{1, 20};
    FlightRecord r;
    r.callsign = "DLH3*";
    r.flightId = 3;
    StaticAircraft& parkedStatic = staticAircraft.emplace_back(std::move(r), 1, ParkPlace{12.2, 12, 0}, 0);
    parkedStatic.state = stateActive;
    parkedStatic.objectid = 700;
    parkedStatic.daySlot = DaySlot{1, 22};
    h.dataCycles(1, 1);
    EXPECT_EQ(indicators.liveCount.load(), 1);
    EXPECT_EQ(indicators.parkedLiveCount.load(), 1);
    EXPECT_EQ(indicators.parkedStaticCount.load(), 1);
    EXPECT_FLOAT_EQ(indicators.averageFitLive.load(), 2.5f);
    EXPECT_FLOAT_EQ(indicators.averageFitStatic.load(), 1.5f);
    EXPECT_TRUE(repainted.contains(Band::links));
    EXPECT_TRUE(repainted.contains(Band::statistics));

    // The parked live aircraft leaves: the next cycle counts it no more.
    repainted.clear();
    parked.state = stateRemovingFromSim;
    h.dataCycles(1, 1);
    EXPECT_EQ(indicators.liveCount.load(), 1);
    EXPECT_EQ(indicators.parkedLiveCount.load(), 0);
    EXPECT_TRUE(repainted.contains(Band::statistics));
    setWindowHooks(windowRepaint, windowRequest);
}

// A taxiing aircraft that moved since the last check is checked against the static aircraft at
// the next data cycle, also when it moved straight north: the static one in its way goes.
TEST_F(Rules, ATaxiingAircraftRemovesTheStaticInItsWay)
{
    for (const bool alongMeridian : {true, false}) {
        SCOPED_TRACE(alongMeridian ? "north" : "north-east");
        liveAircraft.clear();
        staticAircraft.clear();
        FlightRecord r;
        r.callsign = "S1*";
        r.flightId = 5;
        r.radius = 0.0096;
        StaticAircraft& s = staticAircraft.emplace_back(std::move(r), 1, ParkPlace{12.0, 12.0, 0}, 0);
        s.state = stateActive;
        s.objectid = 700;
        LiveAircraft& a = active(20001, "DLH1", 12.0 - 0.01 / 60, 12.0);
        setPhase(a, phaseTaxi);
        a.collisionCheckPos = LatLon{a.lat - 0.001, alongMeridian ? a.lon : a.lon - 0.001};
        dataCycle();
        EXPECT_EQ(s.state, stateRemovingFromSim);
    }
}

// A status line goes after 25 data cycles.
TEST_F(Rules, TheStatusLineGoesAfterItsCycles)
{
    h.setUser(10, 10, false, 30000, 0, 29000);
    setStatus("Calculating static parked aircraft ...", false);
    h.dataCycles(10, 1);
    EXPECT_EQ(indicators.text(indicators.statusText), "Calculating static parked aircraft ...");
    h.dataCycles(20, 1);
    EXPECT_EQ(indicators.text(indicators.statusText), "");
}

// From 179.995 E to 179.995 W is 0.01 degrees east, not 359.99 degrees west.
TEST_F(Rules, FlightsCrossTheAntimeridianTheShortWay)
{
    LiveAircraft& a = active(20001, "DLH1", 0, 179.995, 30000);
    Position next = a.stream.front();
    next.lon = -179.995;
    next.time = tickCount + 400; // 0.6 nm in 4 s: an airliner's 540 kt over the ground
    a.stream.push_back(next);
    nextPos(a);
    EXPECT_GT(a.lonRate, 0.0);
    EXPECT_LT(a.lonRate, 0.01 / 25);
    for (int k = 0; k < 400; ++k) moveLiveAcTick(a);
    EXPECT_NEAR(a.lon, -179.995, 0.001);
}

// A renewal requested while one runs is not lost: another one follows.
TEST_F(Rules, RenewalRequestedWhileOneRunsIsServedNext)
{
    renewalRequested = true;
    everyFifteenCycles(15);
    EXPECT_TRUE(renewalBusy);
    EXPECT_TRUE(trafficReader.collectReportedFlights.load());
    renewalRequested = true; // the window, meanwhile
    everyFifteenCycles(30);
    EXPECT_FALSE(renewalBusy);
    everyFifteenCycles(45);
    EXPECT_TRUE(renewalBusy);
    trafficReader.collectReportedFlights = false;
    parkingBusy = false;
}

} // namespace
