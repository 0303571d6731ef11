// The check of each report against its own flight, swept across what the feed sends, through the
// intake and the motion together: reports fed into the traffic manager at their own times, passes
// run, the poses read from the harness's simulator. Each sweep asserts what a pilot beside the
// aircraft sees: created once, never removed while reported, within a bound of the good reports.
#include "foundation/geometry.h"
#include "traffic/state/records.h"
#include "traffic/state/traffic_state.h"
#include "../flown_flights.h"
#include "../traffic_harness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace qtr;
using namespace qtest;

namespace {

// White Plains, where the user is parked, and the ground around it.
constexpr LatLon whitePlains{41.067, -73.708};
constexpr double whitePlainsFt = 439;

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

// Reports of several flights, each fed at its own time (s of the feed's clock).
struct Fed {
    double time;
    TrafficReport report;
};

// Feeds the reports at their times, one pass per 10 ms, until `after` seconds past the last.
void play(TrafficHarness& h, std::vector<Fed> reports, double after)
{
    std::stable_sort(reports.begin(), reports.end(), [](const Fed& a, const Fed& b) { return a.time < b.time; });
    const double start = reports.front().time;
    const int total = static_cast<int>((reports.back().time - start + after) * 100);
    std::size_t next = 0;
    for (int pass = 0; pass <= total; ++pass) {
        for (; next < reports.size() && (reports[next].time - start) * 100 <= pass; ++next) {
            // Due 30 s after it is heard, as the reader makes it.
            reports[next].report.position.time = tickCount.load() + 3000;
            h.feed(reports[next].report);
        }
        h.pass();
    }
}

std::size_t creationsOf(const TrafficHarness& h, std::uint32_t flightId)
{
    return static_cast<std::size_t>(
        std::count_if(h.creations.begin(), h.creations.end(),
                      [flightId](const Creation& c) { return c.request.recordId == flightId; }));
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
            // Three times at one place and height, beyond a copy's time, a hovering helicopter's
            // reports are the third in a row that the check takes as the reports agreeing.
            if (f.type == std::string("R44") && c.copies == 3 && c.apart > 1) continue;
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

// A corrupt height 0 to 180 s after a climb levelled off, the way the climb went and against it,
// alone and in copies: taken for the feed's hold of a climbing aircraft's height, one at 10,000 ft
// took a C56X level at 3,000 ft for 55 s up to 3,995 ft, one at 15,000 ft an A320 level for 100 s
// up to 3,717 ft (flown 600 to 750 ft above the reports here, the climb toward it held to the
// category's rate). Never more than 300 ft from the good reports (reports every 5 s).
TEST(ReportCheckSweeps, ACorruptHeightAfterALevelOffIsNeverFlown)
{
    struct Flight {
        const char* what;
        const char* type;
        double kt, fpm, corruptFt;
        bool inCopies;
    };
    // Each climbs to 3,000 ft, level from 15 s on.
    const Flight flights[]{
        {"a C56X, a corrupt height above", "C56X", 250, 3000, 10000, true},
        {"an A320, a corrupt height above", "A320", 250, 2400, 15000, true},
        {"a C56X, a corrupt height below", "C56X", 250, 3000, 500, false},
    };
    const LatLon start{41.07, -73.71};
    constexpr double levelOff = 15;
    for (const Flight& f : flights)
        for (const double after : {0.0, 10.0, 30.0, 55.0, 100.0, 119.0, 121.0, 180.0})
            for (const int copies : {1, 6}) {
                if (copies > 1 && !f.inCopies) continue;
                SCOPED_TRACE(fmt::format("{} {} s after the level-off, {} cop{}", f.what, after, copies,
                                         copies > 1 ? "ies" : "y"));
                TrafficHarness h;
                addTypes();
                h.groundElevation = 400;
                h.setUser(start.lat, start.lon, true);
                const auto climbed = [&f](double s) { return 3000.0 - f.fpm * std::max(levelOff - s, 0.0) / 60; };
                const auto good = reportsOf(start, f.kt, 5, levelOff + after + 20, climbed,
                                            [&f](double s) { return s < levelOff ? f.fpm : 0.0; });
                const LatLon there = eastAfter(start, f.kt, levelOff + after);
                const CapturedReport wrong{there.lat, there.lon, f.corruptFt, 0, 90, f.kt, 1000 + levelOff + after,
                                           f.kt};
                const auto flown = replay(h, withCopies(good, wrong, copies, 0.03), "N56X", f.type, 35);
                EXPECT_EQ(h.creations.size(), 1u);
                EXPECT_TRUE(h.removals.empty());
                EXPECT_LE(farthestFtFrom(flown, good, good.front().time, good.back().time), 300.0);
            }
}

// The 2019 feed holds a climbing aircraft's whole report (height, speed, vertical speed) for a
// while and then steps to where the aircraft is. A step its category climbs in the time since the
// last report is taken at once, a larger one when the next report bears it out, and either is
// flown in its reports' time: within 600 ft of the reports but from the last report of the hold
// to 5 s after the report after the step. Reports every 10 s; the business jets and the A320
// climbing at 2,000 to 3,500 ft/min, their heights held 20 to 60 s twice; and a height held 205 s,
// level and then climbing (a C56X was flown 2,951 ft below its reports for 25 s after one, a C25B
// 1,561 ft below for 20 s: each step flown at the category's climb over 20 to 25 s).
TEST(ReportCheckSweeps, AHeldHeightThatStepsIsFlownWithItsReports)
{
    struct Climb {
        const char* what;
        const char* type;
        double kt, fpm;
        double climbFrom;                             // s: level at 4,000 ft until then
        std::vector<std::pair<double, double>> holds; // s: the reports from..to give the height at from
        double seconds;
    };
    const auto twice = [](double held) {
        return std::vector<std::pair<double, double>>{{20, 20 + held}, {60 + held, 60 + 2 * held}};
    };
    const Climb climbs[]{
        {"a C56X at 3,000 ft/min, held 20 s", "C56X", 250, 3000, 0, twice(20), 170},
        {"a C56X at 3,000 ft/min, held 60 s", "C56X", 250, 3000, 0, twice(60), 250},
        {"a C25B at 2,000 ft/min, held 30 s", "C25B", 230, 2000, 0, twice(30), 190},
        {"a C25B at 3,500 ft/min, held 60 s", "C25B", 230, 3500, 0, twice(60), 250},
        {"an A320 at 2,000 ft/min, held 40 s", "A320", 250, 2000, 0, twice(40), 210},
        {"an A320 at 3,500 ft/min, held 60 s", "A320", 250, 3500, 0, twice(60), 250},
        {"a C56X held 205 s, the last 60 climbing at 3,000 ft/min", "C56X", 250, 3000, 165, {{20, 225}}, 285},
        {"a C25B held 205 s, the last 60 climbing at 2,500 ft/min", "C25B", 230, 2500, 165, {{20, 225}}, 285},
    };
    const LatLon start{41.07, -73.71};
    for (const Climb& c : climbs) {
        SCOPED_TRACE(c.what);
        TrafficHarness h;
        addTypes();
        h.groundElevation = 400;
        h.setUser(start.lat, start.lon, true);
        const auto truth = [&c](double s) { return 4000.0 + c.fpm * std::max(s - c.climbFrom, 0.0) / 60; };
        const auto reported = [&c, &truth](double s) {
            for (const auto& [from, to] : c.holds)
                if (s >= from && s <= to) return truth(from);
            return truth(s);
        };
        const auto reports =
            reportsOf(start, c.kt, 10, c.seconds, reported, [&c](double s) { return s < c.climbFrom ? 0.0 : c.fpm; });
        const auto flown = replay(h, reports, "N56X", c.type, 35);
        EXPECT_EQ(h.creations.size(), 1u);
        EXPECT_TRUE(h.removals.empty());
        // Between the last report of each hold and 5 s after the report that confirms its step
        // (the step's own report is the next one, its confirmation the one after), the aircraft
        // climbs from the one to the other.
        double farthest = 0, from = reports.front().time;
        for (const auto& [heldFrom, heldTo] : c.holds) {
            const auto step = std::find_if(reports.begin(), reports.end(),
                                           [to = heldTo](const CapturedReport& r) { return r.time > 1000 + to; });
            farthest = std::max(farthest, farthestFtFrom(flown, reports, from, std::prev(step)->time));
            from = std::next(step)->time + 5;
        }
        farthest = std::max(farthest, farthestFtFrom(flown, reports, from, reports.back().time));
        EXPECT_LE(farthest, 600.0);
    }
}

// The 2019 feed gives an aircraft without a callsign its type code as one: a CL30 climbing out of
// White Plains was refused as the second id of another "CL30" that had landed 30 to 40 km away 6 to
// 11 minutes before, and was never shown, as the reach grew with the time since that flight's last
// report, however long. A second id (same callsign and type, another flight id) on the ground at
// White Plains or climbing out of it at 1,000 ft, 30 s to 11 minutes after the last report of a
// live flight that landed at White Plains or 35 km west of it: refused only while that flight
// could be there, created once otherwise; the live flight stays where it landed all along.
TEST(ReportCheckSweeps, ASecondIdIsRefusedOnlyWhileItsLiveFlightCouldBeThere)
{
    struct Case {
        const char* where;
        double landedKm; // west of White Plains
        bool climbing;   // the second id: climbing out at 1,000 ft, or taxiing
        double silence;  // s from the live flight's last report to the second id's first
        bool created;
    };
    std::vector<Case> cases;
    for (const bool climbing : {false, true}) {
        cases.push_back({"landed at White Plains", 0, climbing, 30, false});
        cases.push_back({"landed at White Plains", 0, climbing, 100, false});
        cases.push_back({"landed at White Plains", 0, climbing, 360, true});
        cases.push_back({"landed at White Plains", 0, climbing, 660, true});
        cases.push_back({"landed 35 km away", 35, climbing, 30, true});
        cases.push_back({"landed 35 km away", 35, climbing, 100, false});
        cases.push_back({"landed 35 km away", 35, climbing, 360, true});
        cases.push_back({"landed 35 km away", 35, climbing, 660, true});
    }
    constexpr std::uint32_t live = 10710001, second = 10710002;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("a live CL30 {}, a second id {} {} s after its last report", c.where,
                                 c.climbing ? "climbing out at 1,000 ft" : "taxiing", c.silence));
        TrafficHarness h;
        addTypes();
        TrafficHarness::setParkAirport("KHPN", whitePlains.lat, whitePlains.lon, whitePlainsFt, {});
        h.groundElevation = whitePlainsFt;
        h.setUser(whitePlains.lat, whitePlains.lon, true);
        // The live flight's final from the west at 140 kt, its touchdown at the field and its roll
        // to a stop, reports every 5 s.
        const LatLon field = destinationPoint(whitePlains, 270 * degToRad, c.landedKm * 1000 / 0.3048);
        std::vector<Fed> fed;
        double east = -140.0 * 65 / 3600; // nm from the field
        const double rolled[]{120, 90, 60, 35, 20, 10, 0, 0};
        for (int k = 0; k <= 20; ++k) {
            const double t = 1000.0 + 5 * k;
            const double kt = k <= 12 ? 140.0 : rolled[k - 13];
            const LatLon p = destinationPoint(field, 90 * degToRad, east * feetPerNm);
            TrafficReport r = TrafficHarness::report(live, "CL30", "CL30", p.lat, p.lon,
                                                     k <= 12 ? whitePlainsFt + 1100 - 80.0 * k : 0, kt, 90, t);
            r.position.verticalSpeed = k <= 12 ? -960 : 0;
            fed.push_back({t, r});
            east += kt * 5 / 3600;
        }
        const double lastLive = fed.back().time;
        // The second id half a mile north of White Plains, heading north, four reports 5 s apart.
        for (int k = 0; k < 4; ++k) {
            const double t = lastLive + c.silence + 5 * k;
            const double kt = c.climbing ? 160 : 15;
            const LatLon p = destinationPoint(whitePlains, 0, (0.5 + kt * 5 * k / 3600) * feetPerNm);
            TrafficReport r = TrafficHarness::report(second, "CL30", "CL30", p.lat, p.lon,
                                                     c.climbing ? 1000 + 2000.0 * 5 * k / 60 : 0, kt, 0, t);
            r.position.verticalSpeed = c.climbing ? 2000 : 0;
            fed.push_back({t, r});
        }
        play(h, fed, 35);
        EXPECT_EQ(creationsOf(h, live), 1u);
        EXPECT_EQ(creationsOf(h, second), c.created ? 1u : 0u);
        EXPECT_TRUE(h.removals.empty());
    }
}

