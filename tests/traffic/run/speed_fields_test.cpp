// The speed a flight is flown at, swept across what the feed sends, through the intake and the
// motion together (reports fed into the traffic manager at their own times, poses read from the
// harness's simulator): speed fields that went stale at two thirds down to a twentieth of what the
// positions show, with the feed's frozen position and one wrong position; one pair of positions
// faster than the speed field; and the catch-up of every category after a report gap it turned in.
// What is asserted is what a pilot beside the aircraft would see: created once, never removed while
// reported, near its reports, no speed its type cannot fly.
#include "foundation/geometry.h"
#include "traffic/state/traffic_state.h"
#include "../flown_flights.h"
#include "../traffic_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace qtr;
using namespace qtest;

namespace {

const LatLon start{36.1, -115.1};

// An aircraft as a row flies it: east from `start` at its true speed, climbing at its rate.
struct Aircraft {
    const char* type;
    std::uint32_t category;
    double radiusNm;
    double kt, climbFpm;
    double intervalS; // between its reports
    // The slowest it flies in the air over the ground (its approach speed, less a margin): a pilot
    // who sees it slower sees it fall out of the sky.
    double slowestKt;
    // How much faster than its fastest speed shown a late one may fly to catch up.
    double catchUpFactor;
    // The slowest any aeroplane of its category flies (the slowest types' stall speed in landing
    // configuration): all a reckoning knows of one whose positions have shown nothing yet.
    double categorySlowestKt = 0;
};

void install(const Aircraft& a)
{
    TrafficHarness::addType(a.type, a.category, a.radiusNm);
    TrafficHarness::addLivery("", a.type, std::string(a.type) + " Generic");
}

// What the feed does besides the stale speed field: it freezes (sends the last position again
// under new times while the aircraft flies on) after a report, or puts one report 1 nm off.
struct Feed {
    const char* name;
    int frozenAfter = -1;     // the report frozen, -1 for none
    double frozenS = 0;       // how long
    double silentBeforeS = 0; // no report for so long before it (too long for its pair of positions)
    double soonAfterS = 0;    // or one so soon after it (too soon for its pair), whose copies are sent
    bool wrongPosition = false;
};

// The reports fed, and those of them that show where the aircraft is (all but the frozen copies).
struct Script {
    std::vector<CapturedReport> fed, shown;
    // Feed times between which the aircraft is reckoned or catches up, not held to its reports.
    double excusedFrom = 0, excusedTo = 0;
    bool frozen = false;
    bool detour = false; // to a wrong position and back: a turn there, slow over 10 s
};

// Four minutes of reports of the aircraft whose speed field reads its true speed / staleBy, as the
// feed sends them.
Script staleScript(const Aircraft& a, double staleBy, const Feed& feed)
{
    constexpr int wrongAt = 8;
    const int reports = static_cast<int>(240.0 / a.intervalS);
    const int frozen = static_cast<int>(std::lround(feed.frozenS / a.intervalS));
    const auto reportAt = [&a, staleBy](double t) {
        const LatLon p = eastAfter(start, a.kt, t);
        return CapturedReport{p.lat,      p.lon, 3000.0 + a.climbFpm * t / 60.0, a.climbFpm, 90.0, a.kt / staleBy,
                              1000.0 + t, a.kt};
    };
    const double frozenAt = a.intervalS * feed.frozenAfter;
    Script s;
    for (int k = 0; k < reports; ++k) {
        CapturedReport r = reportAt(a.intervalS * k);
        if (k < feed.frozenAfter && a.intervalS * k > frozenAt - feed.silentBeforeS) continue;
        if (feed.wrongPosition && k == wrongAt) {
            const LatLon off = destinationPoint(LatLon{r.lat, r.lon}, 0.0, 1.0 * feetPerNm);
            r.lat = off.lat;
            r.lon = off.lon;
        }
        if (k > feed.frozenAfter && k <= feed.frozenAfter + frozen) {
            CapturedReport again = s.shown.back();
            again.time = r.time;
            s.fed.push_back(again);
            continue;
        }
        s.fed.push_back(r);
        s.shown.push_back(r);
        if (feed.soonAfterS > 0 && k == feed.frozenAfter) {
            s.fed.push_back(reportAt(a.intervalS * k + feed.soonAfterS));
            s.shown.push_back(s.fed.back());
        }
    }
    if (frozen > 0) {
        const auto last = std::find_if(s.shown.begin(), s.shown.end(),
                                       [frozenAt](const CapturedReport& r) { return r.time >= 1000.0 + frozenAt; });
        const auto lastShown = last + (feed.soonAfterS > 0 ? 1 : 0);
        s.excusedFrom = last->time - feed.silentBeforeS;
        s.excusedTo = (lastShown + 1)->time;
        s.frozen = true;
    } else if (feed.wrongPosition) {
        // Out to the wrong position and back no faster than its type flies, some 2 nm more than the
        // track, then caught up at what it may fly beyond its speed.
        const double catchUpS = 2.0 / ((a.catchUpFactor - 1.0) * a.kt) * 3600.0;
        s.excusedFrom = s.shown[wrongAt - 1].time;
        s.excusedTo = s.shown[wrongAt + 1].time + catchUpS;
        s.detour = true;
    }
    return s;
}

// The fastest climb (ft/min) over any 10 s of the flown poses from a feed time on.
double fastestClimbFpm(const std::vector<FlownPose>& flown, double from)
{
    double fastest = -1e9;
    for (std::size_t k = 1000; k < flown.size(); ++k)
        if (flown[k - 1000].feedTime >= from) fastest = std::max(fastest, (flown[k].alt - flown[k - 1000].alt) * 6.0);
    return fastest;
}

} // namespace

