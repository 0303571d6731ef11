// The park airport's file from the download site while the worker's loop runs: a site that
// stalls, drips or stays silent holds up neither the loop nor live traffic, each choice fetches
// the file once, a failed file is asked for again only after the retry wait, and a stop ends a
// hung transfer at once.
#include "airports/airports_db.h"
#include "foundation/download.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "foundation/paths.h"
#include "foundation/run_control.h"
#include "http_server.h"
#include "support/test_support.h"
#include "traffic/parking/airport_file_fetch.h"
#include "traffic/run/data_cycle.h"
#include "traffic/parking/park_airports.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

constexpr double kphpLat = 44.048, kphpLon = -101.601;
const std::string stockPath = "/MSFS/archive/stock/KPHP.xml";
const std::string kphpFile = R"(<?xml version="1.0"?>
<meta><info name="author" value="t"/><info name="date" value="d"/><info name="version" value="1"/></meta>
<parameters><parameter name="altitude" value="2207"/></parameters>
<parkpositions><parkpos id="P1" latitude="44.048000" longitude="-101.601000" radius="12"/>
<parkpos id="P2" latitude="44.049000" longitude="-101.601000" radius="12"/></parkpositions>
)";

// A neighbour within 5 nm, as Hawthorne beside Los Angeles: on the ground the stands of both
// airports decide which one is the park airport.
constexpr double knbrLat = 44.088;
const std::string neighbourPath = "/MSFS/archive/stock/KNBR.xml";
const std::string knbrFile = R"(<?xml version="1.0"?>
<meta><info name="author" value="t"/><info name="date" value="d"/><info name="version" value="1"/></meta>
<parameters><parameter name="altitude" value="2207"/></parameters>
<parkpositions><parkpos id="N1" latitude="44.063000" longitude="-101.601000" radius="12"/></parkpositions>
)";

// Files that arrive whole but that the read refuses: cut on the way, a page of HTML that a proxy
// or the site sent in the file's place, and airport files without the elevation every landing
// needs or with an incomplete meta block. Each holds a stand where the first stand of KPHP is.
struct RefusedFile {
    const char* what;
    std::string body;
    const char* told; // the read's word about it
};
const RefusedFile refusedFiles[] = {
    {"cut", kphpFile.substr(0, kphpFile.find("<parkpos id=\"P2\"") + 20), "could not be loaded"},
    {"a page of HTML", "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><p>Wi-Fi<br></body></html>",
     "is not an airport file but a page of HTML"},
    {"no elevation",
     R"(<meta><info name="author" value="t"/><info name="date" value="d"/><info name="version" value="1"/></meta>
<parkpositions><parkpos id="P1" latitude="44.048000" longitude="-101.601000" radius="12"/></parkpositions>)",
     "Parameter altitude not found"},
    {"no version in the meta block",
     R"(<meta><info name="author" value="t"/><info name="date" value="d"/></meta>
<parameters><parameter name="altitude" value="2207"/></parameters>
<parkpositions><parkpos id="P1" latitude="44.048000" longitude="-101.601000" radius="12"/></parkpositions>)",
     "copyright problem"},
};

// Long enough that only the stop ends a hung transfer within a test, however busy the machine:
// the slow, the stalled and the silent answer alike.
constexpr std::chrono::seconds hungTransferLimit{120};

} // namespace

class AirportFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        cwd.emplace(qtest::freshFolder("airport-fetch"));
        std::filesystem::create_directories(airportsFolder);
        // In code order, as the airports data base lists them.
        airports = {Airport{"KNBR", "", knbrLat, kphpLon, 2207}, Airport{"KPHP", "", kphpLat, kphpLon, 2207}};
        server.setRoute(neighbourPath, qmhttp::Route::status404());
        DownloadTimeouts limits;
        limits.connectTimeout = std::chrono::milliseconds(15000);
        limits.lowSpeedBytesPerSecond = 100;
        limits.lowSpeedTime = hungTransferLimit;
        limits.responseTimeout = hungTransferLimit;
        setDownloadTimeouts(limits);
    }
    void TearDown() override
    {
        closeLog();
        finishAirportFileFetch();
        server.stop();
        setDownloadTimeouts(DownloadTimeouts{});
        forgetUnansweredSites();
        DOWNLOAD_SITE.setValue(DOWNLOAD_SITE.defaultValue());
        forgetAirports();
        cwd.reset();
    }

    // The harness puts the settings back to their defaults: the site is set after it.
    void useSite() { DOWNLOAD_SITE.setValue(server.baseUrl()); }

    std::size_t fetches(const std::string& path = stockPath) const
    {
        const auto all = server.requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const qmhttp::Request& r) { return r.path == path; }));
    }

    // How often the log says text.
    static std::size_t logged(const std::string& text)
    {
        const std::string log = qtest::readFile("Log.txt");
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    // The transfer runs on real time: a wait for its end, bounded only against a hang.
    static bool transferEnds()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (airportFileTransferRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !airportFileTransferRunning();
    }

    qmhttp::Server server;
    std::optional<qtest::ScopedCwd> cwd;
};

