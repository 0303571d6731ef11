// Real captures of RealTraffic played through the traffic reader's parser into the traffic
// manager: which slow aircraft count as on the ground, how high a report is above the airport
// under it, untyped reports of live flights, landings at other fields, gaps in taxiing reports,
// and a feed clock that goes back.
#include "airports/airports_db.h"
#include "foundation/flight_record.h"
#include "foundation/geometry.h"
#include "foundation/parameters/lateral_range.h"
#include "links/feed_fields.h"
#include "links/udp_receiver.h"
#include "liveries/type_data_base.h"
#include "rtpeer.h" // lays the captures' older lines into the current format
#include "support/test_support.h"
#include "traffic/run/link_handlers.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <optional>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

const std::string captures = QM_SOURCE_DIR "/../shared/realdata/realtraffic/";

// A few airports of the captures' regions (elevations in feet), standing in for the data base.
const Airport klax{"KLAX", "LAX", 33.9425, -118.4081, 125};
const Airport kemt{"KEMT", "EMT", 34.0861, -118.0348, 296};
const Airport klgb{"KLGB", "LGB", 33.8165, -118.1499, 60};
const Airport kpoc{"KPOC", "POC", 34.0916, -117.7820, 1011};
const Airport karb{"KARB", "ARB", 42.2230, -83.7456, 839};
const Airport kptk{"KPTK", "PTK", 42.6655, -83.4201, 980};
const Airport krnp{"KRNP", "", 42.9930, -84.1389, 736};
const Airport mettetal{"1D2", "", 42.3482, -83.4563, 696};
const Airport edkb{"EDKB", "BNJ", 50.7689, 7.1633, 197};
const Airport ksmo{"KSMO", "SMO", 34.0158, -118.4513, 177};

// The capture's traffic datagrams in time order (seconds after its first report).
std::vector<rtpeer::RecordedDatagram> trafficOf(const std::string& capture)
{
    std::vector<rtpeer::RecordedDatagram> all = rtpeer::convertCapture(qtest::readFile(captures + capture), 0);
    std::erase_if(all, [](const rtpeer::RecordedDatagram& d) { return d.qnh; });
    return all;
}

std::string fieldOf(const std::string& datagram, std::size_t field)
{
    std::size_t start = 0;
    for (std::size_t k = 0; k < field; ++k) start = datagram.find(',', start) + 1;
    return datagram.substr(start, datagram.find(',', start) - start);
}

