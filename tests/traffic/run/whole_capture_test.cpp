// Whole real captures of RealTraffic flown by the traffic manager, every flight at once, as a user
// sees them over a quarter of an hour (an hour at Dubai) at a busy airport: the reports go through
// the traffic reader's parser, every type of the data base has a generic livery, and the
// simulator's ground lies at the airport of the airports data base nearest each aircraft (sea
// level away from them), as the stand-in simulator has it. What the simulator saw is written as a journal beside the
// reports, in the run summary's formats (tools/run/run_summary.py).
#include "airports/airports_db.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/lateral_range.h"
#include "foundation/parameters/parameter_table.h"
#include "links/feed_fields.h"
#include "links/udp_receiver.h"
#include "rtpeer.h" // lays the captures' older lines into the current format
#include "support/test_support.h"
#include "traffic/run/link_handlers.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

const std::string wholeCaptures = QM_SOURCE_DIR "/../shared/realdata/realtraffic/whole/";

std::string fieldAt(const std::string& datagram, std::size_t field)
{
    std::size_t start = 0;
    for (std::size_t k = 0; k < field; ++k) start = datagram.find(',', start) + 1;
    return datagram.substr(start, datagram.find(',', start) - start);
}

// Every type of the project's type list, with its category and half span, and a generic livery.
void installTypeList()
{
    static const std::map<std::string, std::uint32_t> categories{
        {"Light", categoryLight}, {"Buzjets", categoryBuzjets},   {"Large", categoryLarge},
        {"Heavy", categoryHeavy}, {"HighPerf", categoryHighPerf}, {"Rotorcraft", categoryRotorcraft}};
    std::istringstream lines(qtest::readFile(QM_SOURCE_DIR "/tools/dbase/types.csv"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
        if (f.size() < 3 || !categories.contains(f[1])) continue;
        TrafficHarness::addType(f[0], categories.at(f[1]), std::stod(f[2]) / 2.0 / 1852.0);
        TrafficHarness::addLivery("", f[0], "Generic " + f[0]);
    }
}

// Why a flight is created again, for a reason the program cannot see past, and how many times
// it is created at most.
struct Again {
    Again(std::string reason, int most = 2) : why(std::move(reason)), times(most) {}
    std::string why;
    int times;
};

struct Scene {
    std::string capture;
    std::string park; // the airport the user stands at
    double seconds;   // of the capture played
    // The flights created more than once.
    std::map<std::string, Again> again = {};
};

// QM_WHOLE_CAPTURE_SCENES="capture:ICAO:seconds;..." flies the captures with the user at other
// airports: each park airport sees another part of the traffic (another field's circuit, another
// approach), as a user elsewhere would. One scene a run keeps the log's refusals whole (the log
// says only so many per run).
std::vector<Scene> scenesFromEnvironment()
{
    std::vector<Scene> scenes;
    const char* text = std::getenv("QM_WHOLE_CAPTURE_SCENES");
    if (text == nullptr) return scenes;
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ';');) {
        const std::size_t first = item.find(':'), last = item.rfind(':');
        if (first == std::string::npos || last == first)
            throw std::runtime_error("scene not capture:ICAO:seconds: " + item);
        scenes.push_back(
            Scene{item.substr(0, first), item.substr(first + 1, last - first - 1), std::stod(item.substr(last + 1))});
    }
    return scenes;
}

