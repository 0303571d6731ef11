// Aircraft on the ground through the feed's frozen positions and long silences, played report by
// report through the intake and the motion against the harness's simulator, and what a pilot
// standing by sees of them: how often each is created, whether it goes while it is reported, how
// fast it runs on the ground, and how long it stands on the ground under reports in the air.
#include "foundation/geometry.h"
#include "traffic/state/traffic_state.h"
#include "../flown_flights.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace qtr;
using namespace qtest;

namespace {

constexpr double fieldElevation = 60; // ft
const LatLon field{25.25, 55.36};
constexpr double feedDelaySeconds = 30; // the harness's reports fall due 3000 ticks after they are fed
constexpr double reportEvery = 10;      // s

using Type = AircraftType;
const Type airliner{"A320", categoryLarge, 0.0096};
const Type businessJet{"C56X", categoryBuzjets, 0.0043};
const Type lightAircraft{"C172", categoryLight, 0.0030};

// A report as the feed gives it, east along the field's taxiway unless it says otherwise.
CapturedReport taxiing(double time, LatLon at, double kt, double alt = 0, double track = 90)
{
    return CapturedReport{at.lat, at.lon, alt, alt > 0 ? 1500.0 : 0.0, track, kt, time, kt};
}

// What a pilot standing by saw of one flight played at its reports' own times.
struct Seen {
    int created = 0;
    std::vector<double> createdAt, removedAt; // feed seconds the simulator then showed
    // The fastest over any 5 s on the ground (kt), up to the feed time given to play(), and at all.
    double fastestOnGroundKt = 0, fastestEverOnGroundKt = 0;
    // The longest stretch (s) an object stood or ran on the ground while the last report due was
    // in the air.
    double longestOnGroundUnderAirborne = 0;
    // Metres from where the reports put the aircraft, from the feed time given to play() on.
    double farthestFromReportsM = 0;
};

// A point so many metres from another along a bearing (degrees).
LatLon metresOn(LatLon from, double bearingDeg, double metres)
{
    return destinationPoint(from, bearingDeg * degToRad, metresToNm(metres) * feetPerNm);
}

// Plays the reports (one flight, fed at their times), shows each pass's poses as the feed time
// they stand for (30 s behind), and measures them.
Seen play(TrafficHarness& h, const Type& type, const std::vector<CapturedReport>& reports, double groundUntil,
          double nearFrom)
{
    constexpr std::uint32_t id = replayedFlightId;
    const double start = reports.front().time;
    const int total = static_cast<int>((reports.back().time - start + feedDelaySeconds + 20) * 100);
    std::size_t next = 0;
    Seen seen;
    std::map<std::uint32_t, std::vector<std::pair<double, LatLon>>> onGround; // per object
    double underAirborneSince = -1;
    for (int pass = 0; pass <= total; ++pass) {
        while (next < reports.size() && (reports[next].time - start) * 100 <= pass) {
            const CapturedReport& c = reports[next++];
            auto r = TrafficHarness::report(id, "TST123", type.code, c.lat, c.lon, c.alt, c.speed, c.track, c.time);
            r.position.verticalSpeed = c.vs;
            h.feed(r);
        }
        h.pass();
        const double shown = start + pass / 100.0 - feedDelaySeconds;
        for (; seen.created < static_cast<int>(h.creations.size()); ++seen.created) seen.createdAt.push_back(shown);
        while (seen.removedAt.size() < h.removals.size()) seen.removedAt.push_back(shown);
        const auto a = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                    [](const LiveAircraft& l) { return l.flightId == id && l.state == stateActive; });
        const PositionUpdate* pose = nullptr;
        if (a != liveAircraft.end())
            for (const PositionUpdate& p : h.poses.back())
                if (p.objectId == a->objectid) pose = &p;
        // The report due last: the one the pilot's reports show at this moment.
        const auto due = std::find_if(reports.rbegin(), reports.rend(),
                                      [shown](const CapturedReport& c) { return c.time <= shown; });
        const bool groundShown = pose != nullptr && a->onGround;
        if (groundShown && due != reports.rend() && due->alt > 0) {
            if (underAirborneSince < 0) underAirborneSince = shown;
            seen.longestOnGroundUnderAirborne = std::max(seen.longestOnGroundUnderAirborne, shown - underAirborneSince);
        } else {
            underAirborneSince = -1;
        }
        if (pose == nullptr) continue;
        const LatLon at{pose->latitude, pose->longitude};
        if (groundShown) {
            auto& track = onGround[pose->objectId];
            track.emplace_back(shown, at);
            const auto fiveBack =
                std::find_if(track.begin(), track.end(), [shown](const auto& e) { return e.first >= shown - 5.0; });
            if (fiveBack != track.begin() && shown - (fiveBack - 1)->first <= 5.5) {
                const double kt = distanceNm((fiveBack - 1)->second, at) * 3600 / (shown - (fiveBack - 1)->first);
                seen.fastestEverOnGroundKt = std::max(seen.fastestEverOnGroundKt, kt);
                if (shown <= groundUntil) seen.fastestOnGroundKt = std::max(seen.fastestOnGroundKt, kt);
            }
        } else {
            onGround.erase(pose->objectId);
        }
        if (shown >= nearFrom && shown <= reports.back().time)
            seen.farthestFromReportsM =
                std::max(seen.farthestFromReportsM, distanceNm(at, reportedAt(reports, shown).first) * 1852.0);
    }
    return seen;
}