TEST_F(AirportFetch, LiveTrafficFliesWhileTheFileHangsAndAStopEndsTheTransfer)
{
    const struct {
        const char* site;
        qmhttp::Route route;
    } cases[] = {
        {"stalls half-way", qmhttp::Route::stall(kphpFile.substr(0, kphpFile.size() / 2))},
        {"drips a byte every 2 s", qmhttp::Route::drip(kphpFile, 1, 2000)},
        {"stays silent", qmhttp::Route::silent()},
    };
    gf_startLog(); // each transfer's end says why it ended
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        server.clearRequests();
        server.setRoute(stockPath, c.route);
        TrafficHarness h;
        useSite();
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
        TrafficHarness::addLivery("DLH", "A320", "Airbus A320 Lufthansa");
        h.setUser(kphpLat, kphpLon, true);
        updateParkAirport(true); // as the main loop starts
        // The neighbour's file is asked for too, in either order: only the counted one is waited for.
        ASSERT_TRUE(server.waitForRequests(stockPath, 1, std::chrono::seconds(60)));
        // A flight passing overhead, reported every 5 s, while the file hangs.
        for (int k = 0; k < 8; ++k) {
            h.feed(TrafficHarness::report(20001, "DLH4", "A320", kphpLat + 0.01 * k, kphpLon, 5000, 250, 0,
                                          1000.0 + 5 * k));
            h.dataCycles(5);
        }
        h.dataCycles(10); // 50 s of loop: the park airport's update ran at cycles 16, 32 and 48
        EXPECT_TRUE(airportFileTransferRunning()) << "the loop waited for the transfer";
        EXPECT_EQ(parkAirportIcao, "");
        EXPECT_EQ(fetches(), 1u);
        ASSERT_EQ(h.creations.size(), 1u);
        EXPECT_EQ(h.creations[0].request.callsign, "DLH4");

        // Ended by the stop, not by a limit.
        const std::string stopped =
            "transfer of " + server.baseUrl() + stockPath.substr(1) + " failed: stopped, the program is asked to stop";
        const std::size_t stopsBefore = logged(stopped);
        stopRequested = true;
        const auto asked = std::chrono::steady_clock::now();
        finishAirportFileFetch();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, hungTransferLimit / 2);
        EXPECT_EQ(logged(stopped), stopsBefore + 1);
        stopRequested = false;
        // Every connection of this case served to its end (the stalled answer holds its own until
        // the stop) before the next case counts requests.
        server.stop();
        ASSERT_TRUE(server.start());
    }
}

// A file the site does not have is asked for again only after the retry wait; the one fetch of
// the next try serves both the choice and the read, which go on as soon as it has arrived.
TEST_F(AirportFetch, FailedFileWaitsForTheRetryAndEachChoiceFetchesOnce)
{
    server.setRoute(stockPath, qmhttp::Route::status404());
    TrafficHarness h;
    useSite();
    h.setUser(kphpLat, kphpLon, true);
    // The updates at 16 (the fetch), 32, 48, 64 and 80, and one 2 s short of the retry wait,
    // each after the transfer before it has ended.
    for (int k = 0; k < 6; ++k) {
        if (k == 5) h.clock().sleepFor(airportFileRetryWait - std::chrono::seconds(2));
        h.dataCycles(16, 1);
        ASSERT_TRUE(transferEnds());
    }
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(parkAirportIcao, "");

    h.clock().sleepFor(std::chrono::seconds(2));
    server.setRoute(stockPath, qmhttp::Route::ok(kphpFile));
    h.dataCycles(16, 1); // 112: asked for again
    ASSERT_TRUE(transferEnds());
    ASSERT_EQ(fetches(), 2u);
    h.dataCycles(1, 1); // chosen at its arrival, not 16 cycles later
    EXPECT_EQ(parkAirportIcao, "KPHP");
    ASSERT_TRUE(parkAirportReload);
    h.dataCycles(15, 1); // read at 128 from the file fetched for the choice
    EXPECT_TRUE(parkFileLoaded);
    EXPECT_EQ(stands.size(), 2u);
    EXPECT_EQ(fetches(), 2u);
}

