#include "foundation/feed_clock.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "foundation/utilities.h"
#include "links/simconnect_client.h"
#include "links/simconnect_queues.h"
#include "liveries/type_queries.h"
#include "traffic/flights/intake.h"
#include "traffic/state/removal.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"
#include "support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

TEST(Intake, KeptOrDropped)
{
    TrafficHarness h;
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    TrafficHarness::addType("EC35", categoryRotorcraft, 0.0028);
    TrafficHarness::takeIn(TrafficHarness::report(20001, "DLH1", "A320", 50, 8, 0, 4, 0, 1000));
    ASSERT_EQ(liveAircraft.size(), 1u);
    EXPECT_EQ(liveAircraft[0].state, stateBuffer);
    EXPECT_EQ(liveAircraft[0].phase, phaseBirth);
    EXPECT_EQ(liveAircraft[0].callsignKey, "DLH1");
    EXPECT_EQ(liveAircraft[0].stream.front().time, 3000u);
    struct Case {
        double last, next, dt;
        bool kept;
    };
    // Speeds (kn) of the last and the new report, seconds between them.
    const Case cases[] = {{4, 90, 20, false},   {6, 60, 20, false},   {6, 59, 20, true},
                          {50, 50, 1.0, false}, {50, 50, 0.5, false}, {10, 10, 3.5, false},
                          {10, 10, 4.0, true},  {0, 0, 15, false},    {0, 0, 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last << "->" << c.next << " after " << c.dt);
        LiveAircraft& a = liveAircraft[0];
        a.stream.resize(1);
        a.stream.back().speed = c.last;
        a.lastReportSpeed = c.last;
        a.lastReportTime = 1000;
        tickCount += static_cast<std::uint32_t>(c.dt * 100); // the PC's clock moves on with the feed's
        a.lastJudged = {}; // each case's report is the first after the one at 1000, no copy of another case's
        TrafficHarness::takeIn(TrafficHarness::report(20001, "DLH1", "A320", 50.001, 8, 0, c.next, 0, 1000 + c.dt));
        EXPECT_EQ(a.stream.size(), c.kept ? 2u : 1u);
    }
    // Airborne at 240 kn on an unchanged track: 3 s ignored, 4 s taken.
    LiveAircraft& a = liveAircraft[0];
    for (const auto& [dt, kept] : {std::pair{3.0, false}, std::pair{4.0, true}}) {
        a.stream.resize(1);
        a.stream.back().speed = 240;
        a.lastReportSpeed = 240;
        a.lastReportTime = 1000;
        tickCount += static_cast<std::uint32_t>(dt * 100); // the PC's clock moves on with the feed's
        a.lastJudged = {};
        TrafficHarness::takeIn(TrafficHarness::report(20001, "DLH1", "A320", 50.1, 8, 20000, 240, 0, 1000 + dt));
        EXPECT_EQ(a.stream.size(), kept ? 2u : 1u) << dt;
    }
    // A second id of a known flight, where that flight is, creates nothing.
    TrafficHarness::takeIn(TrafficHarness::report(20002, "DLH1", "A320", 50.1, 8, 20000, 240, 0, 1004));
    EXPECT_EQ(liveAircraft.size(), 1u);
    // Rotorcraft switched off: no new ones.
    HELICOPTERS.setValue(false);
    TrafficHarness::takeIn(TrafficHarness::report(20003, "HEL1", "EC35", 51, 8, 0, 0, 0, 1000));
    EXPECT_EQ(liveAircraft.size(), 1u);
}

TEST(Intake, AltitudeFilterAndMissingTypes)
{
    TrafficHarness h;
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    parkAirportIcao = "LSZH";
    parkAirportElevation = 1500;
    parkAirportPosition = LatLon{47, 8};
    // At the park airport an altitude near its elevation is an aircraft on the ground there with a
    // wrong one; 6 nm away (0.1 degrees of latitude) it is an aircraft in the air.
    const struct {
        double lat, alt;
        bool created;
    } cases[] = {{47, 1600, false}, {47, 1621, true}, {47, 0, true}, {47.07, 1400, false}, {47.1, 1600, true}};
    std::uint32_t id = 20001;
    for (const auto& c : cases) {
        const std::size_t before = liveAircraft.size();
        TrafficHarness::takeIn(
            TrafficHarness::report(id, "X" + std::to_string(id), "A320", c.lat, 8, c.alt, 0, 0, 1000));
        ++id;
        EXPECT_EQ(liveAircraft.size(), before + (c.created ? 1 : 0)) << c.lat << " " << c.alt;
    }
    const std::size_t before = liveAircraft.size();
    registrations["HB-JLA"] = RegistrationInfo{"SWR", "A320", "", false};
    TrafficReport byReg = TrafficHarness::report(30001, "SWR1", "", 47, 8, 0, 0, 0, 1000);
    byReg.registration = "HB-JLA";
    TrafficHarness::takeIn(byReg);
    ASSERT_EQ(liveAircraft.size(), before + 1);
    EXPECT_EQ(liveAircraft.back().type, "A320");
    // An unknown type with a registration that the data base does not know: no type, nothing made.
    TrafficReport unknown = TrafficHarness::report(30002, "XXX1", "ZZZZ", 47, 8, 0, 0, 0, 1000);
    unknown.registration = "N-NOPE";
    TrafficHarness::takeIn(unknown);
    TrafficReport bare = TrafficHarness::report(30003, "XXX2", "", 47, 8, 0, 0, 0, 1000);
    TrafficHarness::takeIn(bare);
    EXPECT_EQ(liveAircraft.size(), before + 1);
}