// Plays the capture with the user standing at the park airport, the range 40 nm unless the
// environment says otherwise, and writes the simulator's journal (created, pose ten times a
// second, removed) and the reports as the feed peer logs them into folder.
std::map<std::string, int> fly(const Scene& scene, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    TrafficHarness h;
    // The whole data base, for this play only: the other tests install airports of their own.
    struct ForgetAirports {
        ~ForgetAirports() { forgetAirports(); }
    } forget;
    {
        qtest::ScopedCwd stage(QM_STAGE_DIR);
        if (!readAirports()) throw std::runtime_error("no airports data base staged");
    }
    registerLinkHandlers();
    // QM_WHOLE_CAPTURE_RANGE_NM widens it: at 100 nm the captures bring in cruising traffic that
    // crosses the range's edge.
    const char* range = std::getenv("QM_WHOLE_CAPTURE_RANGE_NM");
    setRangeNm(range ? std::stoi(range) : 40);
    // The program's log beside the journal: its detail lines say why a flight was refused or
    // removed.
    qtest::ScopedCwd cwd(folder);
    gf_startLog();
    LOG.setValue(true);
    installTypeList();
    const std::optional<Airport> park = findAirport(scene.park);
    if (!park) throw std::runtime_error("no airport " + scene.park);
    TrafficHarness::setParkAirport(park->code, park->latitude, park->longitude, park->altitude, {});
    parkAirportIata = park->iata;
    h.setUser(park->latitude, park->longitude, true, park->altitude);
    const auto groundAt = [](double lat, double lon) {
        const std::optional<Airport> under = nearestAirportWithin(lat, lon, 3.0);
        return under ? under->altitude : 0.0;
    };
    h.groundAt = groundAt;
    // The user's place, as the run summary reads a run's scenario (--scenario): the centre of the
    // range.
    std::ofstream(folder / "scenario.json")
        << fmt::format(R"({{"user": {{"latitude": {:.6f}, "longitude": {:.6f}}}}})", park->latitude, park->longitude)
        << '\n';
    TrafficReader reader;
    reader.userLat = park->latitude;
    reader.userLon = park->longitude;
    reader.parkAirportSet = true;
    reader.parkLat = park->latitude;
    reader.parkLon = park->longitude;
    reader.parkAltitudeKnown = true;
    reader.parkAltitude = park->altitude;

    // The captures' weather datagrams set the QNH as they do in a run: with 1014 hPa or more the
    // final descents run at the reported rate, below it straight to the field.
    std::vector<rtpeer::RecordedDatagram> traffic =
        rtpeer::convertCapture(qtest::readFile(wholeCaptures + scene.capture), 0);
    const auto firstReport =
        std::find_if(traffic.begin(), traffic.end(), [](const rtpeer::RecordedDatagram& d) { return !d.qnh; });
    if (firstReport == traffic.end()) throw std::runtime_error("no traffic in " + scene.capture);
    QnhReader weather;
    struct StandardPressureAgain {
        ~StandardPressureAgain() { currentQnh = 1013; }
    } standard;
    // The journal's clock: the feed's time stamps, 30 s on (the delay the feed plays behind).
    const double clock0 = std::stod(fieldAt(firstReport->text, TrafficField::timestamp)) - firstReport->at;
    std::ofstream peer(folder / "rtpeer.log"), journal(folder / "sim-journal.jsonl");
    std::size_t next = 0, created = 0, removed = 0;
    const int passes = static_cast<int>(scene.seconds * 100);
    std::string buffer;
    for (int pass = 0; pass <= passes; ++pass) {
        for (; next < traffic.size() && traffic[next].at * 100 <= pass; ++next) {
            buffer = traffic[next].text;
            if (traffic[next].qnh) {
                weather.data = buffer;
                weather.onPacket();
                continue;
            }
            peer << "sent traffic " << traffic[next].text << '\n';
            reader.data = buffer;
            reader.onPacket();
        }
        h.pass();
        const double t = clock0 + pass / 100.0;
        for (; created < h.creations.size(); ++created) {
            const qtest::Creation& c = h.creations[created];
            journal << fmt::format(
                           R"({{"kind":"created","object":{},"tail":"{}","lat":{:.6f},"lon":{:.6f},"t":{:.2f}}})",
                           c.objectId, c.request.callsign, c.request.position.latitude, c.request.position.longitude, t)
                    << '\n';
        }
        // On the ground as the harness's simulator has it (within a foot of its ground), as the
        // stand-in's journal says it.
        if (pass % 10 == 0)
            for (const PositionUpdate& p : h.poses.back())
                journal
                    << fmt::format(
                           R"({{"kind":"pose","object":{},"lat":{:.7f},"lon":{:.7f},"alt":{:.1f},"heading":{:.1f},"onGround":{},"t":{:.2f}}})",
                           p.objectId, p.latitude, p.longitude, p.altitude, p.heading * radToDeg,
                           p.altitude - groundAt(p.latitude, p.longitude) <= 1.0, t)
                    << '\n';
        h.poses.clear();
        for (; removed < h.removals.size(); ++removed)
            journal << fmt::format(R"({{"kind":"removed","object":{},"reason":"client","t":{:.2f}}})",
                                   h.removals[removed].objectId, t)
                    << '\n';
    }
    closeLog();
    std::map<std::string, int> times;
    for (const qtest::Creation& c : h.creations) ++times[c.request.callsign];
    return times;
}

} // namespace

