// Whole live flights through the traffic manager, pass by pass against the harness's simulator:
// an arrival that lands and parks, a departure that pushes back and takes off, the lights each of
// their phases shows, real flights of captures of the feed, and the work of the data cycle by its
// period.
#include "airports/runways.h"
#include "foundation/indicators.h"
#include "foundation/geometry.h"
#include "foundation/parameters/lateral_range.h"
#include "foundation/parameters/parameter_table.h"
#include "foundation/paths.h"
#include "links/feed_fields.h"
#include "links/simconnect_client.h"
#include "traffic/run/data_cycle.h"
#include "traffic/flights/motion.h"
#include "foundation/log_capture.h"
#include "liveries/livery_matcher.h"
#include "links/udp_receiver.h"
#include "traffic/run/callsigns.h"
#include "traffic/parking/static_parking.h"
#include "traffic/run/range.h"
#include "foundation/run_control.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"
#include "traffic/run/worker.h"
#include "../flown_flights.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <vector>

using namespace qtr;
using qtest::LogCapture;
using qtest::TrafficHarness;
using namespace qtest;

namespace {

constexpr double elevation = 300;     // ft, the park airport and the ground under it
constexpr double nmLat = 1.0 / 60.0;  // degrees of latitude per nm
constexpr double reportSpacing = 8.0; // s between reports

struct Fix {
    double lat, lon, alt, speed, track, vs;
};

// Feeds one report every 8 s (800 passes) and records what the aircraft did in every pass.
struct Flight {
    TrafficHarness& h;
    std::uint32_t flightId;
    std::string callsign;
    std::vector<std::uint32_t> phases; // every change
    std::map<std::uint32_t, int> firstTickOfPhase;
    std::vector<std::pair<int, double>> altitudes; // tick, ft: of every pass it is active
    bool landingRoll = false;                      // in one at any pass
    std::string type = "A320";

    void run(const std::vector<Fix>& fixes, int extraPasses)
    {
        const int total = static_cast<int>(fixes.size()) * 800 + extraPasses;
        for (int pass = 0; pass < total; ++pass) {
            if (pass % 800 == 0 && pass / 800 < static_cast<int>(fixes.size())) {
                const Fix& f = fixes[pass / 800];
                auto r = TrafficHarness::report(flightId, callsign, type, f.lat, f.lon, f.alt, f.speed, f.track,
                                                1000.0 + reportSpacing * (pass / 800));
                r.position.verticalSpeed = f.vs;
                r.airline = "DLH";
                h.feed(r);
            }
            h.pass();
            const LiveAircraft* a = find();
            if (!a || a->state != stateActive) continue;
            altitudes.emplace_back(static_cast<int>(tickCount.load()), a->alt);
            landingRoll = landingRoll || a->landingRoll;
            if (phases.empty() || phases.back() != a->phase) {
                phases.push_back(a->phase);
                firstTickOfPhase.emplace(a->phase, static_cast<int>(tickCount.load()));
            }
        }
    }
    const LiveAircraft* find() const
    {
        for (const LiveAircraft& a : liveAircraft)
            if (a.flightId == flightId) return &a;
        return nullptr;
    }
};

std::vector<std::uint32_t> eventData(const TrafficHarness& h, std::uint32_t object, std::uint32_t eventId,
                                     int fromTick = 0)
{
    std::vector<std::uint32_t> out;
    for (const auto& e : h.events)
        if (e.event.objectId == object && e.event.eventId == eventId && static_cast<int>(e.tick) >= fromTick)
            out.push_back(e.event.data);
    return out;
}

// The lights of the object as the simulator shows them once the events of the passes up to tick
// are in: nav, beacon, landing, taxi, strobes, logo, cabin, a digit each ('-' for one never set),
// so that a wrong light shows at its place in a failure.
std::string lightsAt(const TrafficHarness& h, std::uint32_t object, int tick)
{
    const std::uint32_t order[] = {eventNavLights, eventBeaconLights, eventLandingLights, eventTaxiLights,
                                   eventStrobes,   eventLogoLights,   eventCabinLights};
    std::string lights(std::size(order), '-');
    for (const auto& e : h.events) {
        if (e.event.objectId != object || static_cast<int>(e.tick) > tick) continue;
        for (std::size_t k = 0; k < std::size(order); ++k)
            if (e.event.eventId == order[k]) lights[k] = e.event.data ? '1' : '0';
    }
    return lights;
}

// The last pose the simulator got for the object.
const PositionUpdate* lastPose(const TrafficHarness& h, std::uint32_t object)
{
    for (auto it = h.poses.rbegin(); it != h.poses.rend(); ++it)
        for (const PositionUpdate& p : *it)
            if (p.objectId == object) return &p;
    return nullptr;
}

class Flights : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
        TrafficHarness::addLivery("DLH", "A320", "Airbus A320 Lufthansa");
        h.groundElevation = elevation;
    }
    TrafficHarness h;
};