TEST(Speeds, AStaleSpeedFieldCostsNoReportAndNoSpeedTheTypeCannotFly)
{
    // Speed fields that stood still while the aircraft flew on: an A320 climbing out of Las Vegas
    // reported 43 kt while its positions moved at 180 to 310. Compared with what the positions
    // show instead of what was reported, a field at a tenth of the speed or less had reports
    // refused as ten times slower (an airliner at 250 kt reported at 15 kt was removed and created
    // three times in 400 s); timed and held by the field until three pairs of positions were known,
    // it flew 73 kt and fell 2.9 km behind; reckoned from the field through a frozen feed, it
    // crawled at 40 kt at 5,700 ft and rejoined at 388 kt climbing 7,400 ft/min. Through a frozen
    // feed the aircraft is reckoned, and near its reports again from the report after the freeze.
    const Aircraft aircraft[] = {
        {"A320", categoryLarge, 0.0095, 250, 2000, 15, 120, 1.75},
        {"C56X", categoryBuzjets, 0.0089, 220, 1500, 10, 100, 1.75},
        {"C172", categoryLight, 0.0030, 100, 0, 10, 45, 1.3},
    };
    const double staleBy[] = {1.5, 2, 3, 5, 10, 15, 20};
    const Feed feeds[] = {
        {.name = "reported throughout"},
        {.name = "frozen 30 s", .frozenAfter = 6, .frozenS = 30},
        {.name = "frozen 60 s", .frozenAfter = 6, .frozenS = 60},
        {.name = "frozen 45 s after a report 70 s after the last",
         .frozenAfter = 10,
         .frozenS = 45,
         .silentBeforeS = 70},
        {.name = "one position 1 nm off", .wrongPosition = true},
    };
    for (const Aircraft& a : aircraft)
        for (const double by : staleBy)
            for (const Feed& feed : feeds) {
                SCOPED_TRACE(fmt::format("{} at {} kt reported at 1/{} of it, {}", a.type, a.kt, by, feed.name));
                TrafficHarness h;
                h.groundElevation = 0.0;
                install(a);
                h.setUser(start.lat, start.lon, true);
                const Script s = staleScript(a, by, feed);
                const auto flown = replay(h, s.fed, "N250SF", a.type, 35);
                EXPECT_EQ(h.creations.size(), 1u);
                EXPECT_TRUE(h.removals.empty());
                ASSERT_FALSE(flown.empty());
                // Near its reports from the third on, but where the feed froze or put it wrong.
                double worstMetres = 0, worstFt = 0;
                for (const FlownPose& p : flown) {
                    if (p.feedTime < s.shown[2].time || p.feedTime > s.shown.back().time) continue;
                    if (p.feedTime > s.excusedFrom && p.feedTime < s.excusedTo) continue;
                    const auto [at, alt] = reportedAt(s.shown, p.feedTime);
                    worstMetres = std::max(worstMetres, distanceNm(p.at, at) * 1852.0);
                    worstFt = std::max(worstFt, std::fabs(p.alt - alt));
                }
                EXPECT_LE(worstMetres, 300.0);
                EXPECT_LE(worstFt, 300.0);
                // Every report flown to (none refused), though late where the feed put it wrong.
                double farthestFromAReport = 0;
                for (std::size_t k = 1; k < s.shown.size(); ++k) {
                    const LatLon reported{s.shown[k].lat, s.shown[k].lon};
                    double nearest = 1e9;
                    auto p = std::lower_bound(flown.begin(), flown.end(), s.shown[k].time - 30.0,
                                              [](const FlownPose& f, double t) { return f.feedTime < t; });
                    for (; p != flown.end() && p->feedTime <= s.shown[k].time + 120.0; ++p)
                        nearest = std::min(nearest, distanceNm(p->at, reported) * 1852.0);
                    farthestFromAReport = std::max(farthestFromAReport, nearest);
                }
                EXPECT_LE(farthestFromAReport, 300.0);
                // Never slower than it flies. The turn at a wrong position is left out: 10 s round
                // it are a short chord.
                const double end = s.shown.back().time;
                if (s.detour) {
                    EXPECT_GE(slowestTenSecondsKt(flown, s.shown[1].time, s.excusedFrom), a.slowestKt);
                    EXPECT_GE(slowestTenSecondsKt(flown, s.excusedTo, end), a.slowestKt);
                } else {
                    EXPECT_GE(slowestTenSecondsKt(flown, s.shown[1].time, end), a.slowestKt);
                }
                EXPECT_LE(fastestOneSecondKt(flown), a.catchUpFactor * a.kt + 0.5);
                // Rejoining after a freeze, it climbs no faster than a late aircraft catching up
                // climbs beyond what its reports show.
                if (s.frozen) {
                    EXPECT_LE(fastestClimbFpm(flown, s.excusedFrom), a.catchUpFactor * a.climbFpm + 500.0);
                }
            }
}