// The neighbour's stand where the user stands outweighs the closer airport; both files come in
// the background, each once for the choice and the read.
TEST_F(AirportFetch, TheNeighboursStandDecidesOnceBothFilesHaveArrived)
{
    server.setRoute(stockPath, qmhttp::Route::ok(kphpFile));
    server.setRoute(neighbourPath, qmhttp::Route::ok(knbrFile));
    TrafficHarness h;
    useSite();
    h.setUser(44.063, kphpLon, true); // 0.9 nm from KPHP, 1.5 nm from KNBR, at KNBR's stand
    h.dataCycles(16, 1);
    ASSERT_TRUE(transferEnds());
    h.dataCycles(1, 1);
    EXPECT_EQ(parkAirportIcao, "KNBR");
    h.dataCycles(16, 1);
    EXPECT_TRUE(parkFileLoaded);
    EXPECT_EQ(stands.size(), 1u);
    EXPECT_EQ(fetches(neighbourPath), 1u);
    EXPECT_EQ(fetches(stockPath), 1u);
}

// A file that arrives but is refused waits for the retry like one that did not arrive: neither the
// choice on the ground nor the one in flight fetches it (or takes the airport) again at every
// update, and the read says what the file is.
TEST_F(AirportFetch, ARefusedFileWaitsForTheRetryOnTheGroundAndInFlight)
{
    for (const bool onGround : {true, false}) {
        for (const RefusedFile& f : refusedFiles) {
            SCOPED_TRACE(std::string(f.what) + (onGround ? " on the ground" : " in flight"));
            server.clearRequests();
            server.setRoute(stockPath, qmhttp::Route::ok(f.body));
            TrafficHarness h;
            useSite();
            gf_startLog();
            if (onGround) {
                h.setUser(kphpLat, kphpLon, true);
            } else {
                // 6 nm out, 2,000 ft above the ground: the listed airport is in sight.
                h.setUser(kphpLat - 0.1, kphpLon, false, 4200, 0, 2000);
                parkAirportList.push_back(ParkAirportEntry{"KPHP", "", LatLon{kphpLat, kphpLon}, 0.0});
            }
            // The first fetch, its arrival and the read: on the ground the choice fetches, in
            // flight the read after it.
            for (int k = 0; k < 2; ++k) {
                h.dataCycles(16, 1);
                ASSERT_TRUE(transferEnds());
            }
            h.dataCycles(1, 1);
            ASSERT_EQ(fetches(), 1u);
            EXPECT_NE(logged(f.told), 0u);
            EXPECT_EQ(parkAirportIcao, "");
            EXPECT_FALSE(parkFileLoaded);
            // The updates up to a minute short of the retry wait.
            for (int k = 0; k < 5; ++k) {
                if (k == 4) h.clock().sleepFor(airportFileRetryWait - std::chrono::seconds(60));
                h.dataCycles(16, 1);
                ASSERT_TRUE(transferEnds());
            }
            EXPECT_EQ(fetches(), 1u);
            EXPECT_EQ(logged("The park airport is KPHP"), 1u);
            EXPECT_EQ(parkAirportIcao, "");

            h.clock().sleepFor(std::chrono::seconds(60));
            server.setRoute(stockPath, qmhttp::Route::ok(kphpFile));
            for (int k = 0; k < 2 && !parkFileLoaded; ++k) {
                h.dataCycles(16, 1);
                ASSERT_TRUE(transferEnds());
                h.dataCycles(1, 1);
            }
            EXPECT_EQ(fetches(), 2u);
            EXPECT_EQ(parkAirportIcao, "KPHP");
            EXPECT_TRUE(parkFileLoaded);
            closeLog();
        }
    }
}