TEST_F(Flights, ArrivalLandsRollsOutExitsTaxisAndParks)
{
    // A runway northward along 8.0 E with the touch-down at 50.0 N; an exit to the east where the
    // roll-out ends, and stand A7 facing east 0.4 nm down that taxiway.
    std::vector<Fix> fixes;
    // Final approach at 150 kt, 3 degrees down: 1000 ft above the runway 3 nm out.
    for (int k = 9; k >= 1; --k) {
        const double nm = k * 150.0 * reportSpacing / 3600.0;
        fixes.push_back({50.0 - nm * nmLat, 8.0, elevation + nm * 318.0, 150, 0, -800});
    }
    // Touch-down and roll-out on the runway.
    double lat = 50.0;
    for (double speed : {140.0, 110.0, 80.0, 50.0, 25.0, 15.0}) {
        fixes.push_back({lat, 8.0, 0, speed, 0, 0});
        lat += speed * reportSpacing / 3600.0 * nmLat;
    }
    // Off the runway to the east, taxi at 15 kt, stop 10 m short of the stand.
    const double taxiLat = lat;
    const double eastNm = 1.0 / 60.0 / std::cos(taxiLat * degToRad); // degrees of longitude per nm
    const double standLon = 8.0 + 0.4 * eastNm;
    Stand stand = TrafficHarness::stand(1, "A7", taxiLat, standLon, 0.03);
    stand.heading = 90 * degToRad;
    TrafficHarness::setParkAirport("EDDF", 50.0, 8.0, elevation, {stand});
    const double shortOfStand = standLon - 10.0 / 1852.0 * eastNm;
    for (int k = 1; fixes.back().lon < shortOfStand; ++k)
        fixes.push_back(
            {taxiLat, std::min(8.0 + k * 15.0 * reportSpacing / 3600.0 * eastNm, shortOfStand), 0, 15, 90, 0});
    // Standing there: the feed repeats the position, of which one report in 15 s is kept.
    const Fix last = fixes.back();
    fixes.push_back({last.lat, last.lon, 0, 0, 90, 0});
    fixes.push_back({last.lat, last.lon, 0, 0, 90, 0});

    Flight f{h, 20007, "DLH4AB"};
    f.run(fixes, 9000);

    ASSERT_EQ(h.creations.size(), 1u);
    const std::uint32_t object = h.creations[0].objectId;
    EXPECT_EQ(h.creations[0].request.callsign, "DLH4AB");
    const LiveAircraft* a = f.find();
    ASSERT_NE(a, nullptr);
    // Flying, then on the ground (taxi from the landing roll on), parking, parked.
    EXPECT_EQ(f.phases, (std::vector<std::uint32_t>{phaseFlying, phaseTaxi, phaseParking, phaseParked}));
    EXPECT_TRUE(a->onGround);
    EXPECT_FALSE(a->landingRoll);
    // After the touch-down the nose came down to the static pitch and the flare ended.
    EXPECT_FALSE(a->pitchRamp);
    EXPECT_EQ(a->flareStage, 0u);
    EXPECT_DOUBLE_EQ(a->pitch, a->staticPitch);
    // The approach configuration, the touch-down with spoilers, and the turn off the runway.
    EXPECT_FALSE(eventData(h, object, eventFlaps).empty());
    const auto flaps = eventData(h, object, eventFlaps);
    EXPECT_NE(std::find(flaps.begin(), flaps.end(), 16383u), flaps.end());
    const auto spoilers = eventData(h, object, eventSpoilers);
    EXPECT_NE(std::find(spoilers.begin(), spoilers.end(), 16383u), spoilers.end());
    // On its stand within 2 m, at the stand's heading, with the parked lights.
    const PositionUpdate* pose = lastPose(h, object);
    ASSERT_NE(pose, nullptr);
    EXPECT_LE(distanceNm(LatLon{pose->latitude, pose->longitude}, LatLon{stand.lat, stand.lon}) * 1852.0, 2.0);
    EXPECT_NEAR(pose->heading, stand.heading, 1.0 * degToRad);
    EXPECT_EQ(a->sid, 1u);
    const int parkedTick = f.firstTickOfPhase.at(phaseParked);
    EXPECT_EQ(eventData(h, object, eventEngineAutoShutdown, parkedTick - 1), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(h.removals.empty());
    // Its lights (nav beacon landing taxi strobes logo cabin): landing lights and strobes on the
    // final approach with the cabin dark, and still on the landing roll; off the runway taxi lights
    // in their place and the cabin lit; parked, only the logo, nav lights (as set) and the cabin.
    const int touchDown = f.firstTickOfPhase.at(phaseTaxi);
    EXPECT_EQ(lightsAt(h, object, touchDown - 2), "1111110") << "on final";
    EXPECT_EQ(lightsAt(h, object, touchDown + 200), "1111110") << "on the landing roll";
    EXPECT_EQ(lightsAt(h, object, f.firstTickOfPhase.at(phaseParking) - 2), "1101011") << "taxiing in";
    EXPECT_EQ(lightsAt(h, object, static_cast<int>(tickCount.load())), "1000011") << "parked";
}

TEST_F(Flights, DeparturePushesBackTaxisTakesOffAndIsRemovedWhenReportsStop)
{
    // Stand B2 facing north at 50.0 N 8.0 E; the taxiway 150 m south of it leads east to a
    // runway northward along 8.01 E.
    Stand stand = TrafficHarness::stand(1, "B2", 50.0, 8.0, 0.03);
    TrafficHarness::setParkAirport("EDDF", 50.0, 8.0, elevation, {stand});
    const double eastNm = 1.0 / 60.0 / std::cos(50.0 * degToRad);
    const double taxiLat = 50.0 - 150.0 / 1852.0 * nmLat;
    std::vector<Fix> fixes;
    // Parked for two minutes (one report in 15 s is kept), then the tug pulls it 120 m back.
    for (int k = 0; k < 15; ++k) fixes.push_back({50.0, 8.0, 0, 0, 0, 0});
    for (int k = 0; k < 10; ++k) fixes.push_back({50.0 - 120.0 / 1852.0 * nmLat, 8.0, 0, 3, 0, 0});
    // Taxi east at 15 kt, then north onto the runway.
    for (double lon = 8.0; lon < 8.01; lon += 15.0 * reportSpacing / 3600.0 * eastNm)
        fixes.push_back({taxiLat, lon, 0, 15, 90, 0});
    // The take-off roll, lift-off and a climb at 2000 ft/min; each leg as long as its mean speed
    // covers in the 8 s between the reports.
    double lat = taxiLat;
    double alt = elevation + 100;
    double before = 15.0;
    for (double speed : {15.0, 60.0, 100.0, 140.0, 170.0, 170.0, 170.0, 170.0, 170.0, 170.0, 170.0, 170.0}) {
        lat += (before + speed) / 2 * reportSpacing / 3600.0 * nmLat;
        before = speed;
        if (speed < 150) {
            fixes.push_back({lat, 8.01, 0, speed, 0, 0});
        } else {
            fixes.push_back({lat, 8.01, alt, speed, 0, 2000});
            alt += 2000 * reportSpacing / 60.0;
        }
    }

    // The user wants no navigation lights on parked aircraft.
    NAV_LIGHTS_WHILE_PARKED.setValue(false);
    Flight f{h, 20009, "DLH7CD"};
    f.run(fixes, 6000);

    ASSERT_EQ(h.creations.size(), 1u);
    const std::uint32_t object = h.creations[0].objectId;
    // Spawned on its stand, then pushed back, taxiing, taking off, flying.
    EXPECT_EQ(f.phases, (std::vector<std::uint32_t>{phaseParked, phasePushingBack, phasePushedBack, phaseTaxi,
                                                    phaseTakeOff, phaseFlying}));
    // The pushback ran straight back from the stand, facing the stand's heading.
    const int pushedBack = f.firstTickOfPhase.at(phasePushedBack);
    const int taxi = f.firstTickOfPhase.at(phaseTaxi);
    const PositionUpdate* atTaxi = nullptr;
    for (std::size_t k = 0; k < h.poses.size() && static_cast<int>(k) < taxi - 1; ++k)
        for (const PositionUpdate& p : h.poses[k])
            if (p.objectId == object) atTaxi = &p;
    ASSERT_NE(atTaxi, nullptr);
    EXPECT_NEAR(atTaxi->latitude, 50.0 - 2.5 * 0.03 * nmLat, 1e-6);
    EXPECT_NEAR(atTaxi->longitude, 8.0, 1e-9);
    EXPECT_NEAR(atTaxi->heading, 0.0, 1e-9);
    EXPECT_GT(taxi, pushedBack);
    EXPECT_EQ(eventData(h, object, eventEngineAutoStart, pushedBack - 1).size(), 1u);
    // The take-off: gear up 300 ticks after lift-off, climbing out.
    const int takeOff = f.firstTickOfPhase.at(phaseTakeOff);
    const auto gear = eventData(h, object, eventGear, takeOff);
    EXPECT_NE(std::find(gear.begin(), gear.end(), 0u), gear.end());
    // Removed once its reports stop: the stream's end in the air far from the user.
    ASSERT_EQ(h.removals.size(), 1u);
    EXPECT_EQ(h.removals[0].objectId, object);
    // The last report is due 30 s after it came; a departing aircraft may run up to its back
    // window (30 s) ahead of its reports.
    const int lastDue = static_cast<int>(fixes.size() - 1) * 800 + 3000;
    EXPECT_GE(static_cast<int>(h.removals[0].tick), lastDue - 3000);
    EXPECT_LT(static_cast<int>(h.removals[0].tick), lastDue + 2000);
    EXPECT_EQ(f.find(), nullptr);
    // Its lights (nav beacon landing taxi strobes logo cabin): parked, only the logo and the cabin;
    // nav lights and the beacon from the pushback on, with taxi lights to the runway; landing
    // lights and strobes for the take-off roll and the climb-out.
    EXPECT_EQ(lightsAt(h, object, f.firstTickOfPhase.at(phasePushingBack) - 2), "0000011") << "on its stand";
    EXPECT_EQ(lightsAt(h, object, pushedBack - 2), "1101010") << "pushed back";
    EXPECT_EQ(lightsAt(h, object, taxi + 200), "1101010") << "taxiing out";
    EXPECT_EQ(lightsAt(h, object, takeOff), "1111110") << "rolling for the take-off";
    EXPECT_EQ(lightsAt(h, object, f.firstTickOfPhase.at(phaseFlying) + 1000), "1111110") << "climbing out";
}

// Above 10000 ft the cruise lights: no landing, taxi, strobe or logo lights. Descending through
// 10000 ft, everything outside comes on again, and the cabin stays lit while far above the ground.
TEST_F(Flights, DescentFromTheCruiseSwitchesOnTheLightsBelowTenThousandFeet)
{
    std::vector<Fix> fixes;
    for (int k = 0; k <= 20; ++k)
        fixes.push_back({50.0 + k * 250.0 * reportSpacing / 3600.0 * nmLat, 8.0, 12000.0 - 200.0 * k, 250, 0, -1500});
    Flight f{h, 20011, "DLH9EF"};
    f.run(fixes, 3000);
    ASSERT_EQ(h.creations.size(), 1u);
    const std::uint32_t object = h.creations[0].objectId;
    int lastAbove = -1, firstBelow = -1;
    for (const auto& [tick, alt] : f.altitudes) {
        if (alt > 10500) lastAbove = tick;
        if (alt < 9500 && firstBelow < 0) firstBelow = tick;
    }
    ASSERT_GT(lastAbove, 0);
    ASSERT_GT(firstBelow, lastAbove);
    EXPECT_EQ(lightsAt(h, object, lastAbove), "1100001") << "in the cruise";
    EXPECT_EQ(lightsAt(h, object, firstBelow), "1111111") << "below 10000 ft";
}

// An aircraft first seen taxiing appears with its taxi lights, its beacon and its cabin lit, the
// landing lights and strobes off. One that touches down and takes off again keeps its landing
// lights and strobes on the runway and in the climb-out.
TEST_F(Flights, LightsOfAnAircraftFirstSeenTaxiingAndOfATouchAndGo)
{
    const double eastNm = 1.0 / 60.0 / std::cos(50.0 * degToRad);
    std::vector<Fix> taxiing;
    for (int k = 0; k < 10; ++k)
        taxiing.push_back({50.0, 8.0 + k * 15.0 * reportSpacing / 3600.0 * eastNm, 0, 15, 90, 0});
    Flight taxi{h, 20013, "DLH3GH"};
    taxi.run(taxiing, 1000);
    ASSERT_EQ(h.creations.size(), 1u);
    EXPECT_EQ(lightsAt(h, h.creations[0].objectId, static_cast<int>(tickCount.load())), "1101011") << "taxiing";

    std::vector<Fix> fixes;
    for (int k = 9; k >= 1; --k) {
        const double nm = k * 150.0 * reportSpacing / 3600.0;
        fixes.push_back({50.5 - nm * nmLat, 8.0, elevation + nm * 318.0, 150, 0, -800});
    }
    double lat = 50.5;
    for (double speed : {140.0, 125.0, 120.0, 135.0}) {
        fixes.push_back({lat, 8.0, 0, speed, 0, 0});
        lat += speed * reportSpacing / 3600.0 * nmLat;
    }
    for (int k = 1; k <= 8; ++k) {
        lat += 150.0 * reportSpacing / 3600.0 * nmLat;
        fixes.push_back({lat, 8.0, elevation + 200.0 * k, 150, 0, 1500});
    }
    Flight touchAndGo{h, 20015, "DLH5IJ"};
    touchAndGo.run(fixes, 3000);
    ASSERT_EQ(h.creations.size(), 2u);
    const std::uint32_t object = h.creations[1].objectId;
    const int touchDown = touchAndGo.firstTickOfPhase.at(phaseTaxi);
    const int liftOff = touchAndGo.firstTickOfPhase.at(phaseTakeOff);
    EXPECT_EQ(lightsAt(h, object, touchDown + 200), "1111110") << "touching down";
    EXPECT_EQ(lightsAt(h, object, liftOff + 500), "1111110") << "climbing out again";
}

// A helicopter lands on a pad by the park airport, stands there, and lifts off again: its reports
// climb away at a hover's speeds, far below a take-off roll's, and it went on along them on the
// ground. It is in the air beside each of them.
TEST_F(Flights, AHelicopterLiftsOffFromItsPadAtItsReportsSpeeds)
{
    TrafficHarness::addType("EC35", categoryRotorcraft, 0.0055);
    TrafficHarness::addLivery("DLH", "EC35", "EC135 Lufthansa");
    TrafficHarness::setParkAirport("EDDF", 50.0, 8.0, elevation, {});
    h.setUser(50.0, 8.0, true);
    const double eastNm = 1.0 / 60.0 / std::cos(50.0 * degToRad);
    std::vector<Fix> fixes;
    // In from the west, from 600 ft above the pad at 40 kt down to 150 ft at 10 kt over it.
    const double approachKt[] = {40, 30, 20, 10};
    double west = 0; // nm
    for (double kt : approachKt) west += kt * reportSpacing / 3600.0;
    for (std::size_t k = 0; k < std::size(approachKt); ++k) {
        fixes.push_back(
            {50.0, 8.0 - west * eastNm, elevation + 600.0 - 150.0 * static_cast<double>(k), approachKt[k], 90, -600});
        west -= approachKt[k] * reportSpacing / 3600.0;
    }
    for (int k = 0; k < 6; ++k) fixes.push_back({50.0, 8.0, 0, 0, 90, 0});
    // Up and away to the east, at 5 to 30 kt.
    const std::size_t firstUp = fixes.size();
    double lon = 8.0;
    for (double speed : {5.0, 10.0, 20.0, 30.0, 30.0, 30.0}) {
        lon += speed * reportSpacing / 3600.0 * eastNm;
        fixes.push_back(
            {50.0, lon, elevation + 100.0 * static_cast<double>(fixes.size() - firstUp + 1), speed, 90, 750});
    }
    Flight f{h, 20031, "DLH31"};
    f.type = "EC35";
    f.run(fixes, 4000);
    ASSERT_EQ(h.creations.size(), 1u);
    EXPECT_TRUE(h.removals.empty());
    ASSERT_TRUE(f.firstTickOfPhase.count(phaseTaxi)) << "it stood on the pad";
    // Set down from flight, it gets no airliner's landing roll: no landing heading held on the pad,
    // no spoilers, no throttle set through the data of a roll-out.
    EXPECT_FALSE(f.landingRoll);
    EXPECT_TRUE(eventData(h, h.creations[0].objectId, eventSpoilers).empty());
    EXPECT_TRUE(TrafficHarness::callTicks("SimConnect_SetDataOnSimObject").empty());
    // Where each report of the climb is due (30 s after it came), the helicopter flies near its
    // height, not on the pad.
    for (std::size_t k = firstUp + 1; k < fixes.size(); ++k) {
        const int due = 3000 + static_cast<int>(k) * 800;
        const auto at = std::find_if(f.altitudes.begin(), f.altitudes.end(),
                                     [due](const auto& tickAlt) { return tickAlt.first >= due; });
        ASSERT_NE(at, f.altitudes.end());
        EXPECT_GT(at->second, fixes[k].alt - 150.0) << "report " << k - firstUp << " of the climb";
    }
}

// The last metres onto the stand are driven at the category's own speed: a heavy creeps in, a
// helicopter or a light aircraft comes in faster (a helicopter to a helicopter stand).
TEST(StandArrivals, EachDrivesOntoItsStandAtItsCategorysSpeed)
{
    struct Case {
        const char* type;
        std::uint32_t category;
        double radiusNm;
        bool heliStand;
    };
    const Case cases[] = {{"B744", categoryHeavy, 0.0173, false},
                          {"A320", categoryLarge, 0.0096, false},
                          {"C172", categoryLight, 0.0030, false},
                          {"H60", categoryRotorcraft, 0.0090, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TrafficHarness h;
        TrafficHarness::addType(c.type, c.category, c.radiusNm);
        TrafficHarness::addLivery("DLH", c.type, std::string(c.type) + " Lufthansa");
        h.groundElevation = elevation;
        // Taxiing east at 15 kt, its reports end 20 m short of a stand facing east.
        const double eastNm = 1.0 / 60.0 / std::cos(50.0 * degToRad);
        const double standLon = 8.0 + 0.3 * eastNm;
        Stand stand = TrafficHarness::stand(1, "A7", 50.0, standLon, 0.03);
        stand.heading = 90 * degToRad;
        stand.heli = c.heliStand;
        TrafficHarness::setParkAirport("EDDF", 50.0, 8.0, elevation, {stand});
        const double shortOfStand = standLon - 20.0 / 1852.0 * eastNm;
        std::vector<Fix> fixes;
        for (int k = 0; fixes.empty() || fixes.back().lon < shortOfStand; ++k)
            fixes.push_back(
                {50.0, std::min(8.0 + k * 15.0 * reportSpacing / 3600.0 * eastNm, shortOfStand), 0, 15, 90, 0});
        fixes.push_back({50.0, shortOfStand, 0, 0, 90, 0});
        fixes.push_back({50.0, shortOfStand, 0, 0, 90, 0});
        Flight f{h, 20021, "DLH21"};
        f.type = c.type;
        f.run(fixes, 9000);
        ASSERT_EQ(h.creations.size(), 1u);
        ASSERT_TRUE(f.firstTickOfPhase.count(phaseParking) && f.firstTickOfPhase.count(phaseParked));
        // Its fastest pass on the way in, in knots.
        const std::uint32_t object = h.creations[0].objectId;
        const PositionUpdate* before = nullptr;
        double fastest = 0;
        for (int k = f.firstTickOfPhase.at(phaseParking); k < f.firstTickOfPhase.at(phaseParked); ++k)
            for (const PositionUpdate& p : h.poses[k]) {
                if (p.objectId != object) continue;
                if (before)
                    fastest = std::max(fastest, distanceNm(LatLon{before->latitude, before->longitude},
                                                           LatLon{p.latitude, p.longitude}) *
                                                    360000.0);
                before = &p;
            }
        EXPECT_NEAR(fastest, categoryStandTaxiSpeed(c.category), 0.01);
        const PositionUpdate* last = lastPose(h, object);
        ASSERT_NE(last, nullptr);
        EXPECT_LE(distanceNm(LatLon{last->latitude, last->longitude}, LatLon{stand.lat, stand.lon}) * 1852.0, 2.0);
    }
}

TEST_F(Flights, HelicopterTurningInAReportGapJoinsItsReportedTrack)
{
    // N306FD flies south-west, then nothing is reported for 42 s, in which it turns back north-east.
    // Its reckoning runs on south-west meanwhile; the reports after the gap must win.
    const auto reports = capturedFlight(klaxCapture, "N306FD");
    ASSERT_GE(reports.size(), 10u);
    const auto gap = std::adjacent_find(reports.begin(), reports.end(), [](const auto& a, const auto& b) {
        return b.time - a.time >= 40 && std::fabs(wrapSigned((b.track - a.track) * degToRad)) > 150 * degToRad;
    });
    ASSERT_NE(gap, reports.end());
    const double afterGap = (gap + 1)->time;
    TrafficHarness::addType("B06", categoryRotorcraft, 0.0030);
    TrafficHarness::addLivery("", "B06", "Bell 206 Generic");

    // The user waits at the airport of Van Nuys, a few miles off: inside the injection range.
    h.setUser(34.21, -118.49, true);
    // Where the report after the gap is due, and from then on, it flies along its reports.
    double worstAfterJoin = 0;
    for (const FlownPose& p : replay(h, reports, "N306FD", "B06", 30))
        if (p.feedTime >= afterGap) worstAfterJoin = std::max(worstAfterJoin, metresFromTrack(reports, p.at));
    ASSERT_EQ(h.creations.size(), 1u);
    EXPECT_TRUE(h.removals.empty());
    EXPECT_LT(worstAfterJoin, 50.0);
}

// The leg of the reported track nearest to a pose, among the legs flown within 30 s of its feed
// time (a circuit passes the same place at other heights), and where along it the pose lies.
struct NearestLeg {
    std::size_t from = 0;
    double along = 0, metres = 1e9;
};
NearestLeg nearestLeg(const std::vector<CapturedReport>& track, const FlownPose& p)
{
    NearestLeg best;
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
        if (track[k + 1].time < p.feedTime - 30 || track[k].time > p.feedTime + 30) continue;
        const LatLon a{track[k].lat, track[k].lon}, b{track[k + 1].lat, track[k + 1].lon};
        const double east = std::cos(a.lat * degToRad) * 60.0 * 1852.0, north = 60.0 * 1852.0;
        const double bx = lonDifferenceDeg(a.lon, b.lon) * east, by = (b.lat - a.lat) * north;
        const double px = lonDifferenceDeg(a.lon, p.at.lon) * east, py = (p.at.lat - a.lat) * north;
        const double len2 = bx * bx + by * by;
        const double t = len2 > 0 ? std::clamp((px * bx + py * by) / len2, 0.0, 1.0) : 0.0;
        const double d = std::hypot(px - t * bx, py - t * by);
        if (d < best.metres) best = {k, t, d};
    }
    return best;
}

// Of the poses between the first and the last airborne report, 50 ft or more above the ground and
// moving 5 m or more over a second: how many head within 60 degrees of that motion, and how many
// there are (the first and last half second left out).
struct Headed {
    int headed = 0, moving = 0;
};
Headed headedPoses(const std::vector<FlownPose>& flown, const std::vector<CapturedReport>& reports, double ground)
{
    double firstAirborne = 1e12, lastAirborne = 0;
    for (const CapturedReport& r : reports)
        if (r.alt > 0) {
            firstAirborne = std::min(firstAirborne, r.time);
            lastAirborne = std::max(lastAirborne, r.time);
        }
    Headed out;
    for (std::size_t k = 50; k + 50 < flown.size(); ++k) {
        const FlownPose& p = flown[k];
        if (p.feedTime > reports.back().time) break;
        if (p.feedTime < firstAirborne || p.feedTime > lastAirborne) continue;
        const LatLon before = flown[k - 50].at, after = flown[k + 50].at;
        if (p.alt - ground < 50 || distanceNm(before, after) * 1852.0 < 5.0) continue;
        ++out.moving;
        if (std::fabs(wrapSigned(initialBearing(before, after) - p.heading)) <= 60 * degToRad) ++out.headed;
    }
    return out;
}

TEST(CapturedFlights, FlyAsTheirReportsSay)
{
    // Real flights whose feed gives vertical speeds of a few ft/min (or none) against the altitudes
    // it reports, reports 10 to 20 s apart (fewer than three in the stream), and a helicopter that
    // ends up hovering.
    struct Case {
        std::string file, callsign, type;
        std::uint32_t category;
        double ground; // ft, under the flight
        bool hovers;   // its last reports are at its hover point
        // The park airport: at its last report (it lands there and configures for the approach),
        // or Los Angeles, a few miles off.
        enum { noPark, landsThere, nearKlax } park;
    };
    const Case cases[] = {
        {klaxCapture, "DAL40", "A359", categoryHeavy, 125, false, Case::noPark}, // short final, reports descending
        {klaxCapture, "DAL40", "A359", categoryHeavy, 125, false, Case::landsThere},
        {klaxCapture, "SKW192P", "CRJ7", categoryLarge, 125, false, Case::noPark}, // climb-out, a few ft/min reported
        {klaxCapture, "N417CB", "C172", categoryLight, 800, false, Case::noPark},  // turning and descending
        {klaxCapture, "N306FD", "B06", categoryRotorcraft, 800, false, Case::noPark},
        {klaxCapture, "N822LA01", "H60", categoryRotorcraft, 800, true, Case::noPark},
        // Orbiting at 1,000 ft, reports up to 40 s apart and the reader's TAS of 180 kt against the
        // 45 kt it flies: it must turn as fast as a helicopter, not as an airliner at 180 kt.
        {klaxCapture, "N955LA", "AS50", categoryRotorcraft, 350, false, Case::noPark},
        {edkbCapture, "DEEZU", "C172", categoryLight, 197, false, Case::noPark}, // a circuit, no vertical speed at all
        // Orbiting at 400 to 450 ft six miles from the park airport, its vertical speeds a few hundred
        // ft/min either way: no approach that takes it down to the ground beside its reports.
        {klaxWhole, "N223LA", "AS50", categoryRotorcraft, 100, false, Case::nearKlax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        TrafficHarness h;
        TrafficHarness::addType(c.type, c.category, 0.01);
        TrafficHarness::addLivery("", c.type, c.type + " Generic");
        h.groundElevation = c.ground;
        const auto reports = capturedFlight(c.file, c.callsign);
        ASSERT_GE(reports.size(), 5u);
        h.setUser(reports.front().lat, reports.front().lon, true);
        if (c.park == Case::landsThere)
            TrafficHarness::setParkAirport("PARK", reports.back().lat, reports.back().lon, c.ground, {});
        if (c.park == Case::nearKlax) TrafficHarness::setParkAirport("KLAX", 33.9425, -118.4081, 125, {});
        const auto flown = replay(h, reports, c.callsign, c.type, 90);
        ASSERT_EQ(h.creations.size(), 1u);
        if (c.park == Case::landsThere) {
            const auto flaps = eventData(h, h.creations[0].objectId, eventFlaps);
            EXPECT_NE(std::find(flaps.begin(), flaps.end(), 16383u), flaps.end());
        }

        double firstAirborne = 1e12, lastAirborne = 0;
        for (const CapturedReport& r : reports)
            if (r.alt > 0) {
                firstAirborne = std::min(firstAirborne, r.time);
                lastAirborne = std::max(lastAirborne, r.time);
            }
        double worstAlt = 0, worstTrack = 0;
        int climbsTowardLower = 0;
        for (std::size_t k = 50; k + 50 < flown.size(); ++k) {
            const FlownPose& p = flown[k];
            if (p.feedTime > reports.back().time) break;
            const NearestLeg leg = nearestLeg(reports, p);
            // A gap longer than the feed's delay is dead-reckoned: the track there is unknown.
            const auto due = std::upper_bound(reports.begin(), reports.end(), p.feedTime,
                                              [](double t, const CapturedReport& r) { return t < r.time; });
            if (due == reports.begin() || due == reports.end() || due->time - (due - 1)->time <= 30)
                worstTrack = std::max(worstTrack, leg.metres);
            if (p.feedTime < firstAirborne || p.feedTime > lastAirborne) continue;
            const CapturedReport &from = reports[leg.from], &to = reports[leg.from + 1];
            if (from.alt > 0 && to.alt > 0) {
                worstAlt = std::max(worstAlt, std::fabs(p.alt - (from.alt + leg.along * (to.alt - from.alt))));
                if (p.alt > flown[k - 1].alt && p.nextAlt < p.alt - 1) ++climbsTowardLower;
            }
        }
        EXPECT_LE(worstAlt, 300.0);
        EXPECT_EQ(climbsTowardLower, 0);
        const Headed h60 = headedPoses(flown, reports, c.ground);
        ASSERT_GT(h60.moving, 100);
        // A helicopter points where it flies: it turns at a report where its orbit's chords bend
        // sharply, not across the leg before, which kept it sideways for a tenth of its orbit.
        EXPECT_GE(h60.headed, (c.category == categoryRotorcraft ? 0.97 : 0.9) * h60.moving)
            << h60.headed << " of " << h60.moving;
        EXPECT_LE(worstTrack, 50.0);
        if (c.hovers) {
            // From the feed time of its hover report on, it stays there.
            const CapturedReport& hover = reports.back();
            double worstHover = 0;
            for (const FlownPose& p : flown)
                if (p.feedTime >= hover.time)
                    worstHover = std::max(worstHover, distanceNm(p.at, LatLon{hover.lat, hover.lon}) * 1852.0);
            EXPECT_LE(worstHover, 10.0);
        }
    }
}

TEST(CapturedFlights, AnAeroplaneTurningRoundOntoItsLegPointsWhereItFlies)
{
    // QXE2035 (E75L, at 2,950 ft east of Los Angeles) reverses its course in a 71 s gap in its
    // reports; its reckoning runs on north-east, and the leg to the report after the gap points
    // back south-west. It moves along that leg while its nose comes round: turned as in a steep
    // turn, it heads within 60 degrees of its motion in 95 % of its poses (in 91 % at the rate of
    // 25 degrees of bank, half a minute sideways and backwards).
    TrafficHarness h;
    TrafficHarness::addType("E75L", categoryLarge, 0.015);
    TrafficHarness::addLivery("", "E75L", "E75L Generic");
    h.groundElevation = 100;
    const auto reports = capturedFlight(klaxWhole, "QXE2035");
    ASSERT_GE(reports.size(), 5u);
    h.setUser(reports.front().lat, reports.front().lon, true);
    const auto flown = replay(h, reports, "QXE2035", "E75L", 30);
    ASSERT_EQ(h.creations.size(), 1u);
    const Headed h60 = headedPoses(flown, reports, 100);
    ASSERT_GT(h60.moving, 1000);
    EXPECT_GE(h60.headed, 0.93 * h60.moving) << h60.headed << " of " << h60.moving;
}

TEST(CapturedFlights, DeparturesThatTakeOffBetweenTwoReportsFlyOn)
{
    // Reports 20 s apart: the last on the ground at the runway hold at 5 to 11 kt, the next one
    // airborne at 95 to 129 kt, 650 to 830 m farther on. Ten times the speed reads like a glitch
    // of the feed, but the ground covered says it is the take-off roll.
    struct Case {
        std::string callsign, type;
        std::uint32_t category;
    };
    const Case cases[] = {{"XOJ552", "CL30", categoryBuzjets}, {"JBU132", "A21N", categoryLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        TrafficHarness h;
        TrafficHarness::addType(c.type, c.category, 0.01);
        TrafficHarness::addLivery("", c.type, c.type + " Generic");
        h.groundElevation = 125;
        const auto reports = capturedFlight(klaxCapture, c.callsign);
        ASSERT_GE(reports.size(), 10u);
        h.setUser(reports.front().lat, reports.front().lon, true);
        TrafficHarness::setParkAirport("KLAX", 33.9425, -118.4081, 125, {});
        const auto flown = replay(h, reports, c.callsign, c.type, 0);
        ASSERT_EQ(h.creations.size(), 1u);
        EXPECT_TRUE(h.removals.empty());
        // From 10 s after its third airborne report it flies along its reported track, climbing.
        const auto airborne = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.alt > 0; });
        ASSERT_GE(std::distance(airborne, reports.end()), 4);
        const double from = (airborne + 2)->time + 10;
        double worstTrack = 0, lowest = 1e9;
        int counted = 0;
        for (const FlownPose& p : flown) {
            if (p.feedTime < from) continue;
            ++counted;
            worstTrack = std::max(worstTrack, nearestLeg(reports, p).metres);
            lowest = std::min(lowest, p.alt);
        }
        ASSERT_GT(counted, 1000);
        EXPECT_LE(worstTrack, 50.0);
        EXPECT_GT(lowest, 1000.0);
        // From lift-off on it climbs as its reports do (at up to 4,000 ft/min), within 300 ft of the
        // altitude they give where it is, and off the ground never sideways (it lifts off in a curve).
        double worstAlt = 0, worstHeading = 0;
        for (std::size_t k = 50; k + 50 < flown.size(); ++k) {
            const FlownPose& p = flown[k];
            if (p.feedTime > reports.back().time) break;
            const double motion = initialBearing(flown[k - 50].at, flown[k + 50].at);
            if (p.alt > h.groundElevation.value() + 10)
                worstHeading = std::max(worstHeading, std::fabs(wrapSigned(motion - p.heading)) * radToDeg);
            if (p.feedTime < airborne->time) continue;
            const NearestLeg leg = nearestLeg(reports, p);
            const CapturedReport &a = reports[leg.from], &b = reports[leg.from + 1];
            if (a.alt > 0 && b.alt > 0)
                worstAlt = std::max(worstAlt, std::fabs(p.alt - (a.alt + leg.along * (b.alt - a.alt))));
        }
        EXPECT_LE(worstAlt, 300.0);
        EXPECT_LE(worstHeading, 60.0);
    }
}

TEST(CapturedFlights, FlightsWhosePositionsBelieTheirSpeedKeepTheirTime)
{
    // Their positions move at twice the reported speed (the source gives metres per second): a
    // jet at 41,000 ft and an A350 on final. Shown 30 s behind the feed, each pose lies where the
    // reports put the aircraft at that moment, not half a minute further back along the track.
    // The other way round, a CRJ on a straight final into Detroit reported at 126-129 kt whose
    // positions came 92-128 kt apart: it is not seconds ahead of them either.
    struct Case {
        std::string file, callsign, type;
        std::uint32_t category;
        double ground; // ft
    };
    const Case cases[] = {{klaxCapture, "XOJ557", "CL30", categoryBuzjets, 800},
                          {klaxCapture, "DAL40", "A359", categoryHeavy, 125},
                          {kptkWhole, "SKW4275", "CRJ9", categoryLarge, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        TrafficHarness h;
        TrafficHarness::addType(c.type, c.category, 0.01);
        TrafficHarness::addLivery("", c.type, c.type + " Generic");
        h.groundElevation = c.ground;
        auto reports = capturedFlight(c.file, c.callsign);
        // Up to the final's last airborne report: the landing roll has a timing of its own.
        reports.erase(std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.alt <= 0; }),
                      reports.end());
        ASSERT_GE(reports.size(), 6u);
        h.setUser(reports.front().lat, reports.front().lon, true);
        const auto flown = replay(h, reports, c.callsign, c.type, 35);
        ASSERT_EQ(h.creations.size(), 1u);
        double worstLate = 0;
        int counted = 0;
        for (const FlownPose& p : flown) {
            if (p.feedTime < reports[1].time || p.feedTime > reports.back().time) continue;
            const NearestLeg leg = nearestLeg(reports, p);
            if (leg.metres > 50) continue;
            const double trackTime =
                reports[leg.from].time + leg.along * (reports[leg.from + 1].time - reports[leg.from].time);
            worstLate = std::max(worstLate, p.feedTime - trackTime);
            ++counted;
        }
        ASSERT_GT(counted, 5000);
        EXPECT_LE(worstLate, 10.0);
        // Where each report from the third on puts it at that report's moment (the first ones it
        // may still be catching up with).
        double worstAtReport = 0;
        for (std::size_t k = 3; k < reports.size(); ++k) {
            const auto shown = std::min_element(flown.begin(), flown.end(), [&](const auto& x, const auto& y) {
                return std::fabs(x.feedTime - reports[k].time) < std::fabs(y.feedTime - reports[k].time);
            });
            worstAtReport =
                std::max(worstAtReport, distanceNm(shown->at, LatLon{reports[k].lat, reports[k].lon}) * 1852.0);
        }
        EXPECT_LE(worstAtReport, 50.0) << "m";
    }
}