TEST(Speeds, AnAeroplaneNeverFliesOrIsReckonedSlowerThanItsCategoryFlies)
{
    // Its first two reports 3 s apart (too soon for a pair of positions) and the feed frozen after
    // them: nothing has shown the aircraft's speed but a stale field, and it is reckoned at the
    // slowest its category flies at least (the slowest types' stall speed in landing
    // configuration), not down from the field: from a floor of 1 kt an A320 crawled along at
    // 40 kt at 5,700 ft.
    const Aircraft aircraft[] = {
        {"C172", categoryLight, 0.0030, 100, 0, 10, 0, 1.3, 30},
        {"C56X", categoryBuzjets, 0.0089, 220, 1500, 10, 0, 1.75, 60},
        {"A320", categoryLarge, 0.0095, 250, 2000, 15, 0, 1.75, 65},
        {"B77W", categoryHeavy, 0.0175, 250, 2000, 15, 0, 1.75, 85},
        {"F16", categoryHighPerf, 0.0027, 350, 3000, 10, 0, 1.75, 80},
    };
    const Feed feed{.name = "frozen 45 s after a second report 3 s after its first",
                    .frozenAfter = 0,
                    .frozenS = 45,
                    .soonAfterS = 3};
    for (const Aircraft& a : aircraft)
        for (const double by : {10.0, 20.0}) {
            SCOPED_TRACE(fmt::format("{} at {} kt reported at 1/{} of it", a.type, a.kt, by));
            TrafficHarness h;
            h.groundElevation = 0.0;
            install(a);
            h.setUser(start.lat, start.lon, true);
            const Script s = staleScript(a, by, feed);
            const auto flown = replay(h, s.fed, "N250SF", a.type, 35);
            EXPECT_EQ(h.creations.size(), 1u);
            EXPECT_TRUE(h.removals.empty());
            EXPECT_GE(slowestTenSecondsKt(flown, s.excusedFrom, s.excusedTo), a.categorySlowestKt - 0.5);
        }
}