// A corrupt height on three reports in a row is taken with the third, as the reports agreeing
// against the last one taken; nothing but that rule bears it out. Climbed in the time of its leg
// as a step off the held level would be, it threw a helicopter level at 800 ft up to 32,324 ft at
// 126,000 ft/min, an A320 level at 10,000 ft up 22,000 ft. Climbed toward at no more than twice its
// category's climb (what the cap allows where reported vertical speeds say a faster climb).
TEST(ReportCheckSweeps, ACorruptHeightTakenAsTheThirdInARowIsClimbedAsTheCategoryClimbs)
{
    struct Flight {
        const char* what;
        const char* type;
        std::uint32_t category;
        double kt, levelFt;
    };
    const Flight flights[]{
        {"a PA32 level at 3,000 ft", "PA32", categoryLight, 110, 3000},
        {"an A320 level at 10,000 ft", "A320", categoryLarge, 250, 10000},
        {"an R44 level at 800 ft", "R44", categoryRotorcraft, 60, 800},
    };
    const LatLon start{34.20, -119.10};
    for (const Flight& f : flights) {
        SCOPED_TRACE(f.what);
        TrafficHarness h;
        addTypes();
        h.groundElevation = 20;
        h.setUser(start.lat, start.lon, true);
        auto reports = reportsOf(
            start, f.kt, 5, 60, [&f](double) { return f.levelFt; }, [](double) { return 0.0; });
        for (std::size_t k = 6; k <= 8; ++k) reports[k].alt = 32324;
        const auto flown = replay(h, reports, "N32PA", f.type, 40);
        EXPECT_EQ(h.creations.size(), 1u);
        double fastestFpm = 0;
        for (std::size_t k = 100; k < flown.size(); ++k)
            fastestFpm = std::max(
                fastestFpm, (flown[k].alt - flown[k - 100].alt) * 60 / (flown[k].feedTime - flown[k - 100].feedTime));
        EXPECT_LE(fastestFpm, 2 * categoryMaxClimbRate(f.category) * 6000 + 1);
    }
}
