// The SimConnect thread's half of the created objects: recognition of the simulator's objects by
// their ATC ID, foreign objects and their ground data, and the requests it sends. The worker's
// half (the events drained each tick) is tested in tests/traffic/run/sim_objects_test.cpp.
#include "support/sim_fixture.h"

#include <map>
#include <set>
#include <tuple>

using namespace qtr;
using qtest::SimFixture;

TEST_F(SimFixture, RotorcraftAnnouncedAsHelicoptersAreRecognisedLikeAircraft)
{
    // The simulator announces and lists a rotorcraft livery's object with the helicopter type.
    standin::Scenario s = scenario();
    s.installedTitles.push_back("Bell 206 Test Livery");
    s.rotorcraftTitles = {"Bell 206 Test Livery"};
    sim.reset(s);
    connect();
    for (const auto& [flightId, callsign, title] : {std::tuple{10001u, "N306FD", "Bell 206 Test Livery"},
                                                    std::tuple{10002u, "DLH4AB", "Airbus A320 Test Livery"}}) {
        SCOPED_TRACE(callsign);
        addLive(flightId, callsign, true).livery = title;
        const std::uint32_t id = createAndRecognise(*live(flightId), false);
        ASSERT_GT(id, 0u);
        EXPECT_EQ(sim.object(id)->objectType, std::string(callsign) == "N306FD" ? 3u : 2u);
        EXPECT_TRUE(pendingCreations.empty());
        EXPECT_TRUE(addedObjects.empty());
        std::lock_guard lock(objectEventMutex);
        ASSERT_FALSE(objectEventQueue.empty());
        EXPECT_EQ(objectEventQueue.back().kind, liveCreated);
        EXPECT_EQ(objectEventQueue.back().recordId, flightId);
    }
    // Its removal by the simulation is seen too.
    const std::uint32_t heli = journal("created")[0]["object"].get<std::uint32_t>();
    sim.removeObject(heli);
    idle();
    std::lock_guard lock(objectEventMutex);
    EXPECT_EQ(objectEventQueue.back().kind, objectRemoved);
    EXPECT_EQ(objectEventQueue.back().objectId, heli);
}

TEST_F(SimFixture, ForeignObjectsAreOnlyLoggedAndGiveGroundData)
{
    connect();
    const std::string longId(40, 'X');
    const DWORD foreign = sim.addForeignObject("N123AB", 0, true);
    const DWORD high = sim.addForeignObject("N777", 3000, false);
    const DWORD starred = sim.addForeignObject("N888*", 0, true);
    const DWORD cut = sim.addForeignObject(longId, 0, true);
    const DWORD helicopter = sim.addForeignObject("HELI1", 0, true, 3);
    idle();
    EXPECT_EQ(addedObjects.size(), 5u); // the helicopter too
    gf_requestAircraftInRange(20000);
    idle();
    EXPECT_TRUE(journal("released").empty());
    const std::string log = qtest::logText();
    EXPECT_NE(
        log.find(fmt::format("just spawned, but not by Quillmarsh, oid: {}, callsign \"N123AB\", altaboveGnd:0 ft, "
                             "onground:1, gnd_alt:1416 ft ",
                             foreign)),
        std::string::npos);
    // The ATC ID field holds 32 characters without a terminator: read with its bound.
    EXPECT_NE(log.find(fmt::format("oid: {}, callsign \"{}\",", cut, std::string(32, 'X'))), std::string::npos);
    {
        std::lock_guard lock(objectEventMutex);
        EXPECT_TRUE(objectEventQueue.empty());
    }
    gf_requestAircraftInRange(20000); // now known objects: ground data for the low ones only
    idle();
    std::lock_guard lock(objectEventMutex);
    std::vector<std::uint32_t> grounded;
    for (const auto& e : objectEventQueue) {
        EXPECT_EQ(e.kind, groundData);
        EXPECT_EQ(e.recordId, 1u);
        EXPECT_DOUBLE_EQ(e.value1, 1416.0);
        grounded.push_back(e.objectId);
    }
    EXPECT_EQ(grounded, (std::vector<std::uint32_t>{foreign, cut, helicopter}));
    (void)high, (void)starred;
}

// Creations that appear together are each matched to their own record by the ATC ID and taken out
// of the simulator's hands: a match that freed the wrong waiting entry took the second aircraft
// for a stranger's and left the first one's entry to expire, and an object left to the
// simulator's AI flies its own way.
TEST_F(SimFixture, CreationsThatAppearTogetherAreEachRecognisedAndReleased)
{
    connect();
    const std::map<std::string, std::uint32_t> flightOf{{"DLH1AB", 10001u}, {"DLH2CD", 10002u}};
    for (const auto& [callsign, flightId] : flightOf)
        ASSERT_TRUE(gf_queueAiCreate(requestFor(addLive(flightId, callsign, true), false)));
    frame();
    ASSERT_EQ(pendingCreations.size(), 2u);
    gf_requestAircraftInRange(20000);
    idle();
    EXPECT_TRUE(pendingCreations.empty());
    EXPECT_TRUE(addedObjects.empty());
    std::map<std::uint32_t, std::uint32_t> recordOfObject;
    {
        std::lock_guard lock(objectEventMutex);
        for (const SimObjectEvent& e : objectEventQueue)
            if (e.kind == liveCreated) recordOfObject[e.objectId] = e.recordId;
    }
    std::set<std::uint32_t> released;
    for (const auto& r : journal("released")) released.insert(r["object"].get<std::uint32_t>());
    const auto created = journal("created");
    ASSERT_EQ(created.size(), 2u);
    for (const auto& c : created) {
        const std::uint32_t object = c["object"].get<std::uint32_t>();
        SCOPED_TRACE(c["tail"].get<std::string>());
        EXPECT_EQ(recordOfObject[object], flightOf.at(c["tail"].get<std::string>()));
        EXPECT_TRUE(released.contains(object));
    }
}