// The traffic reader with the user aircraft at its park airport, whose elevation it knows once
// the airport's park-position file is read.
class CaptureReader {
public:
    CaptureReader(const Airport& park, bool parkFileRead)
    {
        reader_.userLat = park.latitude;
        reader_.userLon = park.longitude;
        reader_.parkAirportSet = true;
        reader_.parkLat = park.latitude;
        reader_.parkLon = park.longitude;
        reader_.parkAltitudeKnown = parkFileRead;
        reader_.parkAltitude = park.altitude;
    }
    // The parser's report, empty when it drops the line.
    std::optional<TrafficReport> parse(const std::string& datagram)
    {
        take(datagram);
        reader_.splitFields();
        try {
            return reader_.parseLine();
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }
    // The whole way of a datagram: parsed and handed up to the traffic manager.
    void receive(const std::string& datagram)
    {
        take(datagram);
        reader_.onPacket();
    }

private:
    void take(const std::string& datagram)
    {
        buffer_ = datagram;
        reader_.data = buffer_;
    }
    TrafficReader reader_;
    std::string buffer_;
};

class FeedCaptures : public ::testing::Test {
protected:
    void SetUp() override
    {
        installAirports({mettetal, edkb, karb, kemt, klax, klgb, kpoc, kptk, krnp}); // sorted by code
        setRangeNm(40);
        // The parser asks the traffic manager for the elevations.
        registerLinkHandlers();
    }
    void TearDown() override { forgetAirports(); }
};

// The types of the data base (each with a generic livery) that a play creates.
struct Fleet {
    const char* type;
    std::uint32_t category;
    double radiusNm;
};
const Fleet helicopters[]{{"AS50", categoryRotorcraft, 0.0029}};
const Fleet airliners[]{{"AS50", categoryRotorcraft, 0.0029}, {"A320", categoryLarge, 0.0092},
                        {"A321", categoryLarge, 0.0092},      {"A20N", categoryLarge, 0.0092},
                        {"A21N", categoryLarge, 0.0092},      {"B738", categoryLarge, 0.0097},
                        {"E75L", categoryLarge, 0.0083}};

struct Played {
    std::vector<std::string> created;          // tails, in order
    std::vector<std::string> removedMeanwhile; // while the capture still reports
};

// Plays the capture into the traffic manager at its own pace (100 passes a second), with the
// time stamps of the reports from jumpAt seconds on moved by jumpSeconds, and 90 s on.
template <std::size_t n>
Played play(const std::string& capture, const Airport& park, const Fleet (&fleet)[n], double jumpAt = 1e9,
            double jumpSeconds = 0)
{
    TrafficHarness h;
    for (const Fleet& f : fleet) {
        TrafficHarness::addType(f.type, f.category, f.radiusNm);
        TrafficHarness::addLivery("", f.type, std::string("Generic ") + f.type);
    }
    TrafficHarness::setParkAirport(park.code, park.latitude, park.longitude, park.altitude, {});
    h.setUser(park.latitude, park.longitude, true);
    CaptureReader reader(park, true);
    const std::vector<rtpeer::RecordedDatagram> traffic = trafficOf(capture);
    const int reported = static_cast<int>(traffic.back().at * 100);
    std::size_t next = 0;
    for (int pass = 0; pass <= reported + 9000; ++pass) {
        for (; next < traffic.size() && traffic[next].at * 100 <= pass; ++next) {
            const rtpeer::RecordedDatagram& d = traffic[next];
            const double stamp = std::stod(fieldOf(d.text, TrafficField::timestamp));
            reader.receive(d.at < jumpAt ? d.text : rtpeer::restampTraffic(d.text, stamp + jumpSeconds));
        }
        h.pass();
    }
    Played out;
    std::map<std::uint32_t, std::string> tails;
    for (const qtest::Creation& c : h.creations) {
        tails[c.objectId] = c.request.callsign;
        out.created.push_back(c.request.callsign);
    }
    for (const qtest::Removal& r : h.removals)
        if (static_cast<int>(r.tick) <= reported) out.removedMeanwhile.push_back(tails[r.objectId]);
    return out;
}

const std::string kptkCapture = "whole/aitfc_KPTK_20201128.csv";
const std::string klaxCapture = "whole/aitfc_KLAX_20200617_2152.csv";

// What one flight of a capture did, played alone (times in seconds after the capture's start).
struct FlightPlayed {
    struct Pose {
        double shows; // the feed time it stands for: the feed plays 30 s behind
        LatLon at;
        double alt;
        double heading; // radians, true
    };
    std::vector<rtpeer::RecordedDatagram> reports;
    std::vector<std::string> liveries;  // of the aircraft created, in order
    std::vector<double> removedShowing; // what each removal showed
    std::vector<Pose> poses;
    const Pose* showing(double feedTime) const
    {
        const auto it =
            std::find_if(poses.begin(), poses.end(), [feedTime](const Pose& p) { return p.shows >= feedTime; });
        return it == poses.end() ? nullptr : &*it;
    }
};

// Plays the reports under one callsign through the reader into the traffic manager, with the user
// standing at the park airport and the ground of the simulator at groundFt, until `after` seconds
// past its last report.
FlightPlayed playFlight(const std::string& capture, const Airport& park, const std::string& callsign,
                        const Fleet& fleet, double groundFt, double after = 60,
                        const std::function<void()>& dataBase = {})
{
    FlightPlayed out;
    for (const rtpeer::RecordedDatagram& d : trafficOf(capture))
        if (fieldOf(d.text, TrafficField::callsign) == callsign) out.reports.push_back(d);
    if (out.reports.empty()) return out;
    TrafficHarness h;
    TrafficHarness::addType(fleet.type, fleet.category, fleet.radiusNm);
    TrafficHarness::addLivery("", fleet.type, std::string("Generic ") + fleet.type);
    if (dataBase) dataBase();
    TrafficHarness::setParkAirport(park.code, park.latitude, park.longitude, park.altitude, {});
    h.setUser(park.latitude, park.longitude, true);
    h.groundElevation = groundFt;
    CaptureReader reader(park, true);
    const double start = out.reports.front().at;
    const int total = static_cast<int>((out.reports.back().at - start + after) * 100);
    std::size_t next = 0;
    for (int pass = 0; pass <= total; ++pass) {
        for (; next < out.reports.size() && (out.reports[next].at - start) * 100 <= pass; ++next)
            reader.receive(out.reports[next].text);
        h.pass();
        for (const PositionUpdate& p : h.poses.back())
            out.poses.push_back(
                {start + (pass - 3000) / 100.0, LatLon{p.latitude, p.longitude}, p.altitude, p.heading});
    }
    for (const qtest::Creation& c : h.creations) out.liveries.push_back(c.request.liveryTitle);
    for (const qtest::Removal& r : h.removals) out.removedShowing.push_back(start + (r.tick - 3000.0) / 100.0);
    return out;
}

} // namespace

