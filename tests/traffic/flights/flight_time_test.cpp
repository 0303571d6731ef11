// A flight's own time across the feed's range of stamps: datagrams in through the traffic reader,
// the traffic manager's passes, and what a pilot beside the aircraft sees of its poses. One stamp
// ahead of its flight by seconds to minutes, early in a flight or minutes into it, once or twice in
// a row, with the flights' agreed clock where the flight is, an hour ahead of it, or the flight's
// source 400 s late; a source that catches up, a feed clock that goes back, and one flight heard
// from a live source and a relay 400 s late. The aircraft is created once, never removed while
// reported, kept within a bound of its reports, and never turned round.
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/lateral_range.h"
#include "foundation/parameters/parameter_table.h"
#include "links/udp_receiver.h"
#include "rtpeer.h" // writes the scripted lines in the feed's format
#include "traffic/run/link_handlers.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"
#include "support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

constexpr double monday = 1717416000.0; // Mon 2024-06-03 12:00 UTC, the harness's PC clock
constexpr double userLat = 50.0, userLon = 8.0;
constexpr double cruiseKt = 250.0;
constexpr double every = 4.0;             // s between a flight's reports
constexpr std::uint32_t flightId = 20001; // the flight whose stamps stray
constexpr double feedDelaySeconds = 30.0; // the feed plays this far behind its reports

// Where an airliner flying east at 250 kt, 5,000 ft, is at second t of the play.
LatLon flownEastAt(double lat, double t)
{
    return destinationPoint(LatLon{lat, userLon - 0.3}, 90 * degToRad, cruiseKt * t / 3600 * feetPerNm);
}

// The flight whose stamps stray circles at 250 kt, 5,000 ft, turning right at 1.5 degrees a second
// (a radius of 4.9 km): a report lost for its stamp shows as a leg that cuts the turn short.
constexpr double turnRadPerSecond = 1.5 * degToRad;
constexpr double turnRadiusFeet = ktToMetresPerSecond(cruiseKt) / turnRadPerSecond / 0.3048;
double bearingFromCentreAt(double t) { return -90 * degToRad + turnRadPerSecond * t; }
LatLon circlingAt(double t)
{
    return destinationPoint(LatLon{userLat, userLon}, bearingFromCentreAt(t), turnRadiusFeet);
}
double circlingTrackAt(double t) { return bearingFromCentreAt(t) + 90 * degToRad; }

// One line of the flight: its stamp against the play's time, and the second of the play whose
// position it gives (a relay's is older).
struct Line {
    double stampOffset;
    double positionAt;
};
// The flight's lines sent at second t of the play.
using Script = std::function<std::vector<Line>(double t)>;

struct Pose {
    double shows; // the second of the play it stands for
    LatLon at;
    double alt; // ft
};

// The feed as a script: each second the lines due go through the traffic reader, then the traffic
// manager makes its hundred passes and the PC's clock moves a second. The log is kept.
class StampedFeed {
    qtest::ScopedCwd cwd_; // first: the log is written in its folder

public:
    StampedFeed() : cwd_(qtest::freshFolder("flight-time"))
    {
        gf_startLog();
        gf_forgetRefusalsSaid();
        LOG.setValue(true);
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
        TrafficHarness::addLivery("", "A320", "Generic A320");
        registerLinkHandlers();
        setRangeNm(80);
        h.setUser(userLat, userLon, true);
        reader.userLat = userLat;
        reader.userLon = userLon;
    }

    ~StampedFeed()
    {
        closeLog();
        LOG.setValue(false);
    }
    StampedFeed(const StampedFeed&) = delete;
    StampedFeed& operator=(const StampedFeed&) = delete;

    // Plays up to second `until`: the flight's lines, and `others` flights every 4 s stamped at the
    // play's time and `othersOffset`. From second `backAt` on every stamp lies `back` s earlier.
    void play(const Script& flight, double until, int others, double othersOffset, double backAt = 1e9, double back = 0)
    {
        for (; t < until; t += 1) {
            const double shift = monday + t + (t >= backAt ? -back : 0.0);
            if (std::fmod(t, every) == 0.0)
                for (int k = 1; k <= others; ++k)
                    send(flightId + static_cast<std::uint32_t>(k), flownEastAt(userLat + 0.02 * k, t), 90 * degToRad,
                         shift + othersOffset);
            for (const Line& line : flight(t)) {
                send(flightId, circlingAt(line.positionAt), circlingTrackAt(line.positionAt), shift + line.stampOffset);
                lastSent = t;
            }
            for (int pass = 0; pass < 100; ++pass) {
                h.pass();
                notePoses(t + pass / 100.0);
            }
            h.clock().sleepFor(std::chrono::seconds(1));
        }
    }