TEST_F(Flights, TakeOffBetweenSparseReportsTurnsOntoTheRunwayAndLiftsOffStraight)
{
    // Reports 20 s apart: the last on the ground at the hold, facing north across the runway, the
    // next already climbing out westward along it. The roll turns onto the runway and the aircraft
    // lifts off on the runway's heading, not in a curve, and flies on along its reports.
    const LatLon hold{50.0, 8.0};
    std::vector<CapturedReport> reports;
    for (int k = 3; k >= 0; --k) {
        const LatLon p = destinationPoint(hold, std::numbers::pi, k * 5.0 * 20 / 3600 * feetPerNm);
        reports.push_back({p.lat, p.lon, 0, 0, 0, 5, 1060.0 - 20 * k, 180});
    }
    double alt = elevation + 400, nm = 0.45;
    for (int k = 0; k < 6; ++k) {
        const LatLon p = destinationPoint(hold, 1.5 * std::numbers::pi, nm * feetPerNm);
        reports.push_back({p.lat, p.lon, alt, 1500, 270, 130.0 + 10 * k, 1080.0 + 20 * k, 180});
        alt += 500;
        nm += (140 + 10 * k) * 20 / 3600.0;
    }
    h.setUser(hold.lat, hold.lon, true);
    TrafficHarness::setParkAirport("EDDF", hold.lat, hold.lon, elevation, {});
    const auto flown = replay(h, reports, "DLH4AB", "A320", 30);
    ASSERT_EQ(h.creations.size(), 1u);
    EXPECT_TRUE(h.removals.empty());
    // Heading north at the hold; from lift-off to the next report on, along the runway, and
    // along its reported track from then on.
    const auto atHold = std::find_if(flown.begin(), flown.end(), [](const FlownPose& p) { return p.feedTime >= 1060; });
    ASSERT_NE(atHold, flown.end());
    EXPECT_NEAR(wrapSigned(atHold->heading), 0.0, 1.0 * degToRad);
    const auto liftOff =
        std::find_if(flown.begin(), flown.end(), [](const FlownPose& p) { return p.alt > elevation + 10; });
    ASSERT_NE(liftOff, flown.end());
    double worstOffRunway = 0, worstTrack = 0;
    for (auto p = liftOff; p != flown.end(); ++p) {
        if (p->feedTime <= reports[5].time)
            worstOffRunway = std::max(worstOffRunway, std::fabs(wrapSigned(p->heading - 1.5 * std::numbers::pi)));
        worstTrack = std::max(worstTrack, metresFromTrack(reports, p->at));
    }
    EXPECT_LE(worstOffRunway, 1.0 * degToRad);
    EXPECT_LE(worstTrack, 50.0);
}

