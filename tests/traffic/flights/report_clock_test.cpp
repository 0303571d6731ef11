// The feed's clock and the intake together: datagrams in through the traffic reader, aircraft and
// the program clock out. No flight is lost for its stamps against the other flights' stamps, one
// stray stamp does not silence its flight, and every parsed line tells the clock the feed's time.
#include "foundation/feed_clock.h"
#include "foundation/geometry.h"
#include "foundation/parameters/lateral_range.h"
#include "foundation/time_text.h"
#include "links/udp_receiver.h"
#include "rtpeer.h" // writes the scripted lines in the feed's format
#include "traffic/flights/report_clock.h"
#include "traffic/run/link_handlers.h"
#include "traffic/state/traffic_state.h"
#include "../traffic_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qtr;
using qtest::TrafficHarness;

namespace {

constexpr double monday = 1717416000.0; // Mon 2024-06-03 12:00 UTC, the harness's PC clock
constexpr double day = 86400.0;
constexpr double userLat = 50.0, userLon = 8.0;

// An airliner flying east at 250 kt, 5,000 ft, reporting every `every` s from `from` to `to` s of
// the play, its stamps the true time plus `stampOffset`.
struct Flight {
    std::uint32_t id;
    double lat = userLat;
    double stampOffset = 0;
    double every = 4;
    double from = 0, to = 1e9;
    double lon = userLon - 0.3; // at second 0
};

// The feed as a script: each second the flights due report through the traffic reader, then the
// traffic manager makes its hundred passes.
class ScriptedFeed {
public:
    ScriptedFeed()
    {
        TrafficHarness::addType("A320", categoryLarge, 0.0096);
        TrafficHarness::addLivery("", "A320", "Generic A320");
        registerLinkHandlers();
        setRangeNm(40);
        h.setUser(userLat, userLon, true);
        reader.userLat = userLat;
        reader.userLon = userLon;
        // The professional edition's user: the program clock is the feed's (the harness's clean
        // start clears it).
        feedProfessional = true;
    }

    // Plays the flights up to second `until` of the play.
    void playUntil(const std::vector<Flight>& flights, double until)
    {
        for (; t < until; t += 1) {
            for (const Flight& f : flights)
                if (t >= f.from && t <= f.to && std::fmod(t - f.from, f.every) == 0.0)
                    send(f, monday + t + f.stampOffset + (f.id == strayFlight && t == strayAt ? strayAhead : 0.0));
            h.passes(100);
            h.clock().sleepFor(std::chrono::seconds(1)); // the PC's clock moves with the passes
        }
    }

    void send(const Flight& f, double stamp)
    {
        const double lon = f.lon + 250.0 * t / 3600.0 / 60.0 / std::cos(f.lat * degToRad);
        const std::optional<std::string> line = rtpeer::convertAitfcLine(
            fmt::format("AITFC,{},{:.5f},{:.5f},5000,0,1,90,250,DLH{},A320,D-A{},FRA,MUC,{:.0f}", f.id, f.lat, lon,
                        f.id % 10000, f.id % 10000, stamp));
        ASSERT_TRUE(line);
        datagram_ = *line;
        reader.data = datagram_;
        reader.onPacket();
        lastStamp_[f.id] = stamp;
    }

    const LiveAircraft* aircraft(std::uint32_t id) const
    {
        const auto a = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [id](const LiveAircraft& l) { return l.flightId == id; });
        return a == liveAircraft.end() ? nullptr : &*a;
    }
    int creations(std::uint32_t id) const
    {
        return static_cast<int>(std::count_if(h.creations.begin(), h.creations.end(),
                                              [id](const qtest::Creation& c) { return c.request.recordId == id; }));
    }
    bool removed(std::uint32_t id) const
    {
        return std::any_of(h.removals.begin(), h.removals.end(), [&](const qtest::Removal& r) {
            return std::any_of(h.creations.begin(), h.creations.end(), [&](const qtest::Creation& c) {
                return c.objectId == r.objectId && c.request.recordId == id;
            });
        });
    }
    // Shown once, never taken away, and its last report taken as its time.
    void expectFlown(std::uint32_t id) const
    {
        SCOPED_TRACE(fmt::format("flight {}", id));
        EXPECT_EQ(creations(id), 1);
        EXPECT_FALSE(removed(id));
        const LiveAircraft* a = aircraft(id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->state, stateActive);
        EXPECT_EQ(a->lastReportTime, lastStamp_.at(id));
    }