TEST_F(SimFixture, CallsignsThatCannotBeATailNumberAreRefused)
{
    AiCreateRequest request;
    request.liveryTitle = "Airbus A320 Test Livery";
    request.callsign = std::string(13, 'C');
    EXPECT_FALSE(gf_queueAiCreate(request));
    request.callsign = "";
    EXPECT_FALSE(gf_queueAiCreate(request));
    EXPECT_TRUE(aiCreateQueue.empty());
    request.callsign = std::string(12, 'C');
    EXPECT_TRUE(gf_queueAiCreate(request));
    EXPECT_EQ(aiCreateQueue.size(), 1u);
}

TEST_F(SimFixture, TheRequestKeepsItsTitleWhenTheRecordsTitleGoes)
{
    connect();
    std::string title = "Airbus A320 Test Livery";
    LiveAircraft& a = addLive(10001, "EZY12", true);
    a.livery = title;
    ASSERT_TRUE(gf_queueAiCreate(requestFor(a, false)));
    title.assign(title.size(), '#'); // the livery data is cleared before the frame
    frame();
    ASSERT_EQ(journal("created").size(), 1u);
    EXPECT_EQ(journal("created")[0]["title"], "Airbus A320 Test Livery");
}

// A new connection starts without the old one's news: its object ids may come back for other
// objects of the new session, whose records the worker would then change or free.
TEST_F(SimFixture, TheStateResetOfARestartDropsTheOldConnectionsObjectEvents)
{
    queueSimObjectEvent(SimObjectEvent{4321, 10001, 0, objectRemoved, 0, 0});
    resetSimConnectState();
    std::lock_guard lock(objectEventMutex);
    EXPECT_TRUE(objectEventQueue.empty());
}

// A restart waits for the simulator as the first start does: a connection ended by a stop leaves
// its running flag on, and a reset that kept it let the worker go on at once, with no simulator
// to fly in.
TEST_F(SimFixture, TheStateResetOfARestartWaitsForTheSimulatorAgain)
{
    connect();
    stopThread();
    ASSERT_TRUE(simRunning.load());
    resetSimConnectState();
    EXPECT_FALSE(simRunning.load());
}

// A creation the simulator took but never shows is given up at the first frame past its lifetime,
// and the worker hears of it: its record would otherwise wait in "adding2sim" for good.
TEST_F(SimFixture, ACreationNeverSeenExpiresAtAFrameAndTellsTheWorker)
{
    qtest::SettableClock time;
    setClock(&time);
    connect();
    sim.loseCreations(1);
    ASSERT_TRUE(gf_queueAiCreate(requestFor(addLive(10001, "LOST1", true), false)));
    frame();
    ASSERT_EQ(pendingCreations.size(), 1u);
    time.advance(pendingCreationLifetime);
    frame();
    EXPECT_TRUE(pendingCreations.empty());
    std::lock_guard lock(objectEventMutex);
    ASSERT_EQ(objectEventQueue.size(), 1u);
    EXPECT_EQ(objectEventQueue.front().kind, creationExpired);
    EXPECT_EQ(objectEventQueue.front().recordId, 10001u);
}

// A new session numbers its objects afresh: the old session's user object id, kept, would hide
// every new object at or below it (ids up to the user's are never taken for traffic).
TEST_F(SimFixture, TheStateResetOfARestartForgetsTheOldUsersObjectId)
{
    userObjectId = 1000000;
    resetSimConnectState();
    connect();
    const std::uint32_t foreign = sim.addForeignObject("N123AB", 0, true);
    idle();
    EXPECT_EQ(addedObjects, std::vector<std::uint32_t>{foreign});
}

// The creation places the aircraft in the whole pose of its request: one created facing north,
// level or standing still would turn, roll or sag at its first position update.
TEST_F(SimFixture, TheCreationCarriesTheRequestsWholePose)
{
    connect();
    LiveAircraft& a = addLive(10001, "EZY12", true);
    a.livery = "Airbus A320 Test Livery";
    AiCreateRequest request = requestFor(a, false, 7000.0);
    request.position.pitch = 2.5;
    request.position.bank = -4.0;
    request.position.heading = 271.0;
    request.position.airspeed = 160;
    ASSERT_TRUE(gf_queueAiCreate(request));
    frame();
    const auto created = journal("created");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_DOUBLE_EQ(created[0]["lat"].get<double>(), 47.47);
    EXPECT_DOUBLE_EQ(created[0]["lon"].get<double>(), 8.55);
    EXPECT_DOUBLE_EQ(created[0]["alt"].get<double>(), 7000.0);
    EXPECT_EQ(created[0]["onGround"], false);
    const auto object = sim.object(created[0]["object"].get<std::uint32_t>());
    ASSERT_TRUE(object);
    constexpr double radiansPerDegree = 0.017453292519943295;
    EXPECT_DOUBLE_EQ(object->pitch, 2.5 * radiansPerDegree);
    EXPECT_DOUBLE_EQ(object->bank, -4.0 * radiansPerDegree);
    EXPECT_DOUBLE_EQ(object->heading, 271.0 * radiansPerDegree);
    EXPECT_DOUBLE_EQ(object->trueAirspeed, 160.0);
}
