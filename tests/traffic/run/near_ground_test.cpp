// What a pilot beside the runway sees of aircraft whose feed stops near the ground: reports fed
// through the intake at their own times, the motion run pass by pass, the poses read from the
// harness's simulator. The feed freezes (its last position sent again, which the intake drops)
// on a final flown descending or, as the real feed sends it, with its last heights held, or on a
// climb-out; then its reports resume on the ground behind or ahead, at another field, in the air,
// or not at all.
#include "airports/runways.h"
#include "foundation/geometry.h"
#include "links/udp_receiver.h"
#include "traffic/flights/motion.h"
#include "traffic/state/traffic_state.h"
#include "../flown_flights.h"
#include "../traffic_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace qtr;
using namespace qtest;

namespace {

constexpr double fieldFt = 300; // the ground everywhere, and the runways' elevation
constexpr double runwayCourseDeg = 90;
const LatLon threshold{40.0, -74.0};
constexpr double runwayM = 2500;

// East of the threshold along the runway's centre line (west where negative), north of it.
LatLon onRunway(double pastThresholdM, double northM = 0)
{
    const LatLon along = destinationPoint(threshold, runwayCourseDeg * degToRad, pastThresholdM / 0.3048);
    return destinationPoint(along, 0, northM / 0.3048);
}

enum class Field { park, other, none };
// What the reckoning does before the reports resume (or at all, where they end): lands the aircraft
// on the runway, lands it nowhere, or either.
enum class Lands { maybe, first, never };
enum class Final { descending, held, climbing };
enum class Next { none, ground, goAround, lowPass, climbOut, flare };

// What the reports say after the freeze: where the first of them lies (m past the threshold, m
// north of the centre line), and on the ground its track and speed, in the air its height.
struct Then {
    Next kind = Next::none;
    double pastM = 0, northM = 0, track = 90, kt = 0, ft = 0;
};
Then endsThere() { return Then{}; }
Then onTheGround(double pastM, double northM, double track, double kt)
{
    return Then{Next::ground, pastM, northM, track, kt};
}
Then inTheAir(Next kind, double pastM, double ft) { return Then{kind, pastM, 0, 90, 0, ft}; }

struct Row {
    const char* name;
    const char* type;
    std::uint32_t category;
    double kt;      // on its final, east along the runway's course
    Field field;    // the runway it flies toward: the user's, another field's, none there
    double lastFt;  // its last report, above the field
    double lastM;   // and past the threshold (before it where negative)
    Final final;    // how its reports came to it
    double freezeS; // its last position sent again for so long
    Then next;
    Lands lands = Lands::maybe;
    // Its reports themselves turn it round: on the ground behind an aircraft climbing away, they
    // show no landing the reckoning could have made, and are flown to as they always were, never
    // put down at.
    bool flownBackToItsReport = false;
    // Its final flown beside the runway's centre line (m south of it at its last report), at an
    // angle to the runway's course (deg, toward the line where positive).
    double southM = 0, angleDeg = 0;
    int qnh = 1013; // hPa, the day's pressure
};

// The reports of one row: 8 on the final 5 s apart, the freeze, then what comes next.
struct Feed {
    std::vector<CapturedReport> all;   // as fed, the freeze's repeats too
    std::vector<CapturedReport> shown; // what the reports say of where it is, without the repeats
    double lastFinal = 0, resume = 0;
};

Feed feedOf(const Row& r)
{
    Feed f;
    const double t0 = 1000;
    const double metresPerS = ktToMetresPerSecond(r.kt);
    // A 3-degree descent at the final's speed.
    const double descentFpm = -r.kt * feetPerNm / 60.0 * std::tan(glidePathDeg * degToRad);
    const LatLon last = onRunway(r.lastM, -r.southM);
    const double track = runwayCourseDeg - r.angleDeg;
    for (int k = 0; k < 8; ++k) {
        const double beforeS = 5.0 * (7 - k);
        const LatLon p = destinationPoint(last, (track + 180) * degToRad, metresPerS * beforeS / 0.3048);
        double alt = fieldFt + r.lastFt, vs = 0;
        switch (r.final) {
        case Final::descending:
            vs = descentFpm;
            alt -= vs * beforeS / 60;
            break;
        case Final::held: // the last heights held: the last three reports at one height
            alt -= descentFpm * std::max(beforeS - 10.0, 0.0) / 60;
            vs = beforeS > 10.0 ? descentFpm : 0.0;
            break;
        case Final::climbing:
            vs = 500;
            alt -= vs * beforeS / 60;
            break;
        }
        f.all.push_back({p.lat, p.lon, alt, vs, track, r.kt, t0 + 5 * k, r.kt});
    }
    f.shown = f.all;
    f.lastFinal = f.all.back().time;
    const CapturedReport frozen = f.all.back();
    for (double s = 5; s <= r.freezeS; s += 5) {
        f.all.push_back(frozen);
        f.all.back().time += s;
    }
    f.resume = f.lastFinal + r.freezeS + 5;
    std::vector<CapturedReport> next;
    const Then& n = r.next;
    switch (n.kind) {
    case Next::none:
        break;
    case Next::ground: {
        LatLon p = onRunway(n.pastM, n.northM);
        for (int k = 0; k < 4; ++k) {
            next.push_back({p.lat, p.lon, 0, 0, n.track, n.kt, f.resume + 10 * k, n.kt});
            p = destinationPoint(p, n.track * degToRad, ktToMetresPerSecond(n.kt) * 10 / 0.3048);
        }
        next.push_back({next.back().lat, next.back().lon, 0, 0, n.track, 0, f.resume + 40, 0});
        break;
    }
    case Next::flare: {
        // In its flare over the runway, sinking, and frozen there for a minute, as the feed holds
        // an airliner's last position and height while it lands.
        const LatLon p = onRunway(n.pastM);
        const double kt = r.kt;
        for (int k = 0; k <= 6; ++k)
            next.push_back({p.lat, p.lon, fieldFt + n.ft, -900, runwayCourseDeg, kt, f.resume + 10 * k, kt});
        break;
    }
    case Next::goAround:
    case Next::lowPass:
    case Next::climbOut: {
        // Climbing away (or level for a low pass) along the runway's course, 5 s apart.
        const double vs = n.kind == Next::lowPass ? 0 : 1500;
        const double kt = std::max(r.kt, 100.0);
        for (int k = 0; k < 8; ++k) {
            const LatLon p = onRunway(n.pastM + ktToMetresPerSecond(kt) * 5 * k);
            next.push_back(
                {p.lat, p.lon, fieldFt + n.ft + vs * 5 * k / 60, vs, runwayCourseDeg, kt, f.resume + 5 * k, kt});
        }
        break;
    }
    }
    f.all.insert(f.all.end(), next.begin(), next.end());
    f.shown.insert(f.shown.end(), next.begin(), next.end());
    return f;
}

double offDeg(double a, double b) { return std::fabs(wrapSigned(a - b)) * radToDeg; }

// Where a pose lies against a landing direction: metres past its threshold and beside its line.
struct OnRunway {
    double pastM, besideM;
};
OnRunway against(const LandingDirection& r, const LatLon& p)
{
    const RunwayFinal f = finalOf(r, p);
    return OnRunway{nmToMetres(-f.toThresholdNm), nmToMetres(f.offsetNm)};
}

} // namespace