TEST(Intake, AFlightGoneInAPauseOfItsReportsComesBackInUntypedOnes)
{
    // N3090A (PA44, Los Angeles) went silent for 176 s; its aircraft was removed when its reckoning
    // ran out, and its next 12 reports, a landing at Long Beach, carried no type nor registration.
    TrafficHarness h;
    TrafficHarness::addType("PA44", categoryLight, 0.0036);
    TrafficHarness::takeIn(TrafficHarness::report(10699546, "N3090A", "PA44", 33.81, -118.18, 800, 105, 0, 1000));
    ASSERT_EQ(liveAircraft.size(), 1u);
    liveAircraft.clear();
    const struct {
        const char* name;
        std::uint32_t flightId;
        bool creates;
    } cases[] = {{"the flight seen before", 10699546, true}, {"a flight never seen typed", 10699547, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        TrafficHarness::takeIn(TrafficHarness::report(c.flightId, "N3090A", "", 33.81, -118.12, 600, 91, 0, 1176));
        ASSERT_EQ(liveAircraft.size(), c.creates ? 1u : 0u);
        if (c.creates) {
            EXPECT_EQ(liveAircraft[0].type, "PA44");
        }
    }
    // Only the newest flights are kept: the first of more than that many has to bring its type.
    for (std::uint32_t id = 20001; id <= 20000 + flightTypesKept; ++id) {
        liveAircraft.clear();
        TrafficHarness::takeIn(
            TrafficHarness::report(id, fmt::format("N{}", id), "PA44", 33.81, -118.18, 800, 105, 0, 1000));
    }
    liveAircraft.clear();
    TrafficHarness::takeIn(TrafficHarness::report(10699546, "N3090A", "", 33.81, -118.12, 600, 91, 0, 1176));
    EXPECT_TRUE(liveAircraft.empty());
    liveAircraft.clear();
    TrafficHarness::takeIn(TrafficHarness::report(20000 + flightTypesKept, "N", "", 33.81, -118.12, 600, 91, 0, 1176));
    EXPECT_EQ(liveAircraft.size(), 1u);
}

// SWA1722, climbing east of Detroit at 405 kt, was reported from DTW to BWI instead of from MDW
// to DTW at 20,700 ft. The leg on from where it was going is the one it flies: it keeps its object.
// Had it been created again, the report that said so was dropped with the old object, so the new
// one was reckoned on past it, 900 m off the climb's turn: a report whose route is another flight's
// still is the next position of the aircraft created again.
TEST(Intake, AReportThatHasItsAircraftCreatedAgainIsStillItsNextPosition)
{
    TrafficHarness h;
    TrafficHarness::addType("B737", categoryLarge, 0.0096);
    struct Case {
        const char *name, *origin, *destination;
        bool respawns;
    };
    for (const Case& c : {Case{"the leg on", "DTW", "BWI", false}, Case{"another flight", "LAS", "BWI", true},
                          Case{"the same route", "MDW", "DTW", false}}) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        TrafficHarness::takeIn(
            TrafficHarness::report(11315080, "SWA1722", "B737", 42.1807, -82.7011, 17575, 404, 90, 1000));
        ASSERT_EQ(liveAircraft.size(), 1u);
        LiveAircraft& a = liveAircraft[0];
        a.origin = "MDW";
        a.destination = "DTW";
        a.state = stateActive;
        a.objectid = 700;
        a.stream.front().airborne = 1;
        tickCount += 42 * 100; // the PC's clock moves on with the feed's
        TrafficReport r = TrafficHarness::report(11315080, "SWA1722", "B737", 42.1434, -82.6113, 20699, 406, 131, 1042);
        r.origin = c.origin;
        r.destination = c.destination;
        TrafficHarness::takeIn(r);
        EXPECT_EQ(a.state == stateLiveryRespawn, c.respawns);
        EXPECT_EQ(a.origin, c.origin);
        EXPECT_EQ(a.destination, c.destination);
        EXPECT_EQ(at(a.stream.back()), (LatLon{42.1434, -82.6113}));
    }
}