void install(TrafficHarness& h, const Type& type)
{
    TrafficHarness::addType(type.code, type.category, type.radiusNm);
    TrafficHarness::addLivery("", type.code, std::string("Generic ") + type.code);
    TrafficHarness::setParkAirport("OMDB", field.lat, field.lon, fieldElevation, {});
    h.groundElevation = fieldElevation;
    h.setUser(field.lat, field.lon, true, fieldElevation);
}

} // namespace

// The 2019 feed freezes a taxiing aircraft's position for a minute or more, sending its last
// position again under new times while its speed says it taxis on, and then reports it hundreds of
// metres on: UAE509 (B77W, Dubai) frozen for 78 s at 13 kt, its next report 388 m on at 29 kt.
// Counted from each repeat, that way looked like a jump, and the aircraft was removed and created
// again. It is created once wherever its reports stay within what it can have taxied since its
// position froze, never runs faster than a taxi, and keeps up with its reports once they move
// again. A report 3 km off is another aircraft's under the same id, and one 500 m on, 10 s after
// the aircraft stood still for 90 s by its reports, is no way it taxied: it goes, and its
// reports create it again.
TEST(GroundHolds, AFrozenTaxiIsFollowedWhereItCanHaveTaxied)
{
    struct Case {
        const char* name;
        const Type& type;
        double kt;       // reported before the freeze
        double frozenKt; // reported with the position the feed repeats
        double frozenS;  // how long it repeats it
        double onMetres; // where the next report lies from the frozen position
        double nextKt;   // that report's speed, and the speed after it
        int created;
        double silenceS = 0; // how long the feed then says nothing before that report
    };
    const Case cases[]{
        {"an airliner frozen 15 s at 25 kt", airliner, 25, 25, 15, 320, 25, 1},
        {"an airliner frozen 45 s at 20 kt", airliner, 20, 20, 45, 560, 20, 1},
        {"an airliner frozen 60 s at 10 kt, 25 kt after", airliner, 10, 10, 60, 600, 25, 1},
        {"a business jet frozen 60 s at 15 kt", businessJet, 15, 15, 60, 540, 15, 1},
        {"a light aircraft frozen 90 s at 10 kt", lightAircraft, 10, 10, 90, 510, 10, 1},
        {"a light aircraft frozen 90 s at 5 kt", lightAircraft, 5, 5, 90, 250, 5, 1},
        {"another aircraft's report 3 km off", airliner, 15, 15, 30, 3000, 15, 2},
        {"an airliner standing 90 s, then 500 m on", airliner, 15, 0, 90, 500, 15, 2},
        // Not frozen: its position moved with its last report, and the next one, 700 m on after a
        // silence of 40 s, lies beyond what it taxies in that time.
        {"an airliner taxiing on, silent 40 s, then 700 m on", airliner, 15, 15, 0, 700, 15, 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficHarness h;
        install(h, c.type);
        std::vector<CapturedReport> reports;
        const LatLon start = metresOn(field, 270, 1500);
        // Reports 8 to 12 s apart, as the feed sends them.
        const double jitter[] = {0, 1, -1, 2, -2};
        double t = 1000;
        LatLon at = start;
        int k = 0;
        for (; k < 6; ++k, t += reportEvery + jitter[k % 5]) {
            at = eastAfter(start, c.kt, t - 1000);
            reports.push_back(taxiing(t, at, c.kt));
        }
        // The position creeps on by the feed's rounding (0.0001 degree, 11 m), then stands.
        at = metresOn(at, 90, 11);
        const double frozeAt = t;
        for (; t - frozeAt <= c.frozenS; ++k, t += reportEvery + jitter[k % 5])
            reports.push_back(taxiing(t, at, c.frozenKt));
        t += c.silenceS;
        const double moved = t;
        const LatLon on = metresOn(at, 90, c.onMetres);
        for (int n = 0; n < 8; ++n, ++k, t += reportEvery + jitter[k % 5])
            reports.push_back(taxiing(t, eastAfter(on, c.nextKt, t - moved), c.nextKt));
        const Seen seen = play(h, c.type, reports, reports.back().time, moved + 60);
        EXPECT_EQ(seen.created, c.created);
        if (c.created == 1) {
            EXPECT_TRUE(seen.removedAt.empty()) << "removed at " << seen.removedAt.front();
            // No farther behind its reports than a taxiing aircraft may be late (10 s).
            EXPECT_LE(seen.farthestFromReportsM, ktToMetresPerSecond(c.nextKt) * 10 + 30);
        }
        EXPECT_LE(seen.fastestOnGroundKt, 30.0);
    }
}

// A taxiing aircraft held where its reports stopped, through a silence of 1 to 8 minutes. Reported
// again on the ground within what it can have taxied (two minutes' worth at most), it taxies on
// from its hold; farther, the report is another aircraft's or another place, and it goes. Reported
// taking off, it takes off from its hold where that run can reach the report by the time it falls
// due, and goes at once where it cannot, to be created again at its reports in the air: GFA513
// (A320, Dubai) came back after 446 s on its take-off roll 1.8 km away, behind its hold, and then
// climbing; it was held on the ground under them for 3.5 minutes, until one lay 23 km off, and
// departures from such holds dashed along the ground at up to 727 kt to reach reports kilometres on.
// A roll no farther than a take-off reaches, but behind the hold, is no take-off from there either.
TEST(GroundHolds, AHeldAircraftTaxiesOnTakesOffOrGoesAsItsReportsComeBack)
{
    struct Case {
        const char* name;
        const Type& type;
        double silentS;
        // Its first report after the silence, from where it held, and those after it, 10 s apart
        // on its track: on the ground, or from the groundReports-th on climbing.
        double metres, bearing, kt, track;
        int groundReports;
        int created;
    };
    const Case cases[]{
        {"an airliner back 2 min later, 150 m on", airliner, 120, 150, 90, 15, 90, 5, 1},
        {"a light aircraft back 8 min later, 200 m on", lightAircraft, 480, 200, 90, 10, 90, 5, 1},
        {"an airliner back 5 min later, 3 km off", airliner, 300, 3000, 45, 15, 45, 5, 2},
        {"an airliner back 1 min later, climbing away 800 m ahead", airliner, 60, 800, 90, 150, 90, 0, 1},
        {"a business jet back 4 min later, climbing 6 km off", businessJet, 240, 6000, 80, 180, 80, 0, 2},
        {"an airliner back 8 min later, climbing 10 km off", airliner, 480, 10000, 100, 200, 100, 0, 2},
        {"an airliner back 7.5 min later rolling 1 km behind its hold", airliner, 446, 1000, 110, 130, 300, 2, 2},
    };
    constexpr double climbFtEachReport = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficHarness h;
        install(h, c.type);
        std::vector<CapturedReport> reports;
        const LatLon start = metresOn(field, 270, 800);
        double t = 1000;
        for (int k = 0; k < 6; ++k, t += reportEvery) reports.push_back(taxiing(t, eastAfter(start, 15, t - 1000), 15));
        const LatLon held{reports.back().lat, reports.back().lon};
        t += c.silentS - reportEvery;
        const double backAt = t;
        const LatLon back = metresOn(held, c.bearing, c.metres);
        for (int k = 0; k < 5; ++k, t += reportEvery) {
            const double alt = k < c.groundReports ? 0 : 200 + (k - c.groundReports) * climbFtEachReport;
            reports.push_back(
                taxiing(t, metresOn(back, c.track, ktToMetresPerSecond(c.kt) * (t - backAt)), c.kt, alt, c.track));
        }
        const bool takesOff = c.groundReports < 5;
        // It taxies until its reports come back, and on while they come back taxiing.
        const Seen seen = play(h, c.type, reports, takesOff ? backAt - feedDelaySeconds : t, backAt);
        EXPECT_EQ(seen.created, c.created);
        if (c.created == 1) {
            EXPECT_TRUE(seen.removedAt.empty()) << "removed at " << seen.removedAt.front();
        } else {
            // Gone by the time its reports are elsewhere, and back at them within two reports.
            EXPECT_TRUE(seen.removedAt.size() == 1 && seen.removedAt.front() <= backAt);
            EXPECT_TRUE(seen.createdAt.size() == 2 && seen.createdAt.back() <= backAt + 2 * reportEvery);
        }
        EXPECT_LE(seen.fastestOnGroundKt, 30.0);
        // A take-off from its hold runs no faster than its reports climb away.
        if (takesOff) {
            EXPECT_LE(seen.fastestEverOnGroundKt, c.kt);
        }
        EXPECT_LE(seen.longestOnGroundUnderAirborne, 3.0);
    }
}