// Each row is checked against what a pilot watching would accept: created once and never removed
// while reported; on the ground no faster than a landing roll (but for one jump onto a report, the
// put-down); no take-off run after a go-around; no landing off a runway, short of it or against its
// course but where a report on the ground shows one, and a landing the reckoning made rolls out on
// the runway; no float along a runway within 100 ft of it, nor a dive onto the ground; no reversal
// in the air; within 1,000 ft of the reports once they resume. A row whose reckoning lands nowhere
// touches down nowhere before its reports resume, and descends no lower than 500 ft above the
// ground (or where it was).
TEST(NearTheGround, WhatAPilotSeesWhenTheFeedStopsLow)
{
    const Row rows[] = {
        // The feed holds its last heights before it freezes: the leg into the freeze is level, and
        // the aircraft is reckoned down its runway's glide path all the same.
        {"A320 held at 100 ft, taxiing back along the runway (park)", "A320", categoryLarge, 140, Field::park, 100,
         -600, Final::held, 60, onTheGround(300, 0, 270, 15), Lands::first},
        {"A320 held at 100 ft, its report on the runway behind (park)", "A320", categoryLarge, 140, Field::park, 100,
         -600, Final::held, 60, onTheGround(900, 0, 90, 25), Lands::first},
        {"A320 held at 150 ft, its report rolling slowly on the runway just ahead (park)", "A320", categoryLarge, 140,
         Field::park, 150, -900, Final::held, 40, onTheGround(100, 0, 90, 30), Lands::maybe},
        {"A320 descending at 500 ft, turned off behind (park)", "A320", categoryLarge, 140, Field::park, 500, -2600,
         Final::descending, 90, onTheGround(1200, -150, 180, 15), Lands::first},
        {"A220 held at 79 ft, 4.3 km back after 45 s (other field)", "BCS3", categoryLarge, 130, Field::other, 79, -400,
         Final::held, 45, onTheGround(-3900, 150, 270, 15), Lands::first},
        {"A320 frozen 60 s on final, its reports climbing 2 nm on (park)", "A320", categoryLarge, 140, Field::park, 150,
         -900, Final::descending, 60, inTheAir(Next::goAround, 3700, 600)},
        {"A320 frozen 10 s on final, a low pass at 300 ft (other field)", "A320", categoryLarge, 140, Field::other, 200,
         -1200, Final::descending, 10, inTheAir(Next::lowPass, 400, 300), Lands::never},
        {"A320 frozen 120 s on final, taxiing in (park)", "A320", categoryLarge, 140, Field::park, 700, -3800,
         Final::descending, 120, onTheGround(2300, -200, 0, 15), Lands::first},
        {"B77W held at 1,000 ft, on the runway 2.2 km on (other field)", "B77W", categoryHeavy, 150, Field::other, 1000,
         -5500, Final::held, 90, onTheGround(2200, 0, 90, 30), Lands::first},
        {"C56X held at 300 ft, turned off behind (other field)", "C56X", categoryBuzjets, 120, Field::other, 300, -1600,
         Final::held, 60, onTheGround(800, 120, 0, 15), Lands::first},
        {"C172 held at 80 ft, 5 km back (other field)", "C172", categoryLight, 70, Field::other, 80, -300, Final::held,
         60, onTheGround(-4700, 0, 90, 10), Lands::first},
        {"C172 descending at 200 ft, reports end (park)", "C172", categoryLight, 70, Field::park, 200, -1100,
         Final::descending, 30, endsThere(), Lands::first},
        // Reckoned along its own heading, a King Air landed 850 m beside its runway, 22 degrees off.
        {"BE9L 200 m beside its final, heading 22 degrees away from it, reports end (other field)", "BE9L",
         categoryLight, 120, Field::other, 250, -1400, Final::held, 60, endsThere(), Lands::first, false, 200, -22},
        // The feed holds an airliner's last position and height over the runway while it lands: in
        // its flare over the runway's second half with room left to stop, it lands there (UAE529,
        // UAE619 and KLM427 at Dubai), and a report in its flare after a landing the reckoning made
        // is that landing, no go-around (UAE136).
        {"B77W held at 65 ft over the runway's second half, taxiing off past its end (other field)", "B77W",
         categoryHeavy, 150, Field::other, 65, 1400, Final::held, 80, onTheGround(2700, 100, 0, 15), Lands::first},
        {"B77W frozen 400 m short at 65 ft, then in its flare 1 km down the runway (other field)", "B77W",
         categoryHeavy, 150, Field::other, 65, -400, Final::held, 20, inTheAir(Next::flare, 1000, 65)},
        {"B77W held at 95 ft over the runway's second half, 1,050 m left, turning off (other field)", "B77W",
         categoryHeavy, 150, Field::other, 95, 1450, Final::held, 40, onTheGround(2300, 60, 0, 20), Lands::first},
        {"A321 frozen 600 m short at 40 ft, in its flare 1.8 km down 30 s later (other field)", "A321", categoryLarge,
         145, Field::other, 40, -600, Final::held, 25, inTheAir(Next::flare, 1800, 40)},
        {"A320 frozen 500 m short at 60 ft, then in its flare over the runway's second half (park)", "A320",
         categoryLarge, 140, Field::park, 60, -500, Final::held, 20, inTheAir(Next::flare, 1450, 60)},
        {"F16 held at 300 ft, on the runway ahead (park)", "F16", categoryHighPerf, 160, Field::park, 300, -1700,
         Final::held, 20, onTheGround(1900, 0, 90, 60)},
        // Under a high pressure the descent to a report on the ground sinks at 600 ft/min or more:
        // not the reckoned touchdown's, which comes down onto the runway at its touchdown point.
        {"A320 held at 15 ft 700 m short under a QNH of 1018 (other field)", "A320", categoryLarge, 140, Field::other,
         15, -700, Final::held, 60, endsThere(), Lands::first, false, 0, 0, 1018},
        // Away from any runway's final no landing is reckoned: the descent stops above the ground.
        {"A320 on approach at 450 ft 5 nm out, 1.5 km beside the line, reports end (park)", "A320", categoryLarge, 140,
         Field::park, 450, -9000, Final::descending, 60, endsThere(), Lands::never, false, 1500, 0},
        {"A320 at 450 ft 4 nm short of its runway, reports end (other field)", "A320", categoryLarge, 140, Field::other,
         450, -7400, Final::descending, 30, endsThere(), Lands::first},
        {"A320 at 450 ft over a city, no runway near, on the ground 4 nm on", "A320", categoryLarge, 140, Field::none,
         450, -7400, Final::descending, 30, onTheGround(200, 0, 90, 100), Lands::never},
        {"A320 descending at 450 ft over a city, no runway near, reports end", "A320", categoryLarge, 140, Field::none,
         450, -7400, Final::descending, 60, endsThere(), Lands::never},
        {"C172 descending at 150 ft over a farm, reports end", "C172", categoryLight, 70, Field::none, 150, -300,
         Final::descending, 60, endsThere(), Lands::never},
        {"C172 at 80 ft over a farm, reports end", "C172", categoryLight, 70, Field::none, 80, -300, Final::held, 30,
         endsThere(), Lands::never},
        {"C172 at 80 ft over a farm, on the ground 200 m behind", "C172", categoryLight, 70, Field::none, 80, -300,
         Final::held, 30, onTheGround(-1000, 0, 90, 5), Lands::never},
        {"A320 at 1,000 ft away from any field, climbing 2 nm on", "A320", categoryLarge, 160, Field::none, 1000, -9000,
         Final::descending, 45, inTheAir(Next::goAround, -4000, 1500), Lands::never},
        // Above the glide path over the threshold: a low pass, no final; descending to the floor.
        {"A320 held at 800 ft 1 km short, reports end (park)", "A320", categoryLarge, 140, Field::park, 800, -1000,
         Final::held, 60, endsThere(), Lands::never},
        // Climbing out: no landing, and no put-down on the runway behind.
        {"A320 climbing out at 350 ft, on the ground 1.3 km behind", "A320", categoryLarge, 150, Field::park, 350, 2800,
         Final::climbing, 30, onTheGround(1500, 0, 90, 15), Lands::never, true},
        {"C172 climbing out at 700 ft, climbing on", "C172", categoryLight, 80, Field::park, 700, 4000, Final::climbing,
         30, inTheAir(Next::climbOut, 5500, 1100), Lands::never},
        // A helicopter's pad is for its reports to show.
        {"EC35 at 300 ft, on its pad behind", "EC35", categoryRotorcraft, 60, Field::park, 300, -2000,
         Final::descending, 30, onTheGround(-1900, 0, 90, 0)},
        {"EC35 at 50 ft, reports end", "EC35", categoryRotorcraft, 40, Field::other, 50, -500, Final::held, 60,
         endsThere(), Lands::never},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TrafficHarness h;
        h.groundElevation = fieldFt;
        currentQnh = r.qnh;
        TrafficHarness::addType(r.type, r.category, 0.01);
        TrafficHarness::addLivery("", r.type, std::string(r.type) + " Generic");
        // The user's airport: this runway's field, or one 15 nm north with its own runway.
        const LatLon north = destinationPoint(threshold, 0, 15 * feetPerNm);
        const LatLon park = r.field == Field::park ? onRunway(runwayM / 2) : north;
        TrafficHarness::setParkAirport("KTST", park.lat, park.lon, fieldFt, {});
        h.setUser(park.lat, park.lon, true);
        if (r.field != Field::park) TrafficHarness::addRunway(north, runwayCourseDeg, runwayM, fieldFt);
        if (r.field != Field::none) TrafficHarness::addRunway(threshold, runwayCourseDeg, runwayM, fieldFt);
        const Feed feed = feedOf(r);
        const auto flown = replay(h, feed.all, "TST71", r.type, 150);
        if (flown.size() < 3000) {
            ADD_FAILURE() << "flown for " << flown.size() << " passes only";
            continue;
        }
        EXPECT_EQ(h.creations.size(), 1u) << "created again";
        const double start = feed.all.front().time;
        for (const Removal& removal : h.removals)
            EXPECT_GE(start + (removal.tick - 3000) / 100.0, feed.shown.back().time) << "removed while reported";

        // The runways installed, both ways.
        std::vector<LandingDirection> runways;
        std::vector<LatLon> thresholds;
        if (r.field != Field::none) thresholds.push_back(threshold);
        if (r.field != Field::park) thresholds.push_back(north);
        for (const LatLon& t : thresholds) {
            const RunwayEnd a{"09", t, runwayCourseDeg, fieldFt, 0};
            const RunwayEnd b{"27", destinationPoint(t, runwayCourseDeg * degToRad, runwayM / 0.3048),
                              runwayCourseDeg + 180, fieldFt, 0};
            std::string why;
            const auto both = landingDirections("TEST", a, b, why);
            ASSERT_TRUE(both);
            runways.insert(runways.end(), both->begin(), both->end());
        }
        const bool helicopter = r.category == categoryRotorcraft;
        const auto nearestGroundReportM = [&feed](const LatLon& p) {
            double best = 1e9;
            for (const CapturedReport& c : feed.shown)
                if (c.alt <= 0) best = std::min(best, nmToMetres(distanceNm(p, LatLon{c.lat, c.lon})));
            return best;
        };
        // The jumps of a put-down: onto the ground, onto a report, once at most.
        std::vector<std::size_t> jumps;
        for (std::size_t k = 1; k < flown.size(); ++k)
            if (nmToMetres(distanceNm(flown[k - 1].at, flown[k].at)) > 20.0) jumps.push_back(k);
        EXPECT_LE(jumps.size(), 1u) << "jumped more than once";
        for (const std::size_t k : jumps) {
            EXPECT_TRUE(flown[k].onGround) << "jumped in the air";
            EXPECT_LE(nearestGroundReportM(flown[k].at), 1.0) << "put down off its report";
        }
        const auto jumpWithin = [&jumps](std::size_t from, std::size_t to) {
            return std::any_of(jumps.begin(), jumps.end(), [=](std::size_t k) { return k > from && k <= to; });
        };
        // The report after the freeze reaches the motion 30 s before the pose that stands for its time.
        const double resumeArrives = feed.resume - 30;
        double fastestRollKt = 0, groundKtAtResume = -1, takeOffRunM = 0, worstReversal = 0, widestRollM = 0;
        double worstBelowReportsFt = 0, longestFloatS = 0, floatS = 0, steepestSinkFpm = 0, lowestReckonedFt = 1e9;
        // Where its reports end, all the time after them is the reckoning's; else until its next report
        // comes (30 s before the pose that stands for its time).
        const double reckonedUntil = r.next.kind == Next::none ? 1e9 : feed.resume;
        std::optional<double> firstRunwayTouchdown, firstTouchdown;
        std::vector<std::string> badTouchdowns;
        for (std::size_t k = 1; k < flown.size(); ++k) {
            const FlownPose& p = flown[k];
            const FlownPose& before = flown[k - 1];
            if (p.onGround && !before.onGround && !jumpWithin(k - 1, k + 1)) {
                // A touchdown: on a runway along its course, or where a report on the ground is.
                const bool onARunway = std::any_of(runways.begin(), runways.end(), [&p](const LandingDirection& rw) {
                    const OnRunway o = against(rw, p.at);
                    return o.pastM >= 0 && o.pastM <= nmToMetres(rw.lengthNm) && o.besideM <= 45 &&
                           offDeg(p.heading, rw.course) <= 30;
                });
                if (onARunway && !firstRunwayTouchdown) firstRunwayTouchdown = p.feedTime;
                if (!firstTouchdown) firstTouchdown = p.feedTime;
                if (!onARunway && nearestGroundReportM(p.at) > 150) badTouchdowns.push_back(std::to_string(p.feedTime));
            }
            // A landing the reckoning made rolls out on its runway.
            if (p.onGround && firstRunwayTouchdown && p.feedTime < reckonedUntil - 30 && !jumpWithin(0, k)) {
                const auto beside = [&p](const LandingDirection& rw) { return against(rw, p.at).besideM; };
                double nearest = 1e9;
                for (const LandingDirection& rw : runways) nearest = std::min(nearest, beside(rw));
                widestRollM = std::max(widestRollM, nearest);
            }
            if (!p.onGround) {
                const bool overARunway = std::any_of(runways.begin(), runways.end(), [&p](const LandingDirection& rw) {
                    const OnRunway o = against(rw, p.at);
                    return o.pastM >= 0 && o.pastM <= nmToMetres(rw.lengthNm) && o.besideM <= 100;
                });
                const bool level = std::fabs(p.alt - flown[k - std::min<std::size_t>(k, 100)].alt) < 1.5;
                floatS = overARunway && level && p.alt - fieldFt <= 100 ? floatS + 0.01 : 0;
                longestFloatS = std::max(longestFloatS, floatS);
                if (p.feedTime > feed.lastFinal && p.feedTime < reckonedUntil - 30)
                    lowestReckonedFt = std::min(lowestReckonedFt, p.alt - fieldFt);
                if (k >= 100 && p.alt - fieldFt < 200)
                    steepestSinkFpm = std::max(steepestSinkFpm, (flown[k - 100].alt - p.alt) * 60);
                if (!helicopter && k + 1500 < flown.size() && !flown[k + 1500].onGround)
                    worstReversal = std::max(worstReversal, offDeg(flown[k + 1500].heading, p.heading));
                if (p.feedTime >= feed.resume + 15 && p.feedTime <= feed.shown.back().time) {
                    const double reported = std::max(reportedAt(feed.shown, p.feedTime).second, fieldFt);
                    worstBelowReportsFt = std::max(worstBelowReportsFt, std::fabs(p.alt - reported));
                }
            } else {
                floatS = 0;
            }
            // On the runway: on the ground, or rolling for a take-off (in the air for the motion).
            const auto onTheRunway = [](const FlownPose& q) { return q.onGround || q.alt - fieldFt < 3; };
            if (k < 100 || !onTheRunway(p) || !onTheRunway(flown[k - 100]) || jumpWithin(k - 100, k)) continue;
            const double kt = distanceNm(flown[k - 100].at, p.at) * 3600 / (p.feedTime - flown[k - 100].feedTime);
            fastestRollKt = std::max(fastestRollKt, kt);
            // After the report in the air comes: no run down the runway faster than it rolled then.
            if (p.feedTime < resumeArrives) continue;
            if (groundKtAtResume < 0) groundKtAtResume = kt;
            const double passM = nmToMetres(distanceNm(before.at, p.at));
            if (onTheRunway(before) && passM * 100 > ktToMetresPerSecond(groundKtAtResume + 5)) takeOffRunM += passM;
        }
        const bool goesAround = r.next.kind == Next::goAround || r.next.kind == Next::lowPass;
        EXPECT_LE(fastestRollKt, std::max(r.kt, r.next.kt) + 5) << "faster on the ground than a landing roll";
        if (goesAround) {
            EXPECT_LE(takeOffRunM, 50.0) << "a take-off run after a go-around";
        }
        EXPECT_TRUE(badTouchdowns.empty()) << "landed off a runway at " << badTouchdowns.front();
        EXPECT_LE(longestFloatS, 10.0) << "floated along the runway";
        EXPECT_LE(steepestSinkFpm, 1500.0) << "dived onto the ground";
        if (r.flownBackToItsReport) {
            EXPECT_TRUE(jumps.empty()) << "put down behind a climb-out";
        } else {
            EXPECT_LE(worstReversal, 150.0) << "turned round in the air";
        }
        EXPECT_LE(worstBelowReportsFt, 1000.0) << "away from its reports' heights";
        EXPECT_LE(widestRollM, 30.0) << "rolled off its runway";
        if (r.lands == Lands::first) {
            EXPECT_LT(firstRunwayTouchdown.value_or(1e9), reckonedUntil) << "not landed on the runway by its reckoning";
        } else if (r.lands == Lands::never) {
            EXPECT_GE(firstTouchdown.value_or(1e9), reckonedUntil - 30) << "landed where its reports show no landing";
            // Landing nowhere, its descent stops 500 ft above the ground, or where it already was.
            EXPECT_GE(lowestReckonedFt, std::min(r.lastFt, shortFinalFt) - 25) << "reckoned down toward the ground";
        }
    }
}