TEST_F(FeedCaptures, SlowAircraftAreOnTheGroundOnlyWhenFlaggedOrAtTheAirportsLevel)
{
    struct Case {
        const char* capture;
        const char* callsign;
        const Airport& park;
        bool airborne;
        const char* why;
    };
    const Case cases[]{
        {"aitfc_KLAX_20210125_Test.csv", "N954LA", klax, true, "helicopter orbiting at 800 to 1,400 ft"},
        {"aitfc_KLAX_20210125_Test.csv", "N955LA", klax, true, "helicopter 700 ft above El Monte"},
        {"aitfc_KLAX_20210125_Test.csv", "N661DS", klax, true, "DA40 slowing down in its circuit"},
        {"aitfc_KLAX_20210125_Test.csv", "N306FD", klax, true, "helicopter climbing out slowly"},
        {"aitfc_KPTK_20201128_first300lines.csv", "N4339L", karb, false, "61 ft above Ann Arbor, flagged airborne"},
        {"aitfc_KPTK_20201128_first300lines.csv", "N6860H", karb, false, "114 ft below Ann Arbor, flagged airborne"},
        {"aitfc_edkb_10s.csv", "DEEZU", edkb, false, "taxiing at Hangelar, flagged on the ground"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.callsign) + ": " + c.why);
        // Before the park airport's file is read only the data base knows the elevations.
        CaptureReader reader(c.park, false);
        int slow = 0;
        for (const rtpeer::RecordedDatagram& d : trafficOf(c.capture)) {
            // The slow reports of the aircraft above 0 ft that the traffic manager could use.
            if (fieldOf(d.text, TrafficField::callsign) != c.callsign ||
                std::stod(fieldOf(d.text, TrafficField::groundSpeed)) > 35.0 ||
                std::stod(fieldOf(d.text, TrafficField::altitude)) <= 0.0 ||
                fieldOf(d.text, TrafficField::type).empty())
                continue;
            ++slow;
            const std::optional<TrafficReport> report = reader.parse(d.text);
            ASSERT_TRUE(report) << d.text; // none is dropped as ground traffic far from the park airport
            EXPECT_EQ(report->position.airborne != 0, c.airborne) << d.text;
            EXPECT_EQ(report->position.alt > 0.0, c.airborne) << d.text;
        }
        EXPECT_GT(slow, 0);
    }
}