TEST_F(Flights, AircraftTurningBetweenReportsKeepTheirSpeed)
{
    // A light aircraft in a turn at 90 kt, 150 degrees round between reports 20 s apart: the
    // chord between two reports is 66 kt's worth. That is no contradiction of the reported speed
    // (only ground covered half as fast again as reported stands for it): it flies its legs at 90 kt.
    TrafficHarness::addType("C172", categoryLight, 0.0030);
    TrafficHarness::addLivery("", "C172", "C172 Generic");
    const LatLon centre{50.0, 8.0};
    constexpr double radiusNm = 354.0 / 1852;
    std::vector<CapturedReport> reports;
    for (int k = 0; k < 8; ++k) {
        const double angle = k * 150.0 * degToRad;
        const LatLon p = destinationPoint(centre, angle, radiusNm * feetPerNm);
        reports.push_back({p.lat, p.lon, 3000, 0, std::fmod(angle * radToDeg + 90.0, 360.0), 90, 1000.0 + 20 * k, 110});
    }
    h.setUser(centre.lat, centre.lon, true);
    const auto flown = replay(h, reports, "N172TS", "C172", 0);
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_GT(flown.size(), 1100u);
    // Over the first ten seconds, second by second.
    double slowest = 1e9;
    for (std::size_t k = 100; k <= 1100; k += 100)
        slowest = std::min(slowest, distanceNm(flown[k - 100].at, flown[k].at) * 3600);
    EXPECT_GE(slowest, 85.0);
}