    TrafficHarness h;
    TrafficReader reader;
    double t = 0;
    // One report of one flight stamped this much ahead of the rest.
    std::uint32_t strayFlight = 0;
    double strayAt = -1, strayAhead = 0;

private:
    std::string datagram_; // the reader's data is a view of it
    std::map<std::uint32_t, double> lastStamp_;
};

std::vector<Flight> fleet(std::uint32_t first, std::uint32_t last, Flight like)
{
    std::vector<Flight> out;
    for (std::uint32_t id = first; id <= last; ++id) {
        like.id = id;
        like.lat = userLat + 0.01 * (id % 100) - 0.25;
        out.push_back(like);
    }
    return out;
}

std::vector<Flight> operator+(std::vector<Flight> a, const std::vector<Flight>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// A professional user in a quiet area: of twenty flights fifteen leave the feed, and the five
// left switch to a replay of yesterday. The five fly on, and the clock follows them within a
// minute: the flights that left vote no more.
TEST(ReportClock, AReplayOfYesterdayWithFiveOfTwentyFlightsLeft)
{
    ScriptedFeed feed;
    const std::vector<Flight> flights =
        fleet(20001, 20020, Flight{.to = 60}) + fleet(20001, 20005, Flight{.stampOffset = -day, .from = 64});
    feed.playUntil(flights, 124);
    EXPECT_NEAR(agreedFeedTime.load(), monday - day + 124, 10.0);
    EXPECT_EQ(currentDaySlot(), (DaySlot{7, 24}));
    feed.playUntil(flights, 180);
    for (std::uint32_t id = 20001; id <= 20005; ++id) feed.expectFlown(id);
}

// Two sources of the feed whose stamps lie 400 s apart: every flight of both is shown and flies by
// its own stamps, and the clock does not flip between them with every report cycle.
TEST(ReportClock, FlightsOfTwoSourcesFourHundredSecondsApartAreAllShown)
{
    ScriptedFeed feed;
    const std::vector<Flight> flights =
        fleet(20001, 20015, Flight{}) + fleet(20101, 20115, Flight{.stampOffset = -400});
    int jumps = 0;
    double before = 0;
    while (feed.t < 150) {
        feed.playUntil(flights, feed.t + 1);
        if (before != 0 && std::fabs(agreedFeedTime.load() - before) > reportTimeTolerance) ++jumps;
        before = agreedFeedTime.load();
    }
    EXPECT_EQ(jumps, 0);
    for (const Flight& f : flights) feed.expectFlown(f.id);
}

// Twenty flights stamped an hour ahead, reporting every second, among fifteen real ones reporting
// every 4 s: no real report is lost, and once the twenty are gone the clock is back within a
// report cycle.
TEST(ReportClock, FlightsAnHourAheadReportingOftenLoseTheRealOnesNothing)
{
    ScriptedFeed feed;
    const std::vector<Flight> flights =
        fleet(20001, 20020, Flight{.stampOffset = 3600, .every = 1, .to = 60}) + fleet(20101, 20115, Flight{});
    // While the twenty outvote them, the real ones' reports are taken all the same.
    feed.playUntil(flights, 57);
    for (std::uint32_t id = 20101; id <= 20115; ++id) feed.expectFlown(id);
    feed.playUntil(flights, 65);
    EXPECT_NEAR(agreedFeedTime.load(), monday + 64, 10.0);
    feed.playUntil(flights, 120);
    for (std::uint32_t id = 20101; id <= 20115; ++id) feed.expectFlown(id);
}

// A flight's stamps ahead of its own run: a source that ran late and catches up with the feed, or
// one that moves a little ahead, is the flight's time once a later report bears it out; one report
// far ahead of the run and of the other flights is timed by the run, and the flight's next reports,
// stamped on from before it, are taken: the aircraft is never removed.
TEST(ReportClock, AStampAheadOfItsFlightsRunIsTakenOnlyWhereItGoesOn)
{
    const struct {
        const char* name;
        double before, after; // its stamps' offset up to second 36 and from second 40
        double strayAhead;    // of its one report at second 40
    } cases[] = {
        {"a source 200 s late catches up", -200, 0, 0},
        {"a source moves 100 s ahead", 0, 100, 0},
        {"one report 250 s ahead", 0, 0, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFeed feed;
        const std::vector<Flight> flights = fleet(20002, 20005, Flight{}) +
                                            fleet(20001, 20001, Flight{.stampOffset = c.before, .to = 36}) +
                                            fleet(20001, 20001, Flight{.stampOffset = c.after, .from = 40});
        feed.strayFlight = 20001;
        feed.strayAt = 40;
        feed.strayAhead = c.strayAhead;
        // The report that jumps is not the flight's time alone.
        feed.playUntil(flights, 41);
        const LiveAircraft* a = feed.aircraft(20001);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a->lastReportTime, monday + 40 + c.after + c.strayAhead);
        // Two reports on (with no other flight near them, the third), its stamps are.
        feed.playUntil(flights, 49);
        a = feed.aircraft(20001);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->lastReportTime, monday + 48 + c.after);
        feed.playUntil(flights, 200);
        for (std::uint32_t id = 20001; id <= 20005; ++id) feed.expectFlown(id);
    }
}