TEST_F(FeedCaptures, SlowHelicoptersAreCreated)
{
    const Played played = play("aitfc_KLAX_20210125_Test.csv", klax, helicopters);
    const std::multiset<std::string> created(played.created.begin(), played.created.end());
    EXPECT_EQ(created.count("N954LA"), 1u);
    EXPECT_EQ(created.count("N955LA"), 1u);
}

TEST_F(FeedCaptures, StreamsCarryOverWhenTheFeedClockGoesBack)
{
    const Played steady = play("aitfc_KLAX_20210125_Test.csv", klax, airliners);
    // From 150 s into the capture on, the feed's time stamps are an hour earlier.
    const Played jumped = play("aitfc_KLAX_20210125_Test.csv", klax, airliners, 150.0, -3600.0);

    ASSERT_GE(steady.created.size(), 10u);

    // The jump creates nobody again and removes nobody while the capture reports: the same
    // aircraft come and go as without it.
    EXPECT_EQ(std::multiset<std::string>(jumped.created.begin(), jumped.created.end()),
              std::multiset<std::string>(steady.created.begin(), steady.created.end()));
    EXPECT_EQ(std::multiset<std::string>(jumped.removedMeanwhile.begin(), jumped.removedMeanwhile.end()),
              std::multiset<std::string>(steady.removedMeanwhile.begin(), steady.removedMeanwhile.end()));
}