TEST_F(Flights, AReportAfterAReckoningIsReachedAtItsTime)
{
    // An airliner flies east at 200 kt, reported every 10 s; then its reports pause for 70 s while
    // it turns back west, and it is reckoned on east. The report after the gap lies kilometres
    // behind the reckoning: the leg that rejoins its track takes up to twice the reported speed, to
    // pass that report at its time, and the ones after it (20 s apart) at theirs.
    TrafficHarness::addType("E75L", categoryLarge, 0.0085);
    TrafficHarness::addLivery("", "E75L", "E75L Generic");
    const LatLon start{50.0, 8.0};
    const auto along = [&start](double nm) { return destinationPoint(start, 90 * degToRad, nm * feetPerNm); };
    std::vector<CapturedReport> reports;
    for (int k = 0; k <= 6; ++k) {
        const LatLon p = along(200.0 * 10 * k / 3600);
        reports.push_back({p.lat, p.lon, 3000, 0, 90, 200, 1000.0 + 10 * k, 200});
    }
    // 70 s on it flies west a mile north of its way out, where it turned.
    for (int k = 0; k <= 4; ++k) {
        const LatLon p = destinationPoint(along(200.0 * (60 - 20 * k) / 3600), 0.0, 1.1 * feetPerNm);
        reports.push_back({p.lat, p.lon, 3000, 0, 270, 200, 1130.0 + 20 * k, 200});
    }
    h.setUser(start.lat, start.lon, true);
    const auto flown = replay(h, reports, "QXE20", "E75L", 40);
    ASSERT_EQ(h.creations.size(), 1u);
    for (std::size_t k = 7; k + 1 < reports.size(); ++k) {
        SCOPED_TRACE(k);
        const auto pose = std::find_if(flown.begin(), flown.end(),
                                       [&reports, k](const FlownPose& p) { return p.feedTime >= reports[k].time; });
        ASSERT_NE(pose, flown.end());
        EXPECT_LE(distanceNm(pose->at, LatLon{reports[k].lat, reports[k].lon}) * 1852.0, 100.0);
    }
}