TEST(Intake, WhatKeepsAReportFromCreatingLeavesALiveFlightAlone)
{
    // The reader passes on the type, the emitter category and whether a report is on the ground
    // away from the park airport. They keep a report from creating an aircraft, never a live
    // flight from taking it: the feed leaves a flight's type out now and then.
    TrafficHarness h;
    for (const char* type : {"A320", "GLID", "BALL", "ABCDE"}) TrafficHarness::addType(type, categoryLarge, 0.0096);
    struct Case {
        const char* name;
        const char* type;
        const char* emitterCategory;
        bool groundAwayFromPark;
        bool creates;
    };
    const Case cases[] = {
        {"type A320, category null", "A320", "null", false, true},
        {"no type", "", "A3", false, false},
        {"type BALL, category A1", "BALL", "A1", false, false},
        {"type GLID, category empty", "GLID", "", false, true},
        {"type of five letters, category A3", "ABCDE", "A3", false, false},
        {"category B2 (glider)", "A320", "B2", false, false},
        {"category C1 (vehicle)", "A320", "C1", false, false},
        {"on the ground away from the park airport", "A320", "A3", true, false},
    };
    std::uint32_t id = 20001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reportOf = [&c](std::uint32_t flightId, double lat, double reportTime) {
            TrafficReport r = TrafficHarness::report(flightId, fmt::format("X{}", flightId), c.type, lat, 8,
                                                     c.groundAwayFromPark ? 0 : 5000, 100, 0, reportTime);
            r.emitterCategory = c.emitterCategory;
            r.groundAwayFromPark = c.groundAwayFromPark ? 1 : 0;
            return r;
        };
        const std::size_t before = liveAircraft.size();
        TrafficHarness::takeIn(reportOf(id, 47, 1000));
        EXPECT_EQ(liveAircraft.size(), before + (c.creates ? 1 : 0));
        // The same report of a live flight moves it on.
        const std::uint32_t live = id + 1000;
        TrafficHarness::takeIn(
            TrafficHarness::report(live, fmt::format("X{}", live), "A320", 48, 8, 5000, 100, 0, 1000));
        ASSERT_EQ(liveAircraft.back().flightId, live);
        tickCount += 20 * 100; // the PC's clock moves on with the feed's
        TrafficHarness::takeIn(reportOf(live, 48.01, 1020));
        EXPECT_EQ(liveAircraft.back().stream.size(), 2u);
        ++id;
    }
}

TEST(Intake, AHoldingTaxiingAircraftTaxisOnAsFarAsItsReportedSpeedsGo)
{
    // A taxiing aircraft whose next report is late holds where its last report put it. The late
    // report may lie as far from there as the faster of the last two reported speeds carries it
    // in the time between them, and a quarter more, or the holding threshold (250 m) where that
    // is farther: it taxies on. Beyond that the report is another aircraft's, or the feed moved
    // the flight, and the aircraft goes. Where a reckoning (a landing roll's) carried it past its
    // last report before it held, the way its speeds explain still counts from that report.
    TrafficHarness h;
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    struct Case {
        const char* name;
        double firstKt, heldKt, lateKt; // the first report, the one it holds at, the late one
        double seconds;                 // from the report it holds at to the late one
        double metres;                  // from the report it holds at
        bool taxies;                    // else it is removed
        double carriedMetres = 0;       // on north of that report, where a reckoning left it holding
    };
    const Case cases[] = {
        // 20 kt for 42 s: 432 m, and a quarter more: 540 m.
        {"20 kt for 42 s, 500 m", 20, 20, 20, 42, 500, true},
        {"20 kt for 42 s, 600 m", 20, 20, 20, 42, 600, false},
        {"the report it holds at is the faster", 20, 20, 5, 42, 400, true},
        {"the late report is the faster", 20, 5, 20, 42, 400, true},
        {"the speed of the report it holds at, not the first one's", 0, 20, 0, 42, 400, true},
        {"20 kt for 10 s: the threshold, 240 m", 20, 20, 20, 10, 240, true},
        {"20 kt for 10 s: the threshold, 300 m", 20, 20, 20, 10, 300, false},
        {"standing for 42 s, 300 m", 0, 0, 0, 42, 300, false},
        // A gap explains two minutes' taxi at most (20 kt: 1,543 m), also when the feed's clock
        // went back between the reports.
        {"20 kt for 600 s, 2 km", 20, 20, 20, 600, 2000, false},
        {"20 kt, the feed's clock 400 s back, 2 km", 20, 20, 20, -400, 2000, false},
        // Reckoned on 400 m north along the runway, while it turned off east: 540 m explained.
        {"carried 400 m on, the next report 400 m east of the last", 20, 20, 20, 42, 400, true, 400},
        {"carried 400 m on, the next report 1,000 m east of the last", 20, 20, 20, 42, 1000, false, 400},
    };
    std::uint32_t id = 20001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string callsign = fmt::format("X{}", id);
        TrafficHarness::takeIn(TrafficHarness::report(id, callsign, "A320", 47, 8, 0, c.firstKt, 0, 1000));
        ASSERT_EQ(liveAircraft.back().flightId, id);
        LiveAircraft& a = liveAircraft.back();
        a.state = stateActive;
        a.objectid = 900 + id;
        a.onGround = 1;
        a.lat = 47;
        a.lon = 8;
        setPhase(a, phaseTaxi);
        const LatLon held = destinationPoint(LatLon{47, 8}, 0, 150 / 0.3048);
        tickCount += 20 * 100; // the PC's clock moves on with the feed's
        TrafficHarness::takeIn(TrafficHarness::report(id, callsign, "A320", held.lat, held.lon, 0, c.heldKt, 0, 1020));
        ASSERT_EQ(a.stream.size(), 2u);
        // It reached that report, or was reckoned on past it, and holds there.
        a.stream.erase(a.stream.begin());
        const LatLon hold = destinationPoint(held, 0, c.carriedMetres / 0.3048);
        a.stream.front().lat = a.lat = hold.lat;
        a.holding = 1;
        // North of the report it holds at, or east where a reckoning carried it on north.
        const double way = c.carriedMetres > 0 ? 90 * degToRad : 0.0;
        const LatLon late = destinationPoint(held, way, c.metres / 0.3048);
        // A gap of minutes passes on the PC too: the late report's stamp is its flight's run.
        if (c.seconds > 0) tickCount += static_cast<std::uint32_t>(c.seconds * 100);
        // A clock that goes back goes back for every flight: the others say so.
        if (c.seconds < 0)
            for (const double stamp : {1016 + c.seconds, 1020 + c.seconds})
                for (const std::uint32_t other : {30001u, 30002u}) noteReportTime(other, stamp);
        TrafficHarness::takeIn(
            TrafficHarness::report(id, callsign, "A320", late.lat, late.lon, 0, c.lateKt, 0, 1020 + c.seconds));
        EXPECT_EQ(a.state == stateActive, c.taxies);
        if (c.taxies) {
            EXPECT_EQ(a.stream.size(), 2u);
            EXPECT_NEAR(distanceNm(at(a.stream.back()), late) * 1852.0, 0.0, 1.0);
        } else {
            EXPECT_EQ(a.state, stateRemovingFromSim);
        }
        ++id;
    }
}

