// The feed's clock as its flights agree on it: no single flight moves it, the flights still
// reporting together do, one vote a flight however often it reports.
#include "foundation/feed_clock.h"

#include "foundation/time_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace qtr;

namespace {

constexpr double monday = 1717416000.0; // Mon 2024-06-03 12:00 UTC
constexpr double day = 86400.0;

struct Report {
    std::uint32_t flightId;
    double time;   // the feed's stamp
    double steady; // s of the PC's steady clock it is heard at
};

// Flights first..last each reporting every `every` s of the PC's clock from `from` to `to`, their
// stamps running on from `stamp` at `from`.
std::vector<Report> flights(std::uint32_t first, std::uint32_t last, double stamp, double from, double to = -1,
                            double every = 4)
{
    std::vector<Report> out;
    for (double s = from; s <= std::max(from, to); s += every)
        for (std::uint32_t id = first; id <= last; ++id) out.push_back({id, stamp + (s - from) + id % 3, s});
    return out;
}

std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each report again 4 s later, on its flight's stamps.
std::vector<Report> twice(const std::vector<Report>& reports)
{
    std::vector<Report> out = reports;
    for (const Report& r : reports) out.push_back({r.flightId, r.time + 4, r.steady + 4});
    return out;
}

// The reports in the order the PC hears them.
std::vector<Report> heardInOrder(std::vector<Report> reports)
{
    std::stable_sort(reports.begin(), reports.end(),
                     [](const Report& a, const Report& b) { return a.steady < b.steady; });
    return reports;
}

} // namespace