TEST_F(Flights, AfterAReportGapNoLegIsFlownFasterThanTheAircraftCan)
{
    // A light aircraft at 7,800 ft flies east at 100 kt, reported every 10 s. Then the feed loses
    // it for 87 s and sends its last position again every 10 s under new times; the report after
    // the gap lies 2.4 nm on, 7 s after the last repeat. Timed by the ground covered since the
    // repeated position over those 7 s, the next legs ran at 700 to 1,300 kt, and the window around
    // each report's time raced the aircraft to reports it was late for. No leg is flown faster than
    // twice the speed reported, nor far past where the reports put the aircraft.
    TrafficHarness::addType("C172", categoryLight, 0.0030);
    TrafficHarness::addLivery("", "C172", "C172 Generic");
    const LatLon start{40.8, -73.5};
    constexpr double kt = 100;
    const auto along = [&start](double seconds) { return eastAfter(start, kt, seconds); };
    std::vector<CapturedReport> reports;
    const auto report = [&reports](LatLon p, double time) {
        reports.push_back({p.lat, p.lon, 7800, 0, 90, kt, time, 110});
    };
    for (int k = 0; k <= 6; ++k) report(along(10.0 * k), 1000.0 + 10 * k);
    for (int k = 1; k <= 8; ++k) report(along(60), 1060.0 + 10 * k);
    for (int k = 0; k <= 6; ++k) report(along(147.0 + 10 * k), 1147.0 + 10 * k);
    h.setUser(start.lat, start.lon, true);
    const auto flown = replay(h, reports, "N172GA", "C172", 30);
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_GT(flown.size(), 20000u);
    double farthestAheadMetres = 0;
    for (std::size_t k = 100; k < flown.size(); ++k) {
        // Ahead of where the aircraft was at that moment, east along its way.
        const LatLon reported = along(std::min(flown[k].feedTime, reports.back().time) - 1000.0);
        const double ahead = lonDifferenceDeg(reported.lon, flown[k].at.lon) * std::cos(start.lat * degToRad) * 60;
        farthestAheadMetres = std::max(farthestAheadMetres, ahead * 1852.0);
    }
    EXPECT_LE(fastestOneSecondKt(flown), 2 * kt + 0.01);
    EXPECT_LE(farthestAheadMetres, 500.0);
}

// A C172 flying east at 100 kt at 3,000 ft, reported every 10 s for 140 s, report k at
// placed(k), flown with the user at its start: its poses until a minute after its last report.
const LatLon c172Start{40.8, -73.5};
constexpr double c172Kt = 100;
template <class Placed>
std::vector<FlownPose> flyC172East(TrafficHarness& h, const std::string& callsign, Placed placed)
{
    TrafficHarness::addType("C172", categoryLight, 0.0030);
    TrafficHarness::addLivery("", "C172", "C172 Generic");
    std::vector<CapturedReport> reports;
    for (int k = 0; k <= 14; ++k) {
        const LatLon p = placed(k);
        reports.push_back({p.lat, p.lon, 3000, 0, 90, c172Kt, 1000.0 + 10 * k, 110});
    }
    h.setUser(c172Start.lat, c172Start.lon, true);
    return replay(h, reports, callsign, "C172", 60);
}

TEST_F(Flights, AReportFarAheadOfItsTimeIsReachedLateNotRacedTo)
{
    // A light aircraft at 100 kt, reported every 10 s; from the eighth report on the feed puts it
    // 2.2 nm farther on at the same times (a position source switched), its speed still 100 kt.
    // The window around the report's time asked for that leg in a few seconds: some 400 kt. It is
    // flown at twice the reported speed at most and the reports are caught up with late.
    const auto flown =
        flyC172East(h, "N172JP", [](int k) { return eastAfter(c172Start, c172Kt, 10.0 * k + (k >= 7 ? 80.0 : 0.0)); });
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_GT(flown.size(), 10000u);
    EXPECT_LE(fastestOneSecondKt(flown), 2 * c172Kt + 0.01);
}