    int creations() const
    {
        return static_cast<int>(std::count_if(h.creations.begin(), h.creations.end(),
                                              [](const qtest::Creation& c) { return c.request.recordId == flightId; }));
    }
    // The tick of the flight's first removal; none when it was never removed.
    std::optional<std::uint32_t> removedAt() const
    {
        for (const qtest::Removal& r : h.removals)
            for (const qtest::Creation& c : h.creations)
                if (c.objectId == r.objectId && c.request.recordId == flightId) return r.tick;
        return std::nullopt;
    }
    // How many lines of the log say that a report of the flight was refused or that the feed's
    // clock went back.
    std::size_t linesOnLostReports()
    {
        closeLog();
        LOG.setValue(false);
        const std::string log = qtest::readFile("Log.txt");
        std::size_t lines = 0;
        for (const char* said : {"flight 20001 (DLH1) refused", "feed clock went back"})
            for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++lines;
        return lines;
    }
    const LiveAircraft* aircraft() const
    {
        const auto a = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [](const LiveAircraft& l) { return l.flightId == flightId; });
        return a == liveAircraft.end() ? nullptr : &*a;
    }

    TrafficHarness h;
    TrafficReader reader;
    double t = 0;
    double lastSent = 0;
    double lastStamp = 0;
    std::vector<Pose> poses; // of the flight, one a pass

private:
    void send(std::uint32_t id, LatLon p, double track, double stamp)
    {
        const std::optional<std::string> line = rtpeer::convertAitfcLine(
            fmt::format("AITFC,{},{:.5f},{:.5f},5000,0,1,{:.0f},{:.0f},DLH{},A320,D-A{},FRA,MUC,{:.0f}", id, p.lat,
                        p.lon, wrapPositive(track) * radToDeg, cruiseKt, id % 10000, id % 10000, stamp));
        ASSERT_TRUE(line);
        datagram_ = *line;
        reader.data = datagram_;
        reader.onPacket();
        if (id == flightId) lastStamp = std::round(stamp);
    }
    void notePoses(double now)
    {
        for (const PositionUpdate& u : h.poses.back())
            for (const qtest::Creation& c : h.creations)
                if (c.objectId == u.objectId && c.request.recordId == flightId)
                    poses.push_back({now - feedDelaySeconds, LatLon{u.latitude, u.longitude}, u.altitude});
    }
    std::string datagram_; // the reader's data is a view of it
};

// What a pilot beside the flight sees while it is reported: one aircraft, never taken away, within
// `boundMetres` of where its live reports put it from its second report on (created at its first,
// it joins its turn on the first leg), flying on along the turn at a speed an A320 flies.
void expectFlownWithItsReports(const StampedFeed& feed, double secondReportAt = every, double boundMetres = 300.0)
{
    EXPECT_EQ(feed.creations(), 1);
    const std::optional<std::uint32_t> removed = feed.removedAt();
    if (removed) {
        EXPECT_GT(*removed / 100.0, feed.lastSent + feedDelaySeconds);
    }
    ASSERT_FALSE(feed.poses.empty());
    double farthest = 0, farthestAt = 0;
    double fastest = 0, slowest = 1e9;
    double mostBack = 0; // m flown back against the track over a second
    double mostOffHeight = 0;
    for (std::size_t k = 0; k < feed.poses.size(); ++k) {
        const Pose& p = feed.poses[k];
        if (p.shows > feed.lastSent) break;
        mostOffHeight = std::max(mostOffHeight, std::fabs(p.alt - 5000));
        const double off = p.shows < secondReportAt ? 0.0 : nmToMetres(distanceNm(p.at, circlingAt(p.shows)));
        if (off > farthest) {
            farthest = off;
            farthestAt = p.shows;
        }
        if (k < 100) continue;
        const Pose& before = feed.poses[k - 100];
        const double kt = distanceNm(before.at, p.at) * 3600 / (p.shows - before.shows);
        fastest = std::max(fastest, kt);
        slowest = std::min(slowest, kt);
        if (std::cos(initialBearing(before.at, p.at) - circlingTrackAt(p.shows - 0.5)) < 0)
            mostBack = std::max(mostBack, nmToMetres(distanceNm(before.at, p.at)));
    }
    EXPECT_LE(farthest, boundMetres) << "at second " << farthestAt;
    EXPECT_LE(fastest, 1.5 * cruiseKt);
    EXPECT_GE(slowest, 120.0);
    EXPECT_EQ(mostBack, 0.0);
    EXPECT_LE(mostOffHeight, 300.0);
}

// The flight's reports every 4 s from second 0 on, its stamps `offset` off the play's time; the
// reports at `strays` stamped `ahead` s more.
Script straying(double offset, std::vector<double> strays, double ahead)
{
    return [=](double t) {
        if (std::fmod(t, every) != 0.0) return std::vector<Line>{};
        const bool stray = std::find(strays.begin(), strays.end(), t) != strays.end();
        return std::vector<Line>{{offset + (stray ? ahead : 0.0), t}};
    };
}

} // namespace