TEST(Intake, ASecondIdWithoutATypeIsKnownByItsRegistrationsType)
{
    // A report with the callsign and type of a live flight under another id is a second id of that
    // flight and creates nothing. A report without a type is compared by the type its registration
    // has in the data base, the type it would be created with.
    TrafficHarness h;
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    TrafficHarness::addType("B738", categoryLarge, 0.0098);
    registrations["D-AIZA"] = RegistrationInfo{"DLH", "A320", "", false};
    registrations["D-ABKA"] = RegistrationInfo{"DLH", "B738", "", false};
    TrafficHarness::takeIn(TrafficHarness::report(20001, "DLH1", "A320", 50, 8, 5000, 250, 0, 1000));
    ASSERT_EQ(liveAircraft.size(), 1u);
    struct Case {
        const char* name;
        const char* callsign;
        const char* type;
        const char* registration;
        bool creates;
    };
    const Case cases[] = {
        {"its callsign and type", "DLH1", "A320", "", false},
        {"its callsign, no type, a registration of its type", "DLH1", "", "D-AIZA", false},
        {"its callsign, no type, a registration of another type", "DLH1", "", "D-ABKA", true},
        {"its callsign, another type", "DLH1", "B738", "", true},
        {"another callsign, no type, a registration of its type", "DLH2", "", "D-AIZA", true},
    };
    std::uint32_t id = 20002;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficReport r = TrafficHarness::report(id++, c.callsign, c.type, 50.003, 8, 5000, 250, 0, 1000);
        r.registration = c.registration;
        TrafficHarness::takeIn(r);
        EXPECT_EQ(liveAircraft.size(), c.creates ? 2u : 1u);
        // Each case meets the first flight alone.
        liveAircraft.erase(liveAircraft.begin() + 1, liveAircraft.end());
    }
}

// A report that creates nothing says why in the log, once per flight and reason however often the
// feed repeats it (the run summary names the rule that kept each flight out from these lines). The
// flight ids are this test's own: a reason is said once per flight in a run.
TEST(Intake, RefusalsAreLoggedOncePerFlightAndReason)
{
    TrafficHarness h;
    qtest::ScopedCwd cwd(qtest::freshFolder("intake-refusals"));
    gf_startLog();
    LOG.setValue(true); // the detail lines
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    TrafficHarness::addType("EC35", categoryRotorcraft, 0.0028);
    TrafficHarness::addType("BALL", categoryLight, 0.0028); // a data base that lists balloons
    HELICOPTERS.setValue(false);
    parkAirportIcao = "LSZH";
    parkAirportElevation = 1500;
    parkAirportPosition = LatLon{47, 8};
    TrafficHarness::takeIn(TrafficHarness::report(7720001, "DLH1", "A320", 47, 8, 0, 0, 0, 1000));
    for (int k = 0; k < 2; ++k) {
        const double t = 1010 + 10 * k;
        TrafficHarness::takeIn(TrafficHarness::report(7720002, "DLH1", "A320", 47.01, 8, 0, 0, 0, t)); // a second id
        TrafficHarness::takeIn(TrafficHarness::report(7720003, "HEL1", "EC35", 47, 8, 3000, 60, 0, t));
        TrafficHarness::takeIn(TrafficHarness::report(7720004, "XXX1", "ZZZ9", 47, 8, 3000, 60, 0, t));
        TrafficHarness::takeIn(TrafficHarness::report(7720005, "XXX2", "", 47, 8, 3000, 60, 0, t));
        TrafficHarness::takeIn(TrafficHarness::report(7720006, "SWR6", "A320", 47, 8, 1600, 120, 0, t));
        TrafficReport balloon = TrafficHarness::report(7720007, "BAL7", "BALL", 47, 8, 3000, 10, 0, t);
        balloon.emitterCategory = "A1"; // the type is asked only where the feed gives a category
        TrafficHarness::takeIn(std::move(balloon));
        TrafficReport glider = TrafficHarness::report(7720008, "GLD8", "A320", 47, 8, 3000, 60, 0, t);
        glider.emitterCategory = "B1";
        TrafficHarness::takeIn(std::move(glider));
        TrafficReport away = TrafficHarness::report(7720009, "SWR9", "A320", 47.5, 8, 0, 10, 0, t);
        away.position.airborne = false;
        away.groundAwayFromPark = true;
        TrafficHarness::takeIn(std::move(away));
    }
    HELICOPTERS.setValue(true);
    EXPECT_EQ(liveAircraft.size(), 1u);
    closeLog();
    std::string log = qtest::readFile("Log.txt");
    std::erase(log, '\r'); // the log's line ends are Windows ones
    EXPECT_EQ(log.substr(log.find('\n') + 1),
              "          flight 7720002 (DLH1) refused: live flight 7720001 has its callsign and type\n"
              "          flight 7720003 (HEL1) refused: category Rotorcraft switched off\n"
              "          flight 7720004 (XXX1) refused: type ZZZ9 is not in the type data base\n"
              "          flight 7720005 (XXX2) refused: no type, nor one for its registration in the type data base\n"
              "          flight 7720006 (SWR6) refused: altitude within 120 ft of the park airport's elevation\n"
              "          flight 7720007 (BAL7) refused: type BALL is no aircraft\n"
              "          flight 7720008 (GLD8) refused: emitter category B1 is no aircraft\n"
              "          flight 7720009 (SWR9) refused: on the ground, and no park airport within 5 nm\n");
}

