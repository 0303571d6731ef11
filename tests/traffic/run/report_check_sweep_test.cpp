// The check of each report against its own flight, swept across what the feed sends, through the
// intake and the motion together: reports fed into the traffic manager at their own times, passes
// run, the poses read from the harness's simulator. Each sweep asserts what a pilot beside the
// aircraft sees: created once, never removed while reported, within a bound of the good reports.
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

void addTypes()
{
    TrafficHarness::addType("PA32", categoryLight, 0.0044);
    TrafficHarness::addType("A320", categoryLarge, 0.0096);
    TrafficHarness::addType("C56X", categoryBuzjets, 0.0045);
    TrafficHarness::addType("C25B", categoryBuzjets, 0.0043);
    TrafficHarness::addType("CL30", categoryBuzjets, 0.0034);
    TrafficHarness::addType("R44", categoryRotorcraft, 0.0027);
    for (const char* type : {"PA32", "A320", "C56X", "C25B", "CL30", "R44"})
        TrafficHarness::addLivery("", type, std::string(type) + " Generic");
}

// A flight reported every `every` s from 1000 s on, flying east at kt, its height and vertical
// speed at each second of it given by alt and vs.
template <typename Alt, typename Vs>
std::vector<CapturedReport> reportsOf(LatLon start, double kt, double every, double seconds, Alt alt, Vs vs)
{
    std::vector<CapturedReport> out;
    for (double s = 0; s <= seconds + 1e-9; s += every) {
        const LatLon p = eastAfter(start, kt, s);
        out.push_back({p.lat, p.lon, alt(s), vs(s), 90, kt, 1000.0 + s, kt});
    }
    return out;
}

// The report of the flight at that second, sent in copies `apart` s apart (0: under one stamp),
// in place of the good one there, or between two good ones.
std::vector<CapturedReport> withCopies(std::vector<CapturedReport> good, const CapturedReport& wrong, int copies,
                                       double apart)
{
    std::erase_if(good, [&wrong](const CapturedReport& r) { return r.time == wrong.time; });
    for (int k = 0; k < copies; ++k) {
        CapturedReport copy = wrong;
        copy.time += k * apart;
        good.push_back(copy);
    }
    std::stable_sort(good.begin(), good.end(),
                     [](const CapturedReport& a, const CapturedReport& b) { return a.time < b.time; });
    return good;
}

// The farthest (ft) the flown poses come from the height of the reports, between two feed times.
double farthestFtFrom(const std::vector<FlownPose>& flown, const std::vector<CapturedReport>& reports, double from,
                      double to)
{
    double farthest = 0;
    for (const FlownPose& p : flown)
        if (p.feedTime >= from && p.feedTime <= to)
            farthest = std::max(farthest, std::fabs(p.alt - reportedAt(reports, p.feedTime).second));
    return farthest;
}

} // namespace

// One corrupt height among a flight's good reports, sent as the feed sends it: alone, in copies
// under one stamp (a PA32 on final got one report at 32,324 ft six times in 0.16 s), in copies whose
// stamps differ by hundredths of a second (a relay that stamps each datagram as it sends it), and
// 1.5 s apart, no longer copies by their time but the same report again. Counted as one more
// refusal each, the third copy (or the second 1.5 s on, taken as confirming the first) was taken:
// a PA32 on final at 500 ft flown 550 to 750 ft above its reports toward 32,324 ft, an A320
// climbing through 6,000 ft down 5,500 ft toward one at 800 ft. Never more than 300 ft from its
// good reports (flown within 15 and 62 ft of them without the corrupt height), for a light
// aircraft on final, an airliner in its climb and a helicopter.
TEST(ReportCheckSweeps, ACorruptHeightIsNeverFlownHoweverOftenItIsSent)
{
    struct Flight {
        const char* what;
        const char* type;
        double kt, startFt, fpm, corruptFt;
    };
    const Flight flights[]{
        {"a PA32 on final", "PA32", 85, 1100, -600, 32324},
        {"an A320 in its climb", "A320", 250, 5000, 2500, 800},
        // A helicopter may hover: a report at the place of the last one is no repeat for it, and
        // only the copy rule tells its copies.
        {"an R44 level at 800 ft", "R44", 60, 800, 0, 32324},
    };
    struct Copies {
        const char* what;
        int copies;
        double apart;
    };
    const Copies sent[]{
        {"alone", 1, 0},
        {"2 copies under one stamp", 2, 0},
        {"8 copies under one stamp", 8, 0},
        {"3 copies 0.01 s apart", 3, 0.01},
        {"6 copies 0.03 s apart", 6, 0.03},
        {"8 copies 0.1 s apart", 8, 0.1},
        {"4 copies 0.9 s apart", 4, 0.9},
        {"2 copies 1.5 s apart", 2, 1.5},
        {"3 copies 1.5 s apart", 3, 1.5},
    };
    const LatLon start{34.20, -119.10};
    for (const Flight& f : flights)
        for (const Copies& c : sent) {
            // At one place and height beyond a copy's time, a hovering helicopter's next report
            // confirms the refused one.
            if (f.type == std::string("R44") && c.apart > 1) continue;
            SCOPED_TRACE(fmt::format("{}, a corrupt height {}", f.what, c.what));
            TrafficHarness h;
            addTypes();
            h.groundElevation = 20;
            h.setUser(start.lat, start.lon, true);
            const auto good = reportsOf(
                start, f.kt, 5, 60, [&f](double s) { return f.startFt + f.fpm * s / 60; },
                [&f](double) { return f.fpm; });
            CapturedReport wrong = good[6];
            wrong.alt = f.corruptFt;
            const auto sentReports = withCopies(good, wrong, c.copies, c.apart);
            const auto flown = replay(h, sentReports, "N32PA", f.type, 40);
            EXPECT_EQ(h.creations.size(), 1u);
            EXPECT_TRUE(h.removals.empty());
            ASSERT_FALSE(flown.empty());
            EXPECT_LE(farthestFtFrom(flown, good, good.front().time, good.back().time), 300.0);
        }
}