// One report stamped ahead of its flight. Taken as the flight's time, one 110 s or 119 s ahead
// made the next reports look older: they were ignored until the reckoning ran out, and the
// aircraft was removed and created again 6.5 km on; the same for one 250 s ahead where the agreed
// clock ran an hour ahead or the flight's source 400 s late. Forgetting where its run had got to,
// a stray minutes into a flight did it again.
TEST(FlightTime, AStampAheadOfItsFlightCostsItNothing)
{
    struct Clock {
        const char* name;
        double othersOffset; // the agreed clock against the play's time
        double flightOffset; // the flight's own stamps
        std::vector<double> aheads;
    };
    const Clock clocks[] = {
        {"agreed clock where the flight is", 0, 0, {10, 30, 60, 110, 119, 121, 250, 600}},
        {"agreed clock an hour ahead", 3600, 0, {60, 110, 121, 250, 600}},
        {"the flight's source 400 s late", 0, -400, {60, 110, 121, 250, 600}},
    };
    struct When {
        const char* name;
        std::vector<double> strays; // seconds of the play
    };
    const When whens[] = {
        {"its second report", {4}},
        {"its third report", {8}},
        {"minutes into it", {180}},
        {"twice in a row early", {4, 8}},
        {"twice in a row minutes into it", {180, 184}},
    };
    for (const Clock& c : clocks)
        for (const When& w : whens)
            for (double ahead : c.aheads) {
                SCOPED_TRACE(fmt::format("{} s ahead at {}, {}", ahead, w.name, c.name));
                StampedFeed feed;
                feed.play(straying(c.flightOffset, w.strays, ahead), w.strays.back() + 90, 6, c.othersOffset);
                expectFlownWithItsReports(feed);
                // No report was lost for it, and its stamps are its time again.
                EXPECT_EQ(feed.linesOnLostReports(), 0u);
                ASSERT_NE(feed.aircraft(), nullptr);
                EXPECT_EQ(feed.aircraft()->lastReportTime, feed.lastStamp);
            }
}

// A flight's stamps that move and stay there are its time from the report that bears them out on:
// a source that ran late and catches up with the rest, one that moves ahead alone, a feed whose
// clock goes back an hour (a replay started again) with every flight or with this one alone.
TEST(FlightTime, StampsThatMoveAndStayAreTheFlightsTime)
{
    struct Case {
        const char* name;
        int others;
        double othersOffset;
        double before, after;       // the flight's stamps' offset before and from second 60
        double back = 0;            // every stamp from second 60 on
        double flightEvery = every; // s between the flight's reports, from second `flightFrom` on
        double flightFrom = 0;
    };
    const Case cases[] = {
        {"a source 200 s late catches up with the rest", 6, 0, -200, 0},
        {"a source 200 s late catches up, no other flight", 0, 0, -200, 0},
        {"a source moves 200 s ahead, the rest an hour off", 6, 3600, 0, 200},
        {"the feed's clock goes back an hour", 6, 0, 0, 0, 3600},
        {"the feed's clock goes back an hour, no other flight", 0, 0, 0, 0, 3600},
        // None of its reports is lost: the agreed clock has gone back with the other flights.
        {"the feed's clock goes back an hour, the flight reporting every 15 s after the others", 6, 0, 0, 0, 3600, 15,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StampedFeed feed;
        const Script flight = [&c](double t) {
            if (t < c.flightFrom || std::fmod(t - c.flightFrom, c.flightEvery) != 0.0) return std::vector<Line>{};
            return std::vector<Line>{{t < 60 ? c.before : c.after, t}};
        };
        feed.play(flight, 150, c.others, c.othersOffset, 60, c.back);
        expectFlownWithItsReports(feed, c.flightFrom + c.flightEvery);
        ASSERT_NE(feed.aircraft(), nullptr);
        EXPECT_EQ(feed.aircraft()->lastReportTime, feed.lastStamp);
    }
}

// One id heard from a live source and from a relay 400 s late, their reports interleaved. Each old
// report was taken as the feed's clock gone back, the next live one too: the aircraft turned round
// toward the relay's positions and flew at 480 kt 13.5 km from its live reports, and the log got a
// line a second. The relay's reports are old ones: refused, said once.
TEST(FlightTime, AFlightHeardFromALiveSourceAndARelayFourHundredSecondsLateFliesWithTheLiveOne)
{
    struct Case {
        const char* name;
        int others;
        double relayFrom;                  // s of the play
        double liveSilentFrom = 1e9, to{}; // a gap of the live source's reports
    };
    const Case cases[] = {
        {"the relay from the flight's second report on", 6, 2},
        {"the relay minutes into the flight", 6, 122},
        {"the relay from its second report on, no other flight", 0, 2},
        {"the relay minutes into the flight, no other flight", 0, 122},
        {"the relay from when the live source falls silent for 20 s", 6, 102, 100, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StampedFeed feed;
        const Script flight = [&c](double t) {
            if (std::fmod(t, every) == 0.0 && !(t >= c.liveSilentFrom && t < c.to)) return std::vector<Line>{{0, t}};
            if (t >= c.relayFrom && std::fmod(t, every) == 2.0) return std::vector<Line>{{-400, t - 400}};
            return std::vector<Line>{};
        };
        feed.play(flight, c.relayFrom + 120, c.others, 0);
        expectFlownWithItsReports(feed);
        // The relay's reports refused, said once.
        EXPECT_EQ(feed.linesOnLostReports(), 1u);
    }
}