DaySlot ds(std::uint32_t weekday, std::uint32_t slot) { return DaySlot{weekday, slot}; }

// A Large aircraft known by its registration, staying at the stands.
FlightRecord stayingAircraft()
{
    FlightRecord a;
    a.callsign = "ABC12";
    a.registration = "D-AAAA";
    a.flightId = 20001;
    a.category = categoryLarge;
    return a;
}

TEST(Stands, OptionIdsAndKeys)
{
    TrafficHarness h;
    Stand s = TrafficHarness::stand(1, "A1", 1, 1);
    FlightRecord a;
    a.callsign = "ABC12__";
    a.registration = "D-AAAA";
    EXPECT_EQ(findOrAddOption(s, a, optionReal, ds(1, 10), a.callsign, a.registration), 1u);
    EXPECT_EQ(s.options[0].cs, "ABC12_");
    // The same option again: nothing added.
    EXPECT_EQ(findOrAddOption(s, a, optionReal, ds(1, 10), a.callsign, a.registration), 0u);
    // Ids stay unique when options were switched off or came out of order.
    s.options[0].id = 7;
    s.options.push_back(StandOption{});
    s.options.back().id = 0;
    EXPECT_EQ(findOrAddOption(s, a, optionReal, ds(2, 10), "ABC12_", "D-AAAA"), 8u);
    EXPECT_EQ(s.options.back().cs, "ABC12");
    EXPECT_EQ(findOrAddOption(s, a, optionReal, ds(3, 10), "ABC12", ""), 0u);
    EXPECT_EQ(sidName(0), "sid==0?");
    replaceStands({s});
    EXPECT_EQ(sidName(1), "A1");
    EXPECT_EQ(sidName(2), "unknown");
    FlightRecord nobody;
    EXPECT_FALSE(lf_addRealStandOption(1, nobody, ds(1, 1), false));
}

TEST(Stands, StaysExtendTheRightOptions)
{
    TrafficHarness h;
    const FlightRecord a = stayingAircraft();
    replaceStands({TrafficHarness::stand(1, "A1", 1, 1)});
    Stand& s = stands[0];
    // Same day: arrived at slot 10, leaving at 13.
    ASSERT_TRUE(lf_addRealStandOption(1, a, ds(3, 10), false));
    ASSERT_TRUE(lf_addRealStandOption(1, a, ds(3, 13), true));
    ASSERT_EQ(s.options.size(), 1u);
    EXPECT_EQ(gf_bitset2hours(s.options[0].slots), "10,11,12,13");
    EXPECT_TRUE(s.realArrivals.empty());
    EXPECT_TRUE(s.options[0].cs2.empty()); // it left under the callsign it came with
    // Leaving under another callsign, as its coupled flight: the option keeps both.
    s.options.clear();
    FlightRecord coupled = a;
    ASSERT_TRUE(lf_addRealStandOption(1, coupled, ds(4, 10), false));
    coupled.callsign = "ABC13";
    ASSERT_TRUE(lf_addRealStandOption(1, coupled, ds(4, 13), true));
    ASSERT_EQ(s.options.size(), 1u);
    EXPECT_EQ(s.options[0].cs2, "ABC13");
    // Leaving without an arrival seen, beside its own option of earlier slots: the slot goes into an
    // option of its own.
    ASSERT_TRUE(lf_addRealStandOption(1, a, ds(4, 20), true));
    ASSERT_EQ(s.options.size(), 2u);
    EXPECT_EQ(gf_bitset2hours(s.options[1].slots), "20");
    // Sunday 46 to Monday 1: slot 47 goes to Sunday, 0 and 1 to a new Monday option.
    s.options.clear();
    const std::uint32_t sunday = findOrAddOption(s, a, optionReal, ds(7, 46), a.callsign, a.registration);
    StandArrival arrival{7, 46, sunday};
    ASSERT_TRUE(addStandStaySlots(ds(1, 1), s, sunday, arrival, a, a.registration, optionReal));
    ASSERT_EQ(s.options.size(), 2u);
    EXPECT_EQ(arrival.id, s.options[1].id);
    EXPECT_EQ(arrival.weekday, 1u);
    EXPECT_EQ(s.options[0].day, 7u);
    EXPECT_EQ(gf_bitset2hours(s.options[0].slots), "46,47");
    EXPECT_EQ(s.options[1].day, 1u);
    EXPECT_EQ(gf_bitset2hours(s.options[1].slots), "0,1");
    // Six slots or more later: not extended, a fresh option instead.
    s.options.clear();
    ASSERT_TRUE(lf_addRealStandOption(1, a, ds(2, 10), false));
    ASSERT_TRUE(lf_addRealStandOption(1, a, ds(2, 16), true));
    ASSERT_EQ(s.options.size(), 2u);
    EXPECT_EQ(gf_bitset2hours(s.options[0].slots), "10");
    EXPECT_EQ(gf_bitset2hours(s.options[1].slots), "16");
    // testRange spills into the previous day.
    std::int32_t spill = 0;
    EXPECT_FALSE(testRange(s.options[0], 3, 5, spill));
    EXPECT_EQ(spill, 2);
    EXPECT_TRUE(testRange(s.options[0], 12, 5, spill));
    EXPECT_FALSE(testRange(s.options[0], 48, 1, spill));
}