// A professional user at a quiet field during a replay of last Friday: one flight in range, ten
// beyond it. Every line the reader parses tells the clock, so the program clock is the replay's.
TEST(ReportClock, LinesOutOfRangeTellTheClockTheFeedsTime)
{
    ScriptedFeed feed;
    std::vector<Flight> flights =
        fleet(20001, 20001, Flight{.stampOffset = -3 * day}) + fleet(20101, 20110, Flight{.stampOffset = -3 * day});
    for (Flight& f : flights)
        if (f.id > 20001) f.lat = 55.0 + 0.01 * (f.id % 100); // some 300 nm north
    feed.playUntil(flights, 60);
    EXPECT_EQ(currentDaySlot(), (DaySlot{5, 24}));
    feed.expectFlown(20001);
    EXPECT_EQ(liveAircraft.size(), 1u);
}

// Two reports of a flight taken in one pass (queued together) have only their stamps to say how far
// apart they lie: the second is its flight's time whatever its stamp. Once the PC's clock has moved,
// a stamp far ahead of the run is a stray again, taken with its position but not as the time.
TEST(ReportClock, ReportsTakenInOnePassAreTimedByTheirStamps)
{
    TrafficHarness h;
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    const auto east = [](double nm) {
        return destinationPoint(LatLon{userLat, userLon}, 90 * degToRad, nm * feetPerNm);
    };
    const auto report = [&east](double nm, double stamp) {
        const LatLon p = east(nm);
        return TrafficHarness::report(20001, "DLH1", "A320", p.lat, p.lon, 5000, 250, 90, stamp);
    };
    TrafficHarness::takeIn(report(0, 1000));
    ASSERT_EQ(liveAircraft.size(), 1u);
    TrafficHarness::takeIn(report(2, 1030));
    const LiveAircraft& a = liveAircraft.front();
    EXPECT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.lastReportTime, 1030);
    h.passes(600);
    TrafficHarness::takeIn(report(2.2, 1120));
    EXPECT_EQ(liveAircraft.front().stream.size(), 3u);
    EXPECT_EQ(liveAircraft.front().lastReportTime, 1030) << "a stamp 84 s ahead of its run, once, is no time";
}