TEST_F(FeedCaptures, UntypedReportsMoveTheirLiveFlightOn)
{
    // Both jets descend in their last reports, which carry no type: the feed leaves it out now and
    // then. They are the flight's reports all the same, and the aircraft descends with them.
    struct Case {
        const char* callsign;
        Fleet fleet;
    };
    const Case cases[]{{"N252RP", {"LJ60", categoryBuzjets, 0.0040}}, {"EJA111", {"GL5T", categoryBuzjets, 0.0078}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        const FlightPlayed played = playFlight(kptkCapture, kptk, c.callsign, c.fleet, kptk.altitude);
        ASSERT_GE(played.reports.size(), 10u);
        const rtpeer::RecordedDatagram& last = played.reports.back();
        ASSERT_EQ(fieldOf(last.text, TrafficField::type), "");
        EXPECT_EQ(played.liveries.size(), 1u);
        for (double shown : played.removedShowing) EXPECT_GT(shown, last.at);
        const FlightPlayed::Pose* pose = played.showing(last.at);
        ASSERT_NE(pose, nullptr);
        EXPECT_NEAR(pose->alt, std::stod(fieldOf(last.text, TrafficField::altitude)), 300.0);
    }

    // A flight that never carries a type is created with the type its registration has in the
    // data base.
    const FlightPlayed untyped =
        playFlight(kptkCapture, kptk, "N5546P", {"P28A", categoryLight, 0.0058}, kptk.altitude, 60, [] {
            registrations["N5546P"] = RegistrationInfo{"PVT", "P28A", "", false};
        });
    ASSERT_GE(untyped.reports.size(), 5u);
    EXPECT_EQ(untyped.liveries, std::vector<std::string>{"Generic P28A"});
}

TEST_F(FeedCaptures, HeightsCountAboveTheAirportNearestTheReport)
{
    // Oakland County lies at 980 ft; these two arrive at fields near 700 ft, miles away. Counted
    // above the park airport, their reports below 980 ft were on the ground far from it and
    // dropped. Counted above the field they fly to, each report is passed on: in the air, or on
    // the ground at that field where it lies within the ground rule's 120 ft of it.
    struct Case {
        const char* callsign;
        const Airport& field;
    };
    int airborneBelowPark = 0;
    for (const Case& c : {Case{"N582DC", krnp}, Case{"N157RP", mettetal}}) {
        SCOPED_TRACE(c.callsign);
        CaptureReader reader(kptk, true);
        int reports = 0;
        for (const rtpeer::RecordedDatagram& d : trafficOf(kptkCapture)) {
            if (fieldOf(d.text, TrafficField::callsign) != c.callsign) continue;
            ++reports;
            const std::optional<TrafficReport> report = reader.parse(d.text);
            ASSERT_TRUE(report) << d.text;
            const double reported = std::stod(fieldOf(d.text, TrafficField::altitude));
            if (report->position.airborne) {
                EXPECT_EQ(report->position.alt, reported) << d.text;
                if (reported < kptk.altitude) ++airborneBelowPark;
            } else {
                EXPECT_LE(reported - c.field.altitude, 120.0) << d.text;
                EXPECT_LE(distanceNm(at(report->position), LatLon{c.field.latitude, c.field.longitude}), 1.0) << d.text;
            }
        }
        EXPECT_GE(reports, 10);
    }
    EXPECT_GE(airborneBelowPark, 1);
}

TEST_F(FeedCaptures, ArrivalsLandWhereTheirReportsSay)
{
    // Light aircraft landing at fields around Los Angeles, miles from the park airport: at El
    // Monte, 170 ft above Los Angeles and 715 ft below Brackett, and at Long Beach, 65 ft below Los
    // Angeles. Ground reports away from the park airport create no aircraft, but a live one follows
    // them onto the runway, and its final descent aims at that runway, not at the park airport.
    struct Case {
        const char* capture;
        const char* callsign;
        Fleet fleet;
        const Airport& field;
        const Airport& park;
    };
    const Case cases[]{{"aitfc_KLAX_20210125_Test.csv", "N661DS", {"DA40", categoryLight, 0.0064}, kemt, klax},
                       {"aitfc_KLAX_20210125_Test.csv", "N661DS", {"DA40", categoryLight, 0.0064}, kemt, kpoc},
                       {klaxCapture.c_str(), "N6137Q", {"C172", categoryLight, 0.0060}, klgb, klax}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.callsign) + " with the user at " + c.park.code);
        const FlightPlayed played = playFlight(c.capture, c.park, c.callsign, c.fleet, c.field.altitude);
        ASSERT_FALSE(played.reports.empty());
        const rtpeer::RecordedDatagram& last = played.reports.back();
        // On the ground at the field, away from the park airport.
        ASSERT_LE(std::stod(fieldOf(last.text, TrafficField::altitude)), c.field.altitude + 20.0);
        ASSERT_GT(distanceNm(LatLon{c.field.latitude, c.field.longitude}, LatLon{c.park.latitude, c.park.longitude}),
                  5.0);
        EXPECT_EQ(played.liveries.size(), 1u);
        for (double shown : played.removedShowing) EXPECT_GT(shown, last.at);
        // A few seconds after it reached the last report it rolls on the runway, not held above it.
        const FlightPlayed::Pose* pose = played.showing(last.at + 10);
        ASSERT_NE(pose, nullptr);
        EXPECT_LE(pose->alt, c.field.altitude + 15.0);
        const LatLon reported{std::stod(fieldOf(last.text, TrafficField::latitude)),
                              std::stod(fieldOf(last.text, TrafficField::longitude))};
        EXPECT_LE(distanceNm(pose->at, reported) * 1852.0, 100.0);
    }
}