// A stay at a stand goes into the aircraft's own option of the weekday: a real option that holds
// the slot already is passed over for a new one, a soft one is kept as it is. A hand-fixed option
// that leaves the slot out, or an unknown stand, changes nothing.
TEST(Stands, RealAndSoftStaysFindTheOwnOption)
{
    TrafficHarness h;
    const FlightRecord a = stayingAircraft();
    const struct {
        std::uint32_t kind, fixed, slot, sid;
        bool result;
        std::size_t options;
        const char* firstSlots;
    } cases[] = {
        {optionReal, 0, 10, 1, true, 2, "9,10"},    {optionSoft, 0, 10, 1, true, 1, "9,10"},
        {optionReal, 0, 12, 1, true, 1, "9,10,12"}, {optionSoft, 0, 12, 1, true, 1, "9,10,12"},
        {optionReal, 1, 12, 1, false, 1, "9,10"},   {optionSoft, 1, 12, 1, false, 1, "9,10"},
        {optionReal, 0, 10, 2, false, 1, "9,10"},   {optionSoft, 0, 10, 2, false, 1, "9,10"},
    };
    for (const auto& c : cases) {
        replaceStands({TrafficHarness::stand(1, "A1", 1, 1)});
        StandOption own;
        own.reg = "D-AAAA";
        own.cs = "ABC12";
        own.slots.set(9).set(10);
        own.id = 1;
        own.day = 3;
        own.fixed = c.fixed;
        own.kind = c.kind;
        stands[0].options = {own};
        const DaySlot now = ds(3, c.slot);
        const bool result = c.kind == optionReal ? lf_addRealStandOption(c.sid, a, now, false)
                                                 : lf_addSoftStandOption(c.sid, a, false, now, false);
        const std::string row = fmt::format("kind {} fixed {} slot {} sid {}", c.kind, c.fixed, c.slot, c.sid);
        EXPECT_EQ(result, c.result) << row;
        ASSERT_EQ(stands[0].options.size(), c.options) << row;
        EXPECT_EQ(gf_bitset2hours(stands[0].options[0].slots), c.firstSlots) << row;
    }
}

// An aircraft a little beyond the stand's reach is still taken to the stand when an option there
// names its callsign, or its airline and type: only a real option that is still there claims it.
TEST(Stands, OptionCaptureOnlyByARealOptionStillThere)
{
    TrafficHarness h;
    const struct {
        const char* what;
        std::uint32_t kind, id;
        const char *cs, *airline;
        bool captured;
    } cases[] = {
        {"callsign", optionReal, 1, "ABC12", "XYZ", true},
        {"airline and type", optionReal, 1, "ABC99", "ABC", true},
        {"neither", optionReal, 1, "ABC99", "XYZ", false},
        {"soft option", optionSoft, 1, "ABC12", "ABC", false},
        {"deleted option", optionReal, 0, "ABC12", "ABC", false},
    };
    FlightRecord a;
    a.callsign = "ABC12";
    a.airline = "ABC";
    a.type = "A320";
    a.radius = 0.01;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        replaceStands({TrafficHarness::stand(1, "A1", 50, 8, 0.01)});
        StandOption o;
        o.kind = c.kind;
        o.id = c.id;
        o.cs = c.cs;
        o.airline = c.airline;
        o.type = "A320";
        stands[0].options = {o};
        // 56 m north: beyond the 20 m of the search, within the reach of an option.
        const auto it = standAtAircraft(LatLon{50.0005, 8}, a, metresToNm(20.0), true);
        EXPECT_EQ(it != stands.end(), c.captured);
    }
}