// The feed freezes a take-off roll's position too: AIC906 (A321, Dubai) was reported at 74 kt and
// 8 s later at the same place and speed, then at 155 kt 1.4 km on and again there, then climbing.
// The repeat was taken as a stop: the aircraft stood 20 s on the runway, ran after its reports and
// jumped the last 600 m at 1,100 kt. A position given again at a roll's speed is one the feed froze,
// not a stop: the roll goes on, no faster than its reports run, and takes off with them.
TEST(GroundHolds, ATakeOffRollTheFeedFrozeRollsOn)
{
    struct Case {
        double perSecond; // kt a second the roll speeds up by
        double frozenKt;  // the roll's speed where the feed repeats its position: its first roll
                          // report (the first at 43 kt or more), or a later one
        int repeats;      // how often, a report interval apart
    };
    const Case cases[]{{3, 43, 1}, {4, 43, 1}, {5, 43, 1}, {5, 43, 2}, {4, 100, 1}, {3, 130, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.perSecond) + " kt/s, frozen from " + std::to_string(c.frozenKt) + " kt " +
                     std::to_string(c.repeats) + " times");
        TrafficHarness h;
        install(h, airliner);
        std::vector<CapturedReport> reports;
        double t = 1000;
        LatLon at = metresOn(field, 270, 2000);
        for (int k = 0; k < 4; ++k, t += reportEvery) {
            reports.push_back(taxiing(t, at, 20));
            at = eastAfter(at, 20, reportEvery);
        }
        // Speeding up from 20 kt, reported every 9 s; the feed repeats the report at the frozen
        // speed; lifting off at 160 kt, climbing at 1,500 ft/min.
        constexpr double step = 9;
        const double perSecond = c.perSecond;
        double kt = 20, ft = 0;
        int frozenLeft = -1;
        CapturedReport frozen{};
        while (ft < 1500) {
            const double next = kt + perSecond * step;
            at = eastAfter(at, kt < 160 ? (kt + std::min(next, 175.0)) / 2 : kt, step);
            if (kt >= 160) ft += 1500 * step / 60;
            kt = std::min(next, 175.0);
            t += step;
            if (frozenLeft < 0 && kt >= c.frozenKt) {
                frozen = taxiing(t, at, kt);
                frozenLeft = c.repeats;
                reports.push_back(frozen);
            } else if (frozenLeft > 0) {
                --frozenLeft;
                reports.push_back(frozen);
                reports.back().time = t;
            } else {
                reports.push_back(taxiing(t, at, kt, ft > 0 ? fieldElevation + ft : 0));
            }
        }
        const Seen seen = play(h, airliner, reports, reports.back().time, reports.back().time);
        EXPECT_EQ(seen.created, 1);
        EXPECT_TRUE(seen.removedAt.empty());
        // No faster on the ground than its roll is reported at lift-off, and a quarter more.
        EXPECT_LE(seen.fastestEverOnGroundKt, 1.25 * 160);
    }
}