TEST(StaleSpeedFields, AircraftFlyAtTheSpeedTheirPositionsShow)
{
    // Aircraft whose reports, every 10 s, give a speed their positions belie. An A320 climbing out
    // at 250 kt and 2,000 ft/min reported at 43 kt all the while (the feed's field stood still
    // since its take-off roll): timed by that speed and held to twice it, it flew at 86 kt, fell
    // 17 km behind its reports and 4,400 ft below them. Through a gap of 40 s in its reports it is
    // reckoned on at the speed its positions show, not at 43 kt (reckoned at 41 kt, it was removed
    // and created again). From the fifth report on it is within 200 m and 200 ft of where its
    // reports put it, and never slower than 120 kt over 10 s. A light aircraft reported at 80 kt
    // whose positions move at 110 may fly as fast as they show when late: held to 1.3 times 80 kt,
    // it fell ever farther behind them (880 m by its last report); it keeps within the window's
    // 10 s of them (570 m), never slower over 10 s than it is reported.
    struct Case {
        const char* name;
        const char* type;
        std::uint32_t category;
        double reportedKt, movingKt, climbFpm, slowestKt, metres;
        int gapAfter = -1; // the report after which the next one comes 40 s later, not 10
    };
    const Case cases[] = {{"an airliner", "A320", categoryLarge, 43, 250, 2000, 120, 200},
                          {"an airliner through a report gap", "A320", categoryLarge, 43, 250, 2000, 120, 200, 8},
                          {"a light aircraft", "C172", categoryLight, 80, 110, 0, 80, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficHarness h;
        TrafficHarness::addType(c.type, c.category, 0.005);
        TrafficHarness::addLivery("", c.type, std::string(c.type) + " Generic");
        const LatLon start{36.1, -115.1};
        std::vector<CapturedReport> reports;
        for (int k = 0; k <= 20; ++k) {
            const double s = 10.0 * k + (c.gapAfter >= 0 && k > c.gapAfter ? 30.0 : 0.0);
            const LatLon p = eastAfter(start, c.movingKt, s);
            reports.push_back(
                {p.lat, p.lon, 3000.0 + c.climbFpm * s / 60, c.climbFpm, 90, c.reportedKt, 1000.0 + s, 260});
        }
        h.setUser(start.lat, start.lon, true);
        const auto flown = replay(h, reports, "N250SF", c.type, 30);
        ASSERT_EQ(h.creations.size(), 1u);
        ASSERT_GT(flown.size(), 15000u);
        EXPECT_GE(slowestTenSecondsKt(flown, reports[4].time, reports.back().time), c.slowestKt);
        double worstMetres = 0, worstFt = 0;
        for (const FlownPose& p : flown) {
            if (p.feedTime < reports[4].time || p.feedTime > reports.back().time) continue;
            const auto [at, alt] = reportedAt(reports, p.feedTime);
            worstMetres = std::max(worstMetres, distanceNm(p.at, at) * 1852.0);
            worstFt = std::max(worstFt, std::fabs(p.alt - alt));
        }
        EXPECT_LE(worstMetres, c.metres);
        EXPECT_LE(worstFt, 200.0);
    }
}

TEST_F(Flights, ALightAircraftCatchesUpAfterAReportGapAtASpeedItsTypeFlies)
{
    // A Cessna on a downwind at 1,500 ft, reported at 75 to 82 kt every 10 s, turns back toward
    // its field in a gap of 60 s in its reports and is reckoned on meanwhile; its reports then
    // come back 0.4 nm north, flying west. Held to twice its speed, it rejoined them at 142 kt (a
    // Cessna of a real capture at 164 kt, a C172's never-exceed speed being 163). It catches up no
    // faster than 1.3 times the fastest it has shown (107 kt, short of the 110-120 kt a C172
    // cruises at), and is with its reports again by the last of them.
    TrafficHarness::addType("C172", categoryLight, 0.0030);
    TrafficHarness::addLivery("", "C172", "C172 Generic");
    const LatLon start{40.8, -73.5};
    const double speeds[] = {78, 82, 75, 80};
    constexpr double fastestKt = 82;
    std::vector<CapturedReport> reports;
    LatLon p = start;
    for (int k = 0; k <= 8; ++k) {
        const double kt = speeds[k % 4];
        reports.push_back({p.lat, p.lon, 1500, 0, 90, kt, 1000.0 + 10 * k, 90});
        p = eastAfter(p, kt, 10);
    }
    // Turned back just after its last report: 40 s back west by the next.
    p = destinationPoint(destinationPoint(LatLon{reports.back().lat, reports.back().lon}, 0.0, 0.4 * feetPerNm),
                         270 * degToRad, 80.0 * 40 / 3600 * feetPerNm);
    for (int k = 0; k <= 12; ++k) {
        const double kt = speeds[k % 4];
        reports.push_back({p.lat, p.lon, 1500, 0, 270, kt, 1140.0 + 10 * k, 90});
        p = destinationPoint(p, 270 * degToRad, kt * 10 / 3600 * feetPerNm);
    }
    h.setUser(start.lat, start.lon, true);
    const auto flown = replay(h, reports, "N172CU", "C172", 30);
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_GT(flown.size(), 15000u);
    EXPECT_LE(fastestOneSecondKt(flown), 1.3 * fastestKt + 0.5);
    const auto last = std::find_if(flown.begin(), flown.end(),
                                   [&reports](const FlownPose& f) { return f.feedTime >= reports.back().time; });
    ASSERT_NE(last, flown.end());
    EXPECT_LE(distanceNm(last->at, LatLon{reports.back().lat, reports.back().lon}) * 1852.0, 100.0);
}

TEST_F(Flights, OneWrongPositionDoesNotRaiseTheSpeedALegMayBeFlownAt)
{
    // A light aircraft flies east at 100 kt, reported every 10 s; the feed puts one of its reports
    // 1 nm north of its track and the next one back on it. Both pairs of positions around the wrong
    // one move at some 370 kt: the speed the positions show is not theirs, and the legs to the
    // wrong position and back are flown no faster than 1.3 times the 100 kt the flight has shown.
    const auto flown = flyC172East(h, "N172WP", [](int k) {
        const LatLon onTrack = eastAfter(c172Start, c172Kt, 10.0 * k);
        return k == 8 ? destinationPoint(onTrack, 0.0, 1.0 * feetPerNm) : onTrack;
    });
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_GT(flown.size(), 10000u);
    EXPECT_LE(fastestOneSecondKt(flown), 1.3 * c172Kt + 0.5);
}

TEST_F(Flights, AHelicopterThatTurnsOnTheSpotFliesTheRestOfItsLegNoFasterThanItCan)
{
    // A helicopter flies east at 60 kt and 1,000 ft, reported every 10 s; then it is reported 8 s
    // on, 0.12 nm back west and 300 ft lower, and flies on west. It turns on the spot onto that leg,
    // which takes most of the 8 s; flown in the time left, the rest of the leg ran at 220 kt
    // (N665PD at Los Angeles: 240 kt against 121). It flies it at twice its speed at most and
    // reaches the report late, and its descent, set for the leg's old time, is set for the new one
    // rather than carrying it on below the report.
    TrafficHarness::addType("EC35", categoryRotorcraft, 0.0055);
    TrafficHarness::addLivery("", "EC35", "EC35 Generic");
    const LatLon start{34.0, -118.3};
    constexpr double kt = 60;
    const auto east = [&start](double nm) { return destinationPoint(start, 90 * degToRad, nm * feetPerNm); };
    std::vector<CapturedReport> reports;
    for (int k = 0; k <= 6; ++k) {
        const LatLon p = east(kt * 10 * k / 3600);
        reports.push_back({p.lat, p.lon, 1000, 0, 90, kt, 1000.0 + 10 * k, 70});
    }
    const LatLon back = destinationPoint(east(kt * 60 / 3600 - 0.12), 0.0, 0.03 * feetPerNm);
    for (int k = 0; k <= 4; ++k) {
        const LatLon p = destinationPoint(back, 270 * degToRad, kt * 10 * k / 3600 * feetPerNm);
        reports.push_back({p.lat, p.lon, 700, 0, 270, kt, 1068.0 + 10 * k, 70});
    }
    h.setUser(start.lat, start.lon, true);
    const auto flown = replay(h, reports, "N665PD", "EC35", 30);
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_GT(flown.size(), 8000u);
    double lowest = 1e9, highest = 0;
    for (std::size_t k = 100; k < flown.size(); ++k) {
        lowest = std::min(lowest, flown[k].alt);
        highest = std::max(highest, flown[k].alt);
    }
    EXPECT_LE(fastestOneSecondKt(flown), 2 * kt + 0.5);
    // Between its reports' heights, never past the lower one.
    EXPECT_GE(lowest, 700 - 25.0);
    EXPECT_LE(highest, 1000 + 25.0);
}

// An aircraft on short final whose feed froze: the feed sends its last position again for a minute
// (dropped as frozen), and its next report has it on the ground behind where the reckoning carried
// it. An A220 on final to LaGuardia at 100 ft, reckoned 1.3 km on, was next reported taxiing 2.7 km
// back: turned round at 100 ft, it landed against its runway's heading and rolled at up to 122 kt
// to its report. A PA-28 at 725 ft (425 ft above its field), reckoned 1.1 km past the field, was
// flown back down to its report on the field. Neither turns round in the air near the ground,
// lands against its final or rolls faster than a landing roll: the reckoning lands it along its
// final (the A220 is down before its report comes, the PA-28 still 100 ft up), and it is put down
// at its report, once, and taxies on from there. Each flies its final to a runway whose glide path
// its last report lies on.
TEST(Landings, AnAircraftTheFeedFrozeOnShortFinalIsNeverFlownBackToItsReportOnTheGround)
{
    struct Case {
        const char* name;
        const char* type;
        std::uint32_t category;
        double kt, fpm;    // on its final (east), reported every 5 s
        double lastFt;     // above the field, its last report in the air
        int finalReports;  // that many, 5 s apart
        double nextEastM;  // its next report, on the ground: east of its last one in the air
        double nextNorthM; // and north of the final's line
        double nextTrack, nextKt;
        bool parkAirport; // the user's airport, where the approach is flown; else 15 nm off
        bool landsFirst;  // down on the runway before its next report comes (else put down from the air)
    };
    const Case cases[] = {
        {"A220 at LaGuardia", "BCS3", categoryLarge, 130, -700, 100, 10, -1400, 180, 270, 15, true, true},
        {"A220 at another field", "BCS3", categoryLarge, 130, -700, 100, 10, -1400, 180, 270, 15, false, true},
        {"PA-28 at its field", "P28A", categoryLight, 70, -500, 425, 8, 300, -50, 180, 8, true, false},
        {"PA-28 at another field", "P28A", categoryLight, 70, -500, 425, 8, 300, -50, 180, 8, false, false},
    };
    const LatLon lastInTheAir{40.77, -73.87};
    const auto east = [](LatLon from, double metres) { return destinationPoint(from, 90 * degToRad, metres / 0.3048); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficHarness h;
        h.groundElevation = elevation;
        TrafficHarness::addType(c.type, c.category, 0.009);
        TrafficHarness::addLivery("", c.type, std::string(c.type) + " Generic");
        const LatLon park = c.parkAirport ? lastInTheAir : destinationPoint(lastInTheAir, 0, 15 * feetPerNm);
        TrafficHarness::setParkAirport("KLGA", park.lat, park.lon, elevation, {});
        // The runway its final leads to: its glide path passes the last report's height there.
        const double toTouchdownM = c.lastFt / std::tan(glidePathDeg * degToRad) * 0.3048;
        TrafficHarness::addRunway(east(lastInTheAir, toTouchdownM - 1000 * 0.3048), 90, 2500, elevation);
        h.setUser(park.lat, park.lon, true);
        std::vector<CapturedReport> reports;
        const double metresPerS = ktToMetresPerSecond(c.kt);
        for (int k = 0; k < c.finalReports; ++k) {
            const double beforeS = 5.0 * (c.finalReports - 1 - k);
            const LatLon p = east(lastInTheAir, -metresPerS * beforeS);
            reports.push_back(
                {p.lat, p.lon, elevation + c.lastFt - c.fpm * beforeS / 60, c.fpm, 90, c.kt, 1000.0 + 5 * k, c.kt});
        }
        // Frozen: the last position again every 5 s for a minute.
        const CapturedReport frozen = reports.back();
        for (int k = 1; k < 12; ++k) {
            reports.push_back(frozen);
            reports.back().time += 5 * k;
        }
        LatLon ground = destinationPoint(east(lastInTheAir, c.nextEastM), 0, c.nextNorthM / 0.3048);
        for (int k = 0; k < 4; ++k) {
            reports.push_back(
                {ground.lat, ground.lon, 0, 0, c.nextTrack, c.nextKt, frozen.time + 60 + 10 * k, c.nextKt});
            ground = destinationPoint(ground, c.nextTrack * degToRad, ktToMetresPerSecond(c.nextKt) * 10 / 0.3048);
        }
        reports.push_back({reports.back().lat, reports.back().lon, 0, 0, c.nextTrack, 0, frozen.time + 100, 0});
        const auto flown = replay(h, reports, "TST67", c.type, 60);
        ASSERT_EQ(h.creations.size(), 1u);
        EXPECT_TRUE(h.removals.empty());
        ASSERT_GT(flown.size(), 10000u);

        const double finalTrack = 90 * degToRad;
        const auto offDeg = [](double a, double b) { return std::fabs(wrapSigned(a - b)) * radToDeg; };
        // Put down at its report: a jump onto a report on the ground, once at most.
        std::vector<std::size_t> jumps;
        for (std::size_t k = 1; k < flown.size(); ++k)
            if (distanceNm(flown[k - 1].at, flown[k].at) * 1852.0 > 20.0) jumps.push_back(k);
        ASSERT_LE(jumps.size(), 1u);
        for (const std::size_t k : jumps) {
            EXPECT_TRUE(flown[k].onGround);
            double nearest = 1e9;
            for (const CapturedReport& r : reports)
                if (r.alt <= 0) nearest = std::min(nearest, distanceNm(flown[k].at, LatLon{r.lat, r.lon}) * 1852.0);
            EXPECT_LE(nearest, 1.0) << "put down off its report";
        }
        const auto jumpWithin = [&jumps](std::size_t from, std::size_t to) {
            return std::any_of(jumps.begin(), jumps.end(), [=](std::size_t k) { return k > from && k <= to; });
        };
        double worstAirborneOff = 0, worstReversal = 0, worstTouchdownOff = 0, fastestRollKt = 0, worstSpeedUpKt = 0;
        double slowestSoFarKt = 1e9;
        std::optional<std::size_t> touchdown;
        for (std::size_t k = 0; k < flown.size(); ++k) {
            const FlownPose& p = flown[k];
            if (!p.onGround) {
                worstAirborneOff = std::max(worstAirborneOff, offDeg(p.heading, finalTrack));
                if (k + 1500 < flown.size() && !flown[k + 1500].onGround)
                    worstReversal = std::max(worstReversal, offDeg(flown[k + 1500].heading, p.heading));
            } else if (k > 0 && !flown[k - 1].onGround && !jumpWithin(k - 1, k + 1)) {
                // (A pose reaches the simulator a pass after the record took it: a put-down's onGround
                // shows a pass before its jump.)
                worstTouchdownOff = std::max(worstTouchdownOff, offDeg(p.heading, finalTrack));
                if (!touchdown) touchdown = k;
            }
            // A roll slows down: never faster than the final, never faster than it has already
            // slowed to, but for a taxi's 30 kt.
            if (k < 100 || !p.onGround || !flown[k - 100].onGround || jumpWithin(k - 100, k)) continue;
            const double kt = distanceNm(flown[k - 100].at, p.at) * 3600;
            fastestRollKt = std::max(fastestRollKt, kt);
            if (kt > 30) worstSpeedUpKt = std::max(worstSpeedUpKt, kt - slowestSoFarKt);
            slowestSoFarKt = std::min(slowestSoFarKt, kt);
        }
        EXPECT_LE(worstAirborneOff, 90.0) << "airborne off its final";
        EXPECT_LE(worstReversal, 150.0) << "turned round in the air";
        EXPECT_LE(worstTouchdownOff, 30.0) << "touched down off its final";
        EXPECT_LE(fastestRollKt, c.kt + 5) << "rolled faster than it landed";
        EXPECT_LE(worstSpeedUpKt, 5.0) << "sped up on its roll";
        if (c.landsFirst) {
            ASSERT_TRUE(touchdown) << "never landed";
            EXPECT_TRUE(jumps.empty() || *touchdown < jumps.front()) << "put down before it landed";
        }
        // It ends on its last report.
        EXPECT_LE(distanceNm(flown.back().at, LatLon{reports.back().lat, reports.back().lon}) * 1852.0, 20.0);
    }
}

TEST(CapturedFlights, AircraftLeavingTheRangeClimbOnAsReported)
{
    // SWA1722 climbs out of Detroit past Oakland County at up to 4,700 ft/min. The reader takes its
    // reports only within the range around the user; beyond it the aircraft is reckoned on from its
    // last report (15,800 ft, 3,900 ft/min) until it is removed, and should climb on meanwhile. At
    // 42 nm that last report shows the climb (the one at 39 nm, taken at 40, shows a pause in it).
    constexpr double rangeNm = 42;
    const LatLon user{42.6655, -83.4185};
    const auto reports = capturedFlight(kptkWhole, "SWA1722");
    std::vector<CapturedReport> taken;
    for (const CapturedReport& r : reports)
        if (distanceNm(user, LatLon{r.lat, r.lon}) <= rangeNm) taken.push_back(r);
    ASSERT_GE(taken.size(), 10u);
    ASSERT_LT(taken.size(), reports.size());
    TrafficHarness h;
    TrafficHarness::addType("B737", categoryLarge, 0.0097);
    TrafficHarness::addLivery("", "B737", "B737 Generic");
    h.groundElevation = 700;
    h.setUser(user.lat, user.lon, true);
    setRangeNm(static_cast<std::int32_t>(rangeNm));
    const auto flown = replay(h, taken, "SWA1722", "B737", 120);
    ASSERT_EQ(h.creations.size(), 1u);
    ASSERT_EQ(h.removals.size(), 1u);
    // From the last report taken to its removal, against the altitudes reported meanwhile.
    double worst = 0;
    int reckoned = 0;
    for (const FlownPose& p : flown) {
        if (p.feedTime <= taken.back().time) continue;
        const auto due = std::upper_bound(reports.begin(), reports.end(), p.feedTime,
                                          [](double t, const CapturedReport& r) { return t < r.time; });
        ASSERT_NE(due, reports.end());
        const CapturedReport& from = *(due - 1);
        const double reported = from.alt + (p.feedTime - from.time) / (due->time - from.time) * (due->alt - from.alt);
        worst = std::max(worst, std::fabs(p.alt - reported));
        ++reckoned;
    }
    // Reckoned level it ended 4,500 ft below them; climbing at its category's 3,600 ft/min at most
    // against the reports' 4,700, it trails them by less than 1,000 ft.
    ASSERT_GT(reckoned, 3000);
    EXPECT_LE(worst, 1000.0);
}

TEST_F(Flights, DataCycleWorkFallsOnItsCycles)
{
    TrafficHarness::setParkAirport("EDDF", 50.0, 8.0, elevation, {TrafficHarness::stand(1, "A1", 50.0, 8.0)});
    LogCapture log("data-cycle");
    LOG.setValue(true);
    unmatchedNames.insert("DLH A320 D-AIAB");
    AUTO_RANGE.setValue(true);
    INITIAL_LOAD_ONLY.setValue(false);
    CALLSIGN_OBJECTIDS.setValue(true);
    MSFS_2020.setValue(true);
    setRangeNm(40);
    indicators.feedConnected = true;
    indicators.trafficLamp = 3;
    // A live aircraft standing on the ground and the static twin it replaces.
    Position p;
    p.lat = 50.0;
    p.lon = 8.0;
    p.stop = 1;
    p.time = 100000000;
    FlightRecord r;
    r.callsign = "DLH4AB";
    r.type = "A320";
    r.flightId = 20001;
    LiveAircraft& live = liveAircraft.emplace_back(p, std::move(r), 0.0);
    live.state = stateActive;
    live.objectid = 800;
    live.onGround = 1;
    setPhase(live, phaseParked);
    FlightRecord sr;
    sr.callsign = "DLH4AB*";
    sr.flightId = 5;
    StaticAircraft& twin = staticAircraft.emplace_back(std::move(sr), 1, ParkPlace{50.0, 8.0, 0.0}, 0);
    twin.state = stateActive;
    twin.objectid = 900;

    std::vector<int> parkAirportUpdates, callsignWrites;
    int lampCycle = 0, rangeCycle = 0, twinCycle = 0;
    std::map<int, int> minutesShown;
    // "(next in N min)" stands in the parameter band: it is repainted when the minutes change.
    static int parameterRepaints = 0;
    parameterRepaints = 0;
    // The window's own hooks go back afterwards: a later test's exit posts its message through them.
    const auto [windowRepaint, windowRequest] = windowHooks();
    setWindowHooks([](Band band) { parameterRepaints += band == Band::parameters ? 1 : 0; }, windowRequest);
    std::vector<int> minuteRepaints;
    for (int n = 1; n <= 1230; ++n) {
        parameterRepaints = 0;
        newUserData = true;
        // The park-airport update enables the parking controls once static parking has placed
        // all its candidates: a busy flag that clears shows that it ran.
        const bool probe = n % 16 == 0;
        if (probe) parkingBusy = true;
        std::filesystem::remove(callsign2ObjectIdPath);
        h.pass();
        ASSERT_EQ(dataCycleCount, n);
        if (probe && !parkingBusy.load()) parkAirportUpdates.push_back(n);
        if (std::filesystem::exists(callsign2ObjectIdPath)) callsignWrites.push_back(n);
        if (!lampCycle && indicators.trafficLamp.load() == 2) lampCycle = n;
        if (!rangeCycle && LATERAL_RANGE.value() == 10) rangeCycle = n;
        if (!twinCycle && staticAircraft.front().state == stateRemovingFromSim) twinCycle = n;
        if (n == 60 || n == 1200) minutesShown[n] = indicators.parkingMinutes.load();
        if (n % 60 == 0 && n <= 180 && parameterRepaints > 0) minuteRepaints.push_back(n);
        if (n == 1200) {
            EXPECT_TRUE(renewalRequested.load());
            EXPECT_FALSE(renewalBusy);
        }
        if (n == 1215) {
            // The first step of the renewal: the controls go, and the feed's callsigns are
            // collected afresh for 15 cycles (not handed over: that would end the collection).
            EXPECT_TRUE(renewalBusy);
            EXPECT_TRUE(parkingBusy.load());
            EXPECT_TRUE(trafficReader.collectReportedFlights.load());
            EXPECT_FALSE(renewalRequested.load());
            trafficReader.collectReportedFlights = false;
            trafficReader.reportedFlights.insert("DLH4AB"); // as if the feed reported it meanwhile
            trafficReader.collectReportedFlights = true;
        }
    }
    // Every 16th cycle that is not a 15th, every 62nd likewise; the 59th, 30th and 61st.
    std::vector<int> sixteens, sixtyTwos;
    for (int n = 1; n <= 1230; ++n) {
        // Not while a renewal of static parking is busy (between its two steps).
        if (n % 16 == 0 && n % 15 != 0 && !(n > 1215 && n < 1230)) sixteens.push_back(n);
        if (n % 62 == 0 && n % 15 != 0) sixtyTwos.push_back(n);
    }
    EXPECT_EQ(parkAirportUpdates, sixteens);
    EXPECT_EQ(callsignWrites, sixtyTwos);
    EXPECT_EQ(lampCycle, 59);
    EXPECT_EQ(rangeCycle, 30);
    EXPECT_EQ(twinCycle, 61);
    EXPECT_EQ(minutesShown[60], 19);
    EXPECT_EQ(minutesShown[1200], 20);
    setWindowHooks(windowRepaint, windowRequest);
    EXPECT_EQ(minuteRepaints, (std::vector<int>{120, 180})); // 60: still 19, as placed
    // The renewal's second step 15 cycles after its first: it takes the collected callsigns over.
    EXPECT_FALSE(renewalBusy);
    EXPECT_FALSE(trafficReader.collectReportedFlights.load());
    EXPECT_EQ(recentlyReported, (std::set<std::string>{"DLH4AB"}));
    EXPECT_FALSE(renewalRequested.load());

    // The daily work: the count starts again and the remembered liveries are forgotten.
    liveryChoices[20001] = "Airbus A320 Lufthansa";
    dataCycleCount = 86399;
    newUserData = true;
    h.pass();
    EXPECT_EQ(dataCycleCount, 0);
    EXPECT_TRUE(liveryChoices.empty());
    // The no-match list at cycle 1200 and at the daily reset; the match summary once a day.
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Parking adjustments:") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No match found for: "), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DLH A320 D-AIAB"), 2);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("live traffic livery matching summary") != std::string::npos;
                            }),
              1);
    LOG.setValue(false);
    indicators.feedConnected = false;
    CALLSIGN_OBJECTIDS.setValue(false);
}

} // namespace