TEST_F(FeedCaptures, TaxiingAircraftKeepGoingThroughReportGaps)
{
    // Ground reports at Los Angeles come 30 to 60 s apart now and then, longer than the feed's
    // delay: the aircraft holds where its last report put it, and the next report, some hundred
    // metres on at taxi speed, finds it there. JAL061's reports leave 42 s and 277 m at 16-24 kt;
    // DAL1039 turns onto a taxiway after landing in a gap of 34 s. N672CG, an R66 hover-taxiing
    // to and fro along a line of 380 m at Long Beach, is reported at 5 and 8 kt at the ends of a
    // hop of 351 m in 49 s (at 24 to 40 kt on its other hops).
    struct Case {
        const char* callsign;
        Fleet fleet;
        const Airport& field = klax;
    };
    const Case cases[]{{"JAL061", {"B77W", categoryHeavy, 0.0350}},
                       {"DAL1039", {"B752", categoryLarge, 0.0205}},
                       {"SWA169", {"B737", categoryLarge, 0.0184}},
                       {"N672CG", {"R66", categoryRotorcraft, 0.0027}, klgb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        const FlightPlayed played = playFlight(klaxCapture, c.field, c.callsign, c.fleet, c.field.altitude, 0);
        ASSERT_GE(played.reports.size(), 10u);
        EXPECT_EQ(played.liveries.size(), 1u);
        EXPECT_TRUE(played.removedShowing.empty());
    }
}

namespace {

// Where a flight's reports put it at a feed time, between the two reports around it, and how long
// the gap between those two is (s); empty outside its reports.
struct Reported {
    LatLon at;
    double alt;
    double gap;    // s, between the two reports around the time
    double before; // s, the gap before the first of them (0 for the first report)
    bool airborne; // both of them
};
std::optional<Reported> reportedAt(const std::vector<rtpeer::RecordedDatagram>& reports, double feedTime)
{
    for (std::size_t k = 1; k < reports.size(); ++k) {
        const rtpeer::RecordedDatagram &a = reports[k - 1], &b = reports[k];
        if (feedTime < a.at || feedTime > b.at) continue;
        const double f = b.at > a.at ? (feedTime - a.at) / (b.at - a.at) : 0.0;
        const auto value = [f, &a, &b](std::size_t field) {
            const double va = std::stod(fieldOf(a.text, field)), vb = std::stod(fieldOf(b.text, field));
            return va + f * (vb - va);
        };
        const bool airborne = std::stod(fieldOf(a.text, TrafficField::altitude)) > 0 &&
                              std::stod(fieldOf(b.text, TrafficField::altitude)) > 0;
        return Reported{LatLon{value(TrafficField::latitude), value(TrafficField::longitude)},
                        value(TrafficField::altitude), b.at - a.at, k > 1 ? a.at - reports[k - 2].at : 0.0, airborne};
    }
    return std::nullopt;
}

} // namespace

TEST_F(FeedCaptures, FlightsOfAWholeDayKeepToTheirReportsThroughTheirGaps)
{
    // Real flights of the whole captures whose reports leave gaps at the moments that matter. Each
    // is created once, is not removed while it is reported, and in the air, from 20 s after its
    // creation on, is within 150 m (or its case's limit) of where its reports put it at that moment (interpolated
    // between the two around it), wherever they and the two before them come within the feed's delay of 30 s: a longer
    // gap is reckoned, and the leg after it rejoins the reports.
    //  - VIV511 rolls for take-off at 48 kt, then its reports pause for 45 s until it climbs at 700
    //    ft: held still on the runway, it took off from a standstill and trailed its climb by 6 km.
    //  - EVA620 lands on the reports of its final, rolls out, and its next report comes 50 s after
    //    the roll's last, on a taxiway back: its roll's reckoning ran out and it was removed, and
    //    held beyond the reckoned roll, the report lay "farther than its speeds explain". Created a
    //    few seconds after its first report, it also trailed its approach by 500 m.
    //  - N3307E flies touch-and-goes at Long Beach: its last report on the runway, then 37 s later
    //    one climbing away, whose speed the landing roll cut to its own: it crawled down the runway.
    //    Another time its reports pause for a minute on the runway: it cannot know that it takes
    //    off again, rolls out and takes off late (a middle point of its take-off was due after the
    //    report beyond it, and it lifted off 2 km behind), and its next two legs catch up.
    //  - N582DC lands at Roscommon County, 30 nm from the park airport: it rolled out without a
    //    landing roll, read its fast ground reports as a take-off run, and took off again.
    //  - N24CV flies touch-and-goes at Long Beach whose reports pause for 43-44 s on the runway at
    //    70 kt. The next one, 1.3 km on at 72 kt, was held to the speed the roll's reckoning had
    //    slowed to (30 kt), so it crawled down the runway, then rolled on toward reports climbing
    //    below its take-off speed: 1.2 km behind them (it keeps the lateness its circuit's gaps
    //    leave it, some 300 m).
    struct Case {
        const std::string& capture;
        const char* callsign;
        Fleet fleet;
        const Airport& field; // under the flight's ground reports
        const Airport& park;
        double metres;
    };
    const Case cases[]{{klaxCapture, "VIV511", {"A20N", categoryLarge, 0.0096}, klax, klax, 200},
                       {klaxCapture, "EVA620", {"B77L", categoryHeavy, 0.0350}, klax, klax, 150},
                       {klaxCapture, "N3307E", {"C172", categoryLight, 0.0060}, klgb, klax, 750},
                       {klaxCapture, "N24CV", {"C172", categoryLight, 0.0060}, klgb, klax, 350},
                       {kptkCapture, "N582DC", {"DV20", categoryLight, 0.0059}, krnp, kptk, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        const FlightPlayed played = playFlight(c.capture, c.park, c.callsign, c.fleet, c.field.altitude);
        ASSERT_GE(played.reports.size(), 10u);
        EXPECT_EQ(played.liveries.size(), 1u);
        const double last = played.reports.back().at;
        for (double shown : played.removedShowing) EXPECT_GT(shown, last);
        ASSERT_FALSE(played.poses.empty());
        double worst = 0, worstAt = 0;
        int measured = 0;
        for (const FlightPlayed::Pose& p : played.poses) {
            if (p.shows < played.poses.front().shows + 20 || p.shows > last) continue;
            const std::optional<Reported> r = reportedAt(played.reports, p.shows);
            if (!r || r->gap > 30 || r->before > 30 || !r->airborne) continue;
            ++measured;
            const double metres = distanceNm(p.at, r->at) * 1852.0;
            if (metres > worst) std::tie(worst, worstAt) = std::pair{metres, p.shows - played.reports.front().at};
        }
        EXPECT_GT(measured, 500);
        EXPECT_LE(worst, c.metres) << "at " << worstAt << " s after the first report";
        // Landed for good: it stays on the ground after its last report.
        if (c.field.code == "KRNP") {
            double highest = 0;
            for (const FlightPlayed::Pose& p : played.poses)
                if (p.shows > last + 5) highest = std::max(highest, p.alt);
            EXPECT_LE(highest, c.field.altitude + 50.0);
        }
    }
}

// N3988W flies a touch-and-go at Oakland County whose reports touch the runway below the field
// (900 and 800 ft at 980 ft: the feed's altitude on a day of high pressure): read as on the
// ground, they land it, and the next report climbs away at 1,200 ft. It goes around at that
// report, not one later: by the next one, 1,500 ft on the climb-out, it is in the air beside it
// (going around one report late, it still rolled on the runway then, 750 m behind).
TEST_F(FeedCaptures, ATouchAndGoGoesAroundAtItsFirstReportClimbingAway)
{
    const FlightPlayed played = playFlight(kptkCapture, kptk, "N3988W", {"PA32", categoryLight, 0.0060}, kptk.altitude);
    ASSERT_EQ(played.liveries.size(), 1u);
    const auto altitudeOf = [](const rtpeer::RecordedDatagram& d) {
        return std::stod(fieldOf(d.text, TrafficField::altitude));
    };
    // The touch-and-go: reports below the field after the circuit's higher ones, then the first
    // report above it climbing away, and the report after that one (the feed sends some twice).
    std::optional<double> due;
    bool circuit = false, touched = false;
    std::optional<double> climbing;
    for (const rtpeer::RecordedDatagram& d : played.reports) {
        const double alt = altitudeOf(d);
        if (alt > kptk.altitude && !touched) {
            circuit = true;
        } else if (alt < kptk.altitude && circuit) {
            touched = true;
        } else if (alt > kptk.altitude && touched && !climbing) {
            climbing = d.at;
        } else if (climbing && d.at > *climbing) {
            due = d.at;
            break;
        }
    }
    ASSERT_TRUE(due);
    const FlightPlayed::Pose* pose = played.showing(*due);
    const std::optional<Reported> reported = reportedAt(played.reports, *due);
    ASSERT_TRUE(pose && reported);
    EXPECT_GT(pose->alt, kptk.altitude + 300.0);
    EXPECT_LT(distanceNm(pose->at, reported->at) * 1852.0, 300.0);
}

// Take-offs fly their first reports in the air, at their places and altitudes.
//  - N2092L turns onto the runway at Santa Monica and starts its roll at 33 kt; its next report,
//    23 s later, climbs at 250 ft. The turn and the take-off fall between the same two reports:
//    made one ground curve through the runway's start, the roll ended at the airborne report on
//    the ground, and the aircraft lifted off there and trailed its climb-out by 400 m and 200 ft.
//  - DEEZU takes off at Hangelar from a feed without vertical speeds, which reads as a slow
//    climb: at the category's fastest climb it passed its first report in the air 280 ft above it.
TEST_F(FeedCaptures, TakeOffsFlyTheirFirstReportsInTheAir)
{
    struct Case {
        const std::string capture;
        const char* callsign;
        Fleet fleet;
        const Airport& field;
        const Airport& park;
    };
    const Case cases[]{{klaxCapture, "N2092L", {"P28A", categoryLight, 0.0058}, ksmo, klax},
                       {"aitfc_edkb_10s.csv", "DEEZU", {"C172", categoryLight, 0.0060}, edkb, edkb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callsign);
        const FlightPlayed played = playFlight(c.capture, c.park, c.callsign, c.fleet, c.field.altitude);
        ASSERT_EQ(played.liveries.size(), 1u);
        int airborneReports = 0;
        for (const rtpeer::RecordedDatagram& d : played.reports) {
            const double alt = std::stod(fieldOf(d.text, TrafficField::altitude));
            if (alt <= c.field.altitude + 50.0) continue;
            SCOPED_TRACE(d.text);
            const FlightPlayed::Pose* pose = played.showing(d.at);
            ASSERT_TRUE(pose);
            const LatLon reported{std::stod(fieldOf(d.text, TrafficField::latitude)),
                                  std::stod(fieldOf(d.text, TrafficField::longitude))};
            EXPECT_LT(distanceNm(pose->at, reported) * 1852.0, 150.0);
            EXPECT_NEAR(pose->alt, alt, 100.0);
            if (++airborneReports == 3) break;
        }
        EXPECT_EQ(airborneReports, 3);
    }
}

// N3988W flies circuits at Oakland County with reports 12 to 27 s apart, and twice the feed sends
// an older position under a new time (880 m and 1,360 m back on its downwind, its track still
// east). Flown to, they reversed it between two reports and back, sideways or backwards for a
// fifth of its flight. Its heading follows its motion in nine airborne poses of ten.
TEST_F(FeedCaptures, ACircuitWithStalePositionsFliesForwards)
{
    const FlightPlayed played = playFlight(kptkCapture, kptk, "N3988W", {"PA32", categoryLight, 0.0060}, kptk.altitude);
    ASSERT_EQ(played.liveries.size(), 1u);
    int airborne = 0, off = 0;
    for (std::size_t k = 100; k < played.poses.size(); k += 100) {
        const FlightPlayed::Pose &from = played.poses[k - 100], &to = played.poses[k];
        if (to.alt < kptk.altitude + 300.0 || distanceNm(from.at, to.at) < metresToNm(20.0)) continue;
        ++airborne;
        if (std::fabs(wrapSigned(initialBearing(from.at, to.at) - to.heading)) > 60.0 * degToRad) ++off;
    }
    EXPECT_GT(airborne, 150);
    EXPECT_LT(off * 10, airborne) << off << " of " << airborne << " airborne poses more than 60 degrees off";
}