// Each flight of the whole captures that is created is created once, not removed and created again
// while the feed goes on reporting it: through the gaps of its ground reports, its take-off and
// landing in a gap, the taxiing aircraft behind it while it waits for a late report, its neighbours
// taxiing in and out beside its gate (AAL2532, with no stands here, waits at its gate as a taxiing
// aircraft does, 33 m from AAL1129's in the feed's rounded positions), a light aircraft circling
// through a 79 s gap in its reports, which its reckoning ran past (N24512), airliners climbing out
// of Detroit whose route the feed brings up to date (SWA1722, RPA5679, with the user at Detroit
// Metro), an airliner at its gate whose route the feed gives as the leg out and the leg back by
// turns (AAL612, with the user at Hawthorne). The few that still are, each for a reason the program cannot see past,
// are named. With QM_WHOLE_CAPTURE_OUT set, the journals are kept there, one folder a park airport,
// with the program's log and the user's place (scenario.json) for the run summary
// (tools/run/run_summary.py flights|tracks|pilot).
TEST(WholeCaptures, EachFlightIsCreatedOnce)
{
    const char* out = std::getenv("QM_WHOLE_CAPTURE_OUT");
    const std::filesystem::path folder = out ? std::filesystem::path(out) : qtest::freshFolder("whole-captures");
    // Silent for longer than any reckoning: removed, and created again when their reports come back.
    const std::string pause = "a pause of its reports";
    const std::string outAndBack = "out of the range and back";
    std::vector<Scene> scenes = scenesFromEnvironment();
    if (scenes.empty()) {
        scenes = {
            // N3090A's reports, with no type, come back after 176 s for its landing at Long Beach;
            // the feed gives ASA1094 two callsigns by turns, and each change creates it anew
            // for its tail number.
            Scene{"aitfc_KLAX_20200617_2152.csv", "KLAX", 660, {{"ASA1094", {"callsign flicker"}}, {"N3090A", pause}}},
            // With the user at Hawthorne the Los Angeles gates are another field's: AAL612's route
            // flickers there between its legs out and back.
            Scene{"aitfc_KLAX_20200617_2152.csv", "KHHR", 660, {{"ASA1094", {"callsign flicker"}}, {"N3090A", pause}}},
            Scene{"aitfc_KPTK_20201128.csv", "KPTK", 600},
            // Two light aircraft south-west of Detroit, silent for 155 and 136 s.
            Scene{"aitfc_KPTK_20201128.csv", "KDTW", 600, {{"N22489", pause}, {"N9608K", pause}}},
            // Dubai, 2019, the whole 67 minutes: arrivals turn onto their approaches on the 40 nm
            // ring and cross it, out of the range and back (reports beyond it never reach the
            // program), some twice; taxiing aircraft fall silent for 4 to 7.5 minutes, and some come
            // back taking off farther from where they held than a take-off from there reaches by
            // the time their report falls due (GFA513 on its roll 1.8 km behind its hold, FDB445,
            // OMA614 and FDB859 climbing 1.9 to 2.4 km on): they go and are created again there;
            // A6-EBG is moved 290 m while its reports say it stands, and later comes back under a
            // new id, as A6-ENP does; FDB39Y lands and leaves again as two flights of the feed.
            Scene{"aitfc_OMDB_20190224_1915Z.csv",
                  "OMDB",
                  4050,
                  {{"UAE94", outAndBack},
                   {"UAE184", outAndBack},
                   {"UAE71K", outAndBack},
                   {"UAE924", outAndBack},
                   {"UAE5RQ", outAndBack},
                   {"UAE36", outAndBack},
                   {"UAE31V", outAndBack},
                   {"UAE90", outAndBack},
                   {"UAE186", outAndBack},
                   {"UAE28", outAndBack},
                   {"UAE23E", outAndBack},
                   {"UAE333", outAndBack},
                   {"FDB254", outAndBack},
                   {"UAE60", outAndBack},
                   {"UAE758", outAndBack},
                   {"UAE136", outAndBack},
                   {"UAE573", {outAndBack, 3}},
                   {"CSN383", {outAndBack, 3}},
                   {"NAX4601", {outAndBack, 3}},
                   {"UAE162", {outAndBack, 3}},
                   {"AXB196", pause},
                   {"FDB1759", pause},
                   {"AIC906", pause},
                   {"AXB814", pause},
                   {"FDB547", pause},
                   {"FDB859", pause},
                   {"FDB445", pause},
                   {"OMA614", pause},
                   {"GFA513", pause},
                   {"A6-EBG", {"moved while its reports stand, then under a new id", 3}},
                   {"A6-ENP", {"two ids of the feed"}},
                   {"FDB39Y", {"its arrival and its departure"}}}}};
    }
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.capture + " at " + scene.park);
        const std::map<std::string, int> created = fly(scene, folder / scene.park);
        EXPECT_GE(created.size(), 50u);
        for (const auto& [tail, times] : created) {
            const auto again = scene.again.find(tail);
            if (again == scene.again.end()) {
                EXPECT_EQ(times, 1) << tail;
            } else {
                EXPECT_LE(times, again->second.times) << tail << ": " << again->second.why;
            }
        }
    }
}