TEST(Stands, LookupsAndTheSharedNearestStand)
{
    TrafficHarness h;
    TrafficHarness::setParkAirport(
        "EDDF", 50, 8, 300,
        {TrafficHarness::stand(1, "A1", 50, 8, 0.01), TrafficHarness::stand(2, "H1", 50.01, 8, 0.01)});
    stands[1].heli = true;
    FlightRecord big;
    big.radius = 0.01 + 5.0 / 1852; // 5 m larger than the stand
    big.type = "A320";
    EXPECT_EQ(standAtAircraft(LatLon{50.0002, 8}, big, 0.0297), stands.end()); // 22 m away: too far to adjust
    auto it = standAtAircraft(LatLon{50.00005, 8}, big, 0.0297);
    ASSERT_NE(it, stands.end());
    EXPECT_EQ(it->name, "A1");
    EXPECT_NEAR(it->radius, big.radius - 1.0 / 1852, 1e-12);
    EXPECT_TRUE(it->radius_change);
    EXPECT_EQ(standAtAircraft(LatLon{50.01, 8}, big, 0.0297), stands.end()); // helipad
    big.category = categoryRotorcraft;
    EXPECT_EQ(standAtAircraft(LatLon{50.01, 8}, big, 0.0297)->name, "H1");

    EXPECT_EQ(nearestStandName(LatLon{50.0001, 8}), "A1");
    // The answer follows a change of the stands, on every thread.
    replaceStands({TrafficHarness::stand(5, "B5", 50.0001, 8)});
    EXPECT_EQ(nearestStandName(LatLon{50.0001, 8}), "B5");
    std::string fromOtherThread;
    std::thread([&] {
        for (int k = 0; k < 200; ++k) fromOtherThread = nearestStandName(LatLon{50.0001, 8});
    }).join();
    EXPECT_EQ(fromOtherThread, "B5");
    // A reader on another thread while the worker empties and refills the list: the worker goes
    // on until the reader has looked a thousand times meanwhile, however the threads are
    // scheduled (bounded: a reader that never comes fails).
    std::atomic<bool> done{false}, readerEnded{false};
    std::atomic<int> looks{0};
    std::thread reader([&] {
        while (!done) {
            const std::string name = nearestStandName(LatLon{50.0001, 8 + (std::rand() % 2) * 1e-7});
            if (!name.empty() && name != "B5") {
                ADD_FAILURE() << "the reader was told " << name;
                break;
            }
            ++looks;
        }
        readerEnded = true;
    });
    const int looksBefore = looks.load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto tooFewLooksYet = [&] {
        return looks.load() < looksBefore + 1000 && !readerEnded && std::chrono::steady_clock::now() < end;
    };
    for (int k = 0; k < 2000 || tooFewLooksYet(); ++k) {
        clearStands();
        replaceStands({TrafficHarness::stand(5, "B5", 50.0001, 8)});
    }
    EXPECT_GE(looks.load(), looksBefore + 1000);
    done = true;
    reader.join();
    h.setUser(10, 10, false);
    EXPECT_EQ(nearestStandName(LatLon{50.0001, 8}), ""); // the user is not on the ground
}

namespace {

// A live aircraft of flight 20000 + objectId in the given state, for the removal tests.
LiveAircraft& live(std::uint32_t state, std::uint32_t objectId, const std::string& cs)
{
    FlightRecord r;
    r.callsign = cs;
    r.flightId = 20000 + objectId;
    LiveAircraft& a = liveAircraft.emplace_back(Position{}, std::move(r), 0.0);
    a.state = state;
    a.objectid = objectId;
    return a;
}

} // namespace

TEST(Removal, EveryState)
{
    TrafficHarness h;
    replaceStands({TrafficHarness::stand(1, "A1", 1, 1)});
    stands[0].occupied = true;
    liveAircraft.reserve(16);
    LiveAircraft& buffered = live(stateBuffer, 0, "B1");
    removeAircraftFromSim(buffered);
    EXPECT_TRUE(buffered.eraseFromBuffer);

    LiveAircraft& queued = live(stateAdding2Sim, 0, "Q1");
    pendingLiveCreations.push_back(AiCreateRequest{{}, "Q1", "T", queued.flightId});
    removeAircraftFromSim(queued);
    EXPECT_TRUE(queued.erase);
    EXPECT_TRUE(pendingLiveCreations.empty());

    LiveAircraft& sent = live(stateAdding2Sim, 0, "S1");
    removeAircraftFromSim(sent);
    EXPECT_TRUE(sent.removeWhenCreated);
    removeAircraftFromSim(sent);
    EXPECT_EQ(sent.state, stateAdding2Sim);

    LiveAircraft& active = live(stateActive, 501, "A1");
    active.sid = 1;
    removeAircraftFromSim(active);
    EXPECT_EQ(active.state, stateRemovingFromSim);
    EXPECT_FALSE(stands[0].occupied);
    // Removing again does not queue the object a second time.
    removeAircraftFromSim(active);
    LiveAircraft& respawning = live(stateLiveryRespawn, 502, "R1");
    removeAircraftFromSim(respawning);
    EXPECT_EQ(respawning.state, stateRemovingFromSim);
    EXPECT_EQ(std::vector<std::uint32_t>(pendingRemovals.begin(), pendingRemovals.end()),
              std::vector<std::uint32_t>{501});

    // A static aircraft never frees its stand here.
    stands[0].occupied = true;
    FlightRecord r;
    r.flightId = 5;
    StaticAircraft st(std::move(r), 1, ParkPlace{}, 0);
    st.state = stateActive;
    st.objectid = 600;
    removeAircraftFromSim(st);
    EXPECT_TRUE(stands[0].occupied);
    EXPECT_EQ(pendingRemovals.back(), 600u);
}