TEST(FeedClock, TheFlightsStillReportingAgreeOnTheClock)
{
    struct Case {
        std::string name;
        std::vector<Report> reports;
        std::optional<double> agreed; // at the last report, about (within 10 s)
    };
    const Case cases[] = {
        {"one flight alone sets none", {{1, monday, 0}}, std::nullopt},
        {"two flights agree", flights(1, 2, monday, 0, 4), monday + 4},
        // A flight votes once it has reported more than once.
        {"two flights heard once agree on nothing", flights(1, 2, monday, 0), std::nullopt},
        {"two flights a day apart agree on none", twice({{1, monday, 0}, {2, monday + day, 0}}), std::nullopt},
        // The tolerance decides: two and two flights agree on one clock within it, on none beyond.
        {"two flights just within the tolerance", twice({{1, monday, 0}, {2, monday + reportTimeTolerance - 1, 0}}),
         monday + 4},
        {"two flights just beyond it", twice({{1, monday, 0}, {2, monday + reportTimeTolerance + 1, 0}}), std::nullopt},
        // A flight a day ahead among the traffic moves nothing, however often it reports: one vote.
        {"a flight a day ahead reporting forty times as often as three others",
         heardInOrder(flights(1, 3, monday, 0, 40) + flights(99, 99, monday + day, 0, 40, 0.1)), monday + 40},
        // A capture of Oakland County opens with eight flights nine hours ahead of the rest: the
        // clock follows the rest once they are the most.
        {"eight flights nine hours ahead, then the rest",
         flights(101, 108, monday + 9 * 3600, 0, 4) + flights(1, 15, monday, 1, 9), monday + 9},
        // A professional user's replay of yesterday with most flights gone: the flights that left
        // vote no more, and the five left carry the clock with them within seconds.
        {"a replay of yesterday with five of twenty flights left",
         flights(1, 20, monday, 0, 60) + flights(1, 5, monday - day + 64, 64, 120), monday - day + 120},
        // Flights that left the feed a minute ago vote no more.
        {"two flights silent for a minute", flights(9, 10, monday + day, 0, 4) + flights(1, 2, monday - day, 61, 69),
         monday - day + 8},
        // The feed paused for ten minutes on the PC's clock resumes at its own time.
        {"a pause of the feed", flights(1, 5, monday, 0, 4) + flights(1, 3, monday + 600, 600, 604), monday + 604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeedClockVotes votes;
        for (const Report& r : c.reports) votes.note(r.flightId, r.time, r.steady);
        const std::optional<double> agreed = votes.agreedAt(c.reports.back().steady);
        ASSERT_EQ(agreed.has_value(), c.agreed.has_value());
        if (c.agreed) {
            EXPECT_NEAR(*agreed, *c.agreed, 10.0);
        }
    }
}

TEST(FeedClock, AFloodOfFlightIdsKeepsTheVotesBounded)
{
    FeedClockVotes votes;
    for (std::uint32_t id = 1; id <= 3 * FeedClockVotes::mostVoters; ++id) {
        votes.note(10000 + id, monday - 2, id * 0.001);
        votes.note(10000 + id, monday, id * 0.001);
    }
    EXPECT_LE(votes.voting(), FeedClockVotes::mostVoters);
    EXPECT_NEAR(votes.agreedAt(6.0).value_or(0.0), monday + 6, 10.0);
}

TEST(FeedClock, TheProgramClockOfAProfessionalUserFollowsTheAgreedTime)
{
    resetFeedClock();
    feedProfessional = true;
    const auto pcClock = [] {
        const std::int64_t before = nowUtcSeconds();
        const std::int64_t clock = programClockSeconds();
        return before <= clock && clock <= nowUtcSeconds();
    };
    // The latest line parsed alone (a day ahead) moves nothing, nor does a first flight alone.
    latestFeedReportTime = monday + day;
    noteReportTime(99, monday + day - 4);
    noteReportTime(99, monday + day);
    EXPECT_TRUE(pcClock());
    EXPECT_EQ(agreedFeedTime.load(), 0.0);
    EXPECT_FALSE(agreedFeedTimeNow());
    // Two others agree on Monday noon, once each has reported twice.
    noteReportTime(1, monday - 3.3);
    noteReportTime(2, monday - 1);
    EXPECT_FALSE(agreedFeedTimeNow());
    noteReportTime(1, monday + 0.7);
    noteReportTime(2, monday + 3);
    EXPECT_EQ(programClockSeconds(), static_cast<std::int64_t>(monday) + 3); // the median of 0.7, 3 and a day
    EXPECT_EQ(currentDaySlot(), (DaySlot{1, 24}));
    EXPECT_NEAR(agreedFeedTimeNow().value_or(0.0), monday + 3, 1.0);
    // A new connection forgets them.
    resetFeedClock();
    EXPECT_EQ(agreedFeedTime.load(), 0.0);
    EXPECT_TRUE(pcClock());
    feedProfessional = false;
    latestFeedReportTime = 0.0;
}

// Made-up ids, each heard once and stamped an hour ahead, one every 1 to 10 s, among 3 to 30 real
// flights reporting every 4 s. Each voted for a minute: one every 2 s held the clock an hour ahead
// of ten real flights for as long as they came. The clock stays the real flights' throughout.
TEST(FeedClock, IdsHeardOnceNeverHoldTheClock)
{
    for (const double every : {1.0, 2.0, 5.0, 10.0})
        for (const std::uint32_t real : {3u, 10u, 30u}) {
            SCOPED_TRACE(fmt::format("a made-up id every {} s among {} real flights", every, real));
            std::vector<Report> madeUp;
            for (double s = 0; s <= 300; s += every)
                madeUp.push_back({500000 + static_cast<std::uint32_t>(s * 10), monday + 3600 + s, s});
            FeedClockVotes votes;
            int off = 0;
            for (const Report& r : heardInOrder(flights(1, real, monday, 0, 300) + madeUp)) {
                votes.note(r.flightId, r.time, r.steady);
                // From the real flights' second reports on.
                if (r.steady <= 4) continue;
                const std::optional<double> agreed = votes.agreedAt(r.steady);
                if (!agreed || std::fabs(*agreed - (monday + r.steady)) > 10.0) ++off;
            }
            EXPECT_EQ(off, 0);
        }
}