namespace {

enum class WrongPair { ahead, aside, asideAtTheSecond };

const char* wrongPairName(WrongPair w)
{
    switch (w) {
    case WrongPair::ahead:
        return "one report ahead along the track";
    case WrongPair::aside:
        return "one report beside the track";
    case WrongPair::asideAtTheSecond:
        return "the second report beside the track";
    }
    return "";
}

// Three minutes of reports every 10 s of an aeroplane flying east at its speed, its speed field
// right, one of them where the pair of positions into it moves `times` its speed: put ahead along
// the track (the pair after it is as much slower), or beside it (both pairs around it as fast).
std::vector<CapturedReport> wrongPairScript(const Aircraft& a, WrongPair w, double times)
{
    const int wrongAt = w == WrongPair::asideAtTheSecond ? 1 : 8;
    std::vector<CapturedReport> reports;
    for (int k = 0; k <= 18; ++k) {
        const double t = a.intervalS * k;
        LatLon p = eastAfter(start, a.kt, t);
        if (k == wrongAt) {
            if (w == WrongPair::ahead) {
                p = eastAfter(start, a.kt, t + (times - 1.0) * a.intervalS);
            } else {
                const double stepNm = a.kt * a.intervalS / 3600.0;
                p = destinationPoint(p, 0.0, stepNm * std::sqrt(times * times - 1.0) * feetPerNm);
            }
        }
        reports.push_back({p.lat, p.lon, 3000.0, 0.0, 90.0, a.kt, 1000.0 + t, a.kt});
    }
    return reports;
}

} // namespace

TEST(Speeds, OnePairOfPositionsNeverLiftsTheLegsCeiling)
{
    // One position the feed put wrong makes the pair of positions into it (and, beside the track,
    // the pair out of it) move 1.5 to 2.5 times the speed the reports give. Trusted up to 2.5 times,
    // that pair lifted the leg's ceiling: on real captures a C172 flew 1.94 times its fastest
    // report over 10 s, a C25B 2.13 times. The aircraft flies no faster than its category catches
    // up beyond its fastest report, and is with its reports again by the last of them.
    const Aircraft aircraft[] = {
        {"C172", categoryLight, 0.0030, 100, 0, 10, 45, 1.3},
        {"C25B", categoryBuzjets, 0.0081, 250, 0, 10, 100, 1.75},
    };
    for (const Aircraft& a : aircraft)
        for (const WrongPair w : {WrongPair::ahead, WrongPair::aside, WrongPair::asideAtTheSecond})
            for (const double times : {1.5, 2.0, 2.5}) {
                SCOPED_TRACE(
                    fmt::format("{} at {} kt, {} at {} times its speed", a.type, a.kt, wrongPairName(w), times));
                TrafficHarness h;
                h.groundElevation = 0.0;
                install(a);
                h.setUser(start.lat, start.lon, true);
                const auto reports = wrongPairScript(a, w, times);
                const auto flown = replay(h, reports, "N172WP", a.type, 35);
                EXPECT_EQ(h.creations.size(), 1u);
                EXPECT_TRUE(h.removals.empty());
                ASSERT_FALSE(flown.empty());
                EXPECT_LE(fastestOneSecondKt(flown), a.catchUpFactor * a.kt + 0.5);
                const auto last = std::find_if(flown.begin(), flown.end(), [&reports](const FlownPose& f) {
                    return f.feedTime >= reports.back().time;
                });
                ASSERT_NE(last, flown.end());
                EXPECT_LE(distanceNm(last->at, LatLon{reports.back().lat, reports.back().lon}) * 1852.0, 300.0);
            }
}