// Between two airports on the ground a neighbour wins only with a file the read takes: one still
// on its way is waited for, one that is damaged or no airport file never wins, though the user
// stands on its stand.
TEST_F(AirportFetch, ANeighbourWinsOnlyWithAFileTheReadTakes)
{
    // The closer airport's file is at hand, so that only the neighbour's is on its way.
    qtest::writeFile(myThirdpartyFolder / "KPHP.xml", kphpFile);
    for (const RefusedFile& f : refusedFiles) {
        SCOPED_TRACE(f.what);
        // The neighbour's damaged file with its stand where the user stands.
        std::string body = f.body;
        for (std::size_t at; (at = body.find("44.048000")) != std::string::npos;) body.replace(at, 9, "44.063000");
        server.setRoute(neighbourPath, qmhttp::Route::ok(body));
        TrafficHarness h;
        useSite();
        h.setUser(44.063, kphpLon, true);
        h.dataCycles(16, 1);
        ASSERT_TRUE(transferEnds());
        h.dataCycles(17, 1); // chosen at the arrival, read at the next update
        EXPECT_EQ(parkAirportIcao, "KPHP");
        EXPECT_TRUE(parkFileLoaded);
        finishAirportFileFetch();
    }

    // Still on its way: the choice waits for it, then takes the closer airport once it failed.
    // Only the stop ends its transfer.
    setDownloadTimeouts(DownloadTimeouts{std::chrono::milliseconds(15000), 100, std::chrono::minutes(10)});
    server.setRoute(neighbourPath, qmhttp::Route::stall(knbrFile.substr(0, knbrFile.size() - 20)));
    TrafficHarness h;
    useSite();
    h.setUser(44.063, kphpLon, true);
    h.dataCycles(48, 1); // the updates at 16, 32 and 48
    EXPECT_TRUE(airportFileTransferRunning());
    EXPECT_EQ(parkAirportIcao, "");
    stopRequested = true; // ends the hung transfer
    ASSERT_TRUE(transferEnds());
    stopRequested = false;
    h.dataCycles(1, 1);
    EXPECT_EQ(parkAirportIcao, "KPHP");
}

// A file fetched for a redirect that has changed since is not used, and a failure of the old
// file does not hold up the new one.
TEST_F(AirportFetch, AFileFetchedForAnOldRedirectIsNotUsed)
{
    const auto thirdParty = [](const std::string& publisher) {
        return "/MSFS/archive/thirdparty/" + publisher + "/KPHP.xml";
    };
    const auto redirectTo = [](const std::string& publisher) {
        std::filesystem::create_directories(myThirdpartyFolder);
        qtest::writeFile(myThirdpartyFolder / "KPHP.txt", "archive/thirdparty/" + publisher + "/KPHP.xml\n");
    };
    const auto oneStand = [](const std::string& name) {
        std::string file = kphpFile;
        file.erase(file.find("<parkpos id=\"P2\""), file.find("</parkpositions>") - file.find("<parkpos id=\"P2\""));
        file.replace(file.find("\"P1\""), 4, "\"" + name + "\"");
        return file;
    };
    server.setRoute(thirdParty("Old"), qmhttp::Route::status404());
    server.setRoute(thirdParty("Mid"), qmhttp::Route::ok(oneStand("M1")));
    server.setRoute(thirdParty("New"), qmhttp::Route::ok(oneStand("N1")));
    TrafficHarness h;
    useSite();
    MSFS_2020.setValue(true);
    h.setUser(kphpLat, kphpLon, true);
    redirectTo("Old");
    h.dataCycles(16, 1);
    ASSERT_TRUE(transferEnds());
    h.dataCycles(1, 1);
    EXPECT_EQ(parkAirportIcao, "");
    // The user mends the redirect: the next update fetches the file it names now.
    redirectTo("Mid");
    h.dataCycles(15, 1);
    ASSERT_TRUE(transferEnds());
    EXPECT_EQ(fetches(thirdParty("Mid")), 1u);
    h.dataCycles(1, 1); // chosen at the arrival
    ASSERT_EQ(parkAirportIcao, "KPHP");
    // And changes it again before the read: the file of the old one is not read.
    redirectTo("New");
    h.dataCycles(15, 1);
    ASSERT_TRUE(transferEnds());
    h.dataCycles(1, 1);
    EXPECT_TRUE(parkFileLoaded);
    ASSERT_EQ(stands.size(), 1u);
    EXPECT_EQ(stands.front().name, "N1");
    EXPECT_EQ(fetches(thirdParty("Old")), 1u);
    EXPECT_EQ(fetches(thirdParty("Mid")), 1u);
    EXPECT_EQ(fetches(thirdParty("New")), 1u);
    MSFS_2020.setValue(MSFS_2020.defaultValue());
}