// The log says why each live aircraft went: as a removal when an object of it is in the simulator
// or on its way there (the run summary pairs each such line with a removal the simulator
// journals), as a refusal when its creation is given up before it; nothing for a removal without
// a reason (the feed's loss) or of a static aircraft, nor for a second request.
TEST(Removal, TheLogSaysWhyAndWhetherAnObjectGoes)
{
    TrafficHarness h;
    qtest::ScopedCwd cwd(qtest::freshFolder("removal-log"));
    gf_startLog();
    LOG.setValue(true); // the detail lines
    liveAircraft.reserve(16);
    removeAircraftFromSim(live(stateBuffer, 1, "B1"), "why B1");
    LiveAircraft& queued = live(stateAdding2Sim, 2, "Q1");
    pendingLiveCreations.push_back(AiCreateRequest{{}, "Q1", "T", queued.flightId});
    removeAircraftFromSim(queued, "why Q1");
    LiveAircraft& sent = live(stateAdding2Sim, 3, "S1");
    removeAircraftFromSim(sent, "why S1");
    removeAircraftFromSim(sent, "again S1");
    LiveAircraft& active = live(stateActive, 4, "A1");
    removeAircraftFromSim(active, "why A1");
    removeAircraftFromSim(active, "again A1");
    removeAircraftFromSim(live(stateActive, 5, "F1"));
    FlightRecord r;
    r.flightId = 5;
    StaticAircraft st(std::move(r), 1, ParkPlace{}, 0);
    st.state = stateActive;
    st.objectid = 600;
    removeAircraftFromSim(st, "why static");
    closeLog();
    std::string log = qtest::readFile("Log.txt");
    std::erase(log, '\r'); // the log's line ends are Windows ones
    EXPECT_EQ(log.substr(log.find('\n') + 1), "          flight 20001 (B1) refused: why B1\n"
                                              "          flight 20002 (Q1) refused: why Q1\n"
                                              "          flight 20003 (S1) removed: why S1\n"
                                              "          flight 20004 (A1) removed: why A1\n");
}

// A parked aircraft is settled: throttle and flaps go back to zero where they are not there
// already (a helicopter's flaps are left alone), once.
TEST(Removal, ParkingSettlesThrottleAndFlapsOnce)
{
    TrafficHarness h;
    const struct {
        const char* what;
        std::uint32_t category, throttle, flaps;
        std::vector<std::uint32_t> throttleEvents, flapEvents;
    } cases[] = {
        {"throttle and flaps set", categoryLarge, 8191, 2, {0}, {0}},
        {"at rest", categoryLarge, 0, 0, {}, {}},
        {"helicopter", categoryRotorcraft, 8191, 2, {0}, {}},
    };
    const auto dataOf = [](std::uint32_t eventId) {
        std::lock_guard lock(simConnectMutex);
        std::vector<std::uint32_t> out;
        for (const ClientEvent& e : clientEventQueue)
            if (e.eventId == eventId) out.push_back(e.data);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlightRecord r;
        r.flightId = 20001;
        r.category = c.category;
        StaticAircraft a(std::move(r), 1, ParkPlace{}, 0);
        a.objectid = 40;
        a.throttleLevel = c.throttle;
        a.flapStage = c.flaps;
        clientEventQueue.clear();
        setParkedLights(a);
        EXPECT_EQ(dataOf(eventThrottle), c.throttleEvents);
        EXPECT_EQ(dataOf(eventFlaps), c.flapEvents);
        clientEventQueue.clear();
        setParkedLights(a); // settled already: nothing again
        EXPECT_TRUE(dataOf(eventThrottle).empty());
        EXPECT_TRUE(dataOf(eventFlaps).empty());
    }
    clientEventQueue.clear();
}

TEST(Removal, LimitsAndCollisions)
{
    TrafficHarness h;
    h.setUser(0, 0, true);
    liveAircraft.reserve(16);
    const auto activeAt = [](double nm, std::uint32_t objectId) {
        FlightRecord r;
        r.callsign = "L" + std::to_string(objectId);
        r.flightId = 20000 + objectId;
        r.radius = 0.01;
        LiveAircraft& a = liveAircraft.emplace_back(Position{}, std::move(r), 0.0);
        a.state = stateActive;
        a.objectid = objectId;
        a.lat = nm / 60.0;
    };
    activeAt(10.0, 1);
    activeAt(10.05, 2); // not 0.1 nm farther
    EXPECT_FALSE(removeFarthestLive(-1.0));
    EXPECT_EQ(liveAircraft[0].state, stateRemovingFromSim);
    EXPECT_EQ(liveAircraft[1].state, stateActive);
    EXPECT_TRUE(removeFarthestLive(20.0)); // nothing beyond 20 nm

    liveAircraft.clear();
    pendingRemovals.clear();
    for (std::uint32_t k = 1; k <= 5; ++k) activeAt(k, k);
    MAX_LIVE.setValue(3);
    enforceMaxLive();
    EXPECT_EQ(std::vector<std::uint32_t>(pendingRemovals.begin(), pendingRemovals.end()),
              (std::vector<std::uint32_t>{5, 4}));

    // A static aircraft in the way of a moving live one.
    FlightRecord sr;
    sr.callsign = "S1*";
    sr.radius = 0.01;
    StaticAircraft& near1 = staticAircraft.emplace_back(std::move(sr), 1, ParkPlace{0.02 / 60.0, 0, 0}, 0);
    near1.state = stateActive;
    near1.objectid = 700;
    LiveAircraft taxiing = liveAircraft[0];
    taxiing.lat = 0;
    removeForCollisionAvoidance(taxiing); // 0.02 nm apart: within 1.1 x 0.02
    EXPECT_EQ(staticAircraft[0].state, stateRemovingFromSim);
}

} // namespace