TEST(Speeds, EveryCategoryCatchesUpAfterATurnInAReportGapAtItsFactor)
{
    // An aircraft reported every 10 s at 91 to 100 % of its speed turns back in a minute's gap in its
    // reports and is reckoned on meanwhile; its reports come back beside its way out, flying back.
    // It catches up no faster than its category's factor times the fastest it has shown (1.3 for
    // light aircraft and helicopters, which fly near the most their types can; 1.75 for jets, far
    // below theirs low down), and it does catch up: with its reports again within the time given.
    struct Row {
        Aircraft a;
        double caughtUpS; // after the first report after the gap
        double withinM = 100;
    };
    // At 1.3 a jet is still 300 m or more behind after a minute; a helicopter, which never arrives
    // before its report's time and, late, flies at its speed, is held within the window's 10 s.
    const Row rows[] = {
        {{"C172", categoryLight, 0.0030, 82, 0, 10, 0, 1.3}, 120},
        {{"C56X", categoryBuzjets, 0.0089, 220, 0, 10, 0, 1.75}, 60},
        {{"A320", categoryLarge, 0.0095, 220, 0, 10, 0, 1.75}, 60},
        {{"B77W", categoryHeavy, 0.0175, 250, 0, 10, 0, 1.75}, 60},
        {{"F16", categoryHighPerf, 0.0027, 350, 0, 10, 0, 1.75}, 60},
        {{"EC35", categoryRotorcraft, 0.0055, 100, 0, 10, 0, 1.3}, 150, 100 * 10 / 3600.0 * 1852},
    };
    const double share[] = {0.95, 1.0, 0.91, 0.97};
    for (const Row& row : rows) {
        const Aircraft& a = row.a;
        SCOPED_TRACE(fmt::format("{} at {} kt", a.type, a.kt));
        TrafficHarness h;
        h.groundElevation = 0.0;
        install(a);
        h.setUser(start.lat, start.lon, true);
        std::vector<CapturedReport> reports;
        LatLon p = start;
        for (int k = 0; k <= 8; ++k) {
            const double kt = a.kt * share[k % 4];
            reports.push_back({p.lat, p.lon, 3000, 0, 90, kt, 1000.0 + 10 * k, a.kt});
            p = eastAfter(p, kt, 10);
        }
        // Turned back just after its last report: 40 s back west by the next, 60 s on, beside its
        // way out by what it flies in 18 s.
        const LatLon turned =
            destinationPoint(LatLon{reports.back().lat, reports.back().lon}, 0.0, a.kt * 18.0 / 3600.0 * feetPerNm);
        p = destinationPoint(turned, 270 * degToRad, a.kt * 40.0 / 3600.0 * feetPerNm);
        const std::size_t resumed = reports.size();
        for (int k = 0; k <= 23; ++k) {
            const double kt = a.kt * share[k % 4];
            reports.push_back({p.lat, p.lon, 3000, 0, 270, kt, 1140.0 + 10 * k, a.kt});
            p = destinationPoint(p, 270 * degToRad, kt * 10.0 / 3600.0 * feetPerNm);
        }
        const auto flown = replay(h, reports, "N20CU", a.type, 35);
        EXPECT_EQ(h.creations.size(), 1u);
        EXPECT_TRUE(h.removals.empty());
        ASSERT_FALSE(flown.empty());
        EXPECT_LE(fastestOneSecondKt(flown), a.catchUpFactor * a.kt + 0.5);
        for (std::size_t k = resumed; k < reports.size(); ++k) {
            const auto pose = std::find_if(flown.begin(), flown.end(),
                                           [&reports, k](const FlownPose& f) { return f.feedTime >= reports[k].time; });
            ASSERT_NE(pose, flown.end());
            const double off = distanceNm(pose->at, LatLon{reports[k].lat, reports[k].lon}) * 1852.0;
            if (reports[k].time >= reports[resumed].time + row.caughtUpS) {
                EXPECT_LE(off, row.withinM) << reports[k].time;
            }
        }
    }
}
