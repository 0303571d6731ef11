// Air motion: the timing of airborne legs, their altitude, pitch, bank and heading rates, and the
// configuration by height through climb, cruise, descent, approach and go-around.
#include "traffic/flights/motion.h"

#include "foundation/geometry.h"
#include "links/simconnect_client.h"
#include "links/udp_receiver.h"
#include "traffic/state/lights.h"
#include "traffic/state/traffic_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace qtr {

namespace {

bool parkAirportWithin10Nm(const LiveAircraft& a)
{
    return !parkAirportIcao.empty() && distanceNm(LatLon{a.lat, a.lon}, parkAirportPosition) <= 10.0;
}

double qnh() { return static_cast<double>(currentQnh.load()); }

// A steep turn's rate against the banked turn's: twice tan 25 is tan 43, some 43 degrees of bank.
constexpr double steepTurnFactor = 2.0;

// The rate (rad per tick) of a coordinated turn at 25 degrees of bank, g tan(bank) / v, taken at
// 20 kt at least (25 degrees a second) so that a helicopter slowing to a hover does not spin.
double bankedTurnRate(double speedKt)
{
    constexpr double tan25 = 0.46630765815499858;
    return standardGravity * tan25 / ktToMetresPerSecond(std::max(speedKt, 20.0)) / 100.0;
}

// The speed a turn's rate is taken at: the slower true airspeed of the leg's ends, or the ground
// speed its reports show where that is slower. A feed line without an airspeed gets a default by
// altitude (180 kt low down), and a helicopter orbiting at 45 kt turned at that speed took a
// minute for a half circle it flies in ten seconds.
double turnSpeed(const Position& cur, const Position& next)
{
    double v = std::min(cur.tas, next.tas);
    const double shown = std::min(cur.speed, next.speed);
    if (shown > 0.0 && shown < v) v = shown;
    return v;
}

// Whether the reports ahead go down (or reach the ground): an approach configures for a landing
// that they must show. A helicopter orbiting at 400 ft, or an aircraft passing level near the
// airport, reports vertical speeds of a few hundred ft/min either way at a steady altitude; taken
// for an approach, its level legs became descents and it came down beside its reports.
bool reportsDescend(const LiveAircraft& a)
{
    const Position& cur = a.stream.front();
    for (std::size_t k = 1; k < a.stream.size(); ++k)
        if (!a.stream[k].airborne) return true;
    const Position& last = a.stream.back();
    const std::int32_t ticks = std::max(signedDiff(last.time, cur.time), 100);
    return verticalTrend((last.alt - cur.alt) * 6000.0 / ticks) < 0;
}

// Whether a report after the next one lies below it (or on the ground): a level pair of reports
// on approach is the feed's altitude standing still in a descent only where one does.
bool laterReportLower(const LiveAircraft& a)
{
    const Position& next = a.stream[1];
    return std::any_of(a.stream.begin() + 2, a.stream.end(),
                       [&next](const Position& p) { return !p.airborne || p.alt < next.alt; });
}

// Flown at its reported speed, an aircraft that is behind its reports stays behind for good, up to
// the window's limit: one created a few seconds after its first report trailed it by 500 m all the
// way down its approach, one out of a take-off between two sparse reports by 6 km and 2,500 ft for
// the rest of its climb. Between two airborne reports a late aircraft flies up to a quarter faster
// than reported, to be at the next one at its time: a change of speed an airliner makes in any
// climb or descent, where a jump back onto the reports would show. An early one slows down by a
// twentieth at most (in a turn the chord between two reports is shorter than the way flown, and
// slowed down to it the aircraft would crawl round every turn), unless a reckoning or a take-off
// carried it ahead. On a straight leg (both reports' tracks along it) the chord is the way flown,
// and an early one slows down to be on time, by up to a third: an airliner on final reported at
// 129 kt whose positions came 92 kt apart ran 6 s ahead of its last report and was reckoned 420 m
// past it.
// A reckoning that ran on through a report gap while the aircraft turned (one reversed its course
// in a gap of 71 s) leaves it kilometres from its next report, and a take-off whose roll fell into a
// gap (a touch-and-go whose reports paused for a minute on the runway) leaves it behind: the legs
// that rejoin the reported track, and those of a departure, may catch up as fast as the leg's
// ceiling below allows, at a speed its type flies.
constexpr double onTimeSpeedFactor = 1.25;
constexpr double earlySpeedFactor = 1.05;
constexpr double straightEarlySpeedFactor = 1.5;
constexpr double straightLeg = 10.0 * degToRad;

// Whether a report's track lies along the leg the aircraft flies.
bool alongLeg(const LiveAircraft& a, const Position& p)
{
    const auto off = trackOffRad(p, a.bearingToNext);
    return off && *off <= straightLeg;
}

// ticksAtCeiling: the leg flown at its ceiling (legCeiling); a ceiling below the speed
// the leg is timed by (a speed beyond its category) leaves the leg no faster than that speed here.
double onTimeTicks(double ticksAtSpeed, std::int32_t ticksDue, double ticksAtCeiling, bool rejoining, bool straight)
{
    const double fastest = std::min(rejoining ? ticksAtCeiling : ticksAtSpeed / onTimeSpeedFactor, ticksAtSpeed);
    const double slower = straight ? straightEarlySpeedFactor : rejoining ? onTimeSpeedFactor : earlySpeedFactor;
    return std::clamp(static_cast<double>(ticksDue), fastest, ticksAtSpeed * slower);
}

// Puts the point no sooner than the aircraft reaches it, nm from where it is, at ceilingKt.
void reachNoSoonerThanAt(Position& point, double nm, double ceilingKt)
{
    const double fewestTicks = nm * 360000.0 / ceilingKt;
    const std::uint32_t now = tickCount.load();
    if (signedDiff(point.time, now) < fewestTicks) point.time = now + gf_tickSpan(std::ceil(fewestTicks));
}

// The fastest the flight has shown on the leg (kt): what the reports of its ends say, or what its
// last reports' positions imply where several pairs agree on it and it is faster, whatever one
// speed field says; an aeroplane in the air at least as fast as its category flies. One pair of
// positions is no such word: it times the leg where the speed field went stale, but where it lifted
// the ceiling, one position the feed put wrong let a C172 fly 1.94 times its fastest report over
// 10 s and a C25B 2.13 times. Where neither end gives a speed, the speed the leg is timed by (its
// length over its time) is all there is.
double shownKt(const LiveAircraft& a, double timingKt)
{
    const double reported = std::max(reportedKt(a.stream[0]), reportedKt(a.stream[1]));
    return std::max(
        {reported > 0.0 ? reported : timingKt, agreedPositionsKt(a), categorySlowestAirborneKt(a.category)});
}

// However late the aircraft is and whatever the windows around a report's time ask, a leg is flown
// no faster than a speed its type flies: no faster than its category catches up
// (categoryCatchUpFactor) above the fastest the flight has shown, at least 40 kt (a helicopter hops
// across its field faster than its reports show), and never faster than its category can fly. A
// report farther off than that is flown toward at that speed and reached late, as a reckoning
// would, and the reports after it are caught up with leg by leg; raced to in the time the windows
// left, a light aircraft at 7,800 ft flew 690 to 1,356 kt after an 87 s report gap, 30 km in 60 s,
// passed its next report by 23 km and came back. Bounded by twice the one speed a leg is timed by
// instead, a Cessna reported at 75 to 82 kt turned back onto its approach after a report gap at
// 164 kt, and an A320 whose speed field stood at 43 kt while its positions moved at 250 was held to
// 83 kt, fell 11.8 km behind its reports and raced after them.
constexpr double slowestCeilingKt = 40.0;

double legCeiling(const LiveAircraft& a, double timingKt)
{
    const double catchUpKt = categoryCatchUpFactor(a.category) * shownKt(a, timingKt);
    return std::min(categoryTopSpeed(a.category), std::max(catchUpKt, slowestCeilingKt));
}

// The speed a leg is timed by: the mean of its ends' speeds, or what the last reports' positions
// show where that contradicts them (speedContradiction). The speed fields went stale then, and a report
// taken before its pair of positions showed it (the flight's first, a report after a gap) still
// carries the stale speed (the A320 at 43 kt): timed by it, the aircraft fell 1.2 km behind its
// reports on its first legs.
double timingSpeed(const LiveAircraft& a)
{
    const double reported = segmentSpeed(a);
    const double shown = positionsKt(a);
    return shown >= speedContradiction * reported ? shown : reported;
}

// The slowest an airborne leg is flown (kt): an aeroplane in the air never slower than its
// category flies. Timed by a stale field of 25 kt before any pair of positions showed its speed,
// an A320 flew its first leg at that for 30 s. None on the ground or for a helicopter.
double slowestLegKt(const LiveAircraft& a)
{
    return a.stream[0].airborne && a.stream[1].airborne ? categorySlowestAirborneKt(a.category) : 0.0;
}

// The fastest climb toward the next report, ft a tick. The category's cap keeps one altitude the
// feed got wrong from throwing the aircraft up; a climb the vertical speeds of the reports say as
// well (airliners leave 3,000 ft/min behind low down) may be flown up to a quarter faster than they
// say, as a late aircraft flies a quarter faster than its reported speed (a vertical speed is read
// at one moment, and the altitudes between two reports often rose faster), and up to twice the cap.
// Held to the cap, a jet climbing at 4,500 ft/min fell 400 ft below each report it was due at.
// A step off a height the feed held, that the flight's reports bear out (heightStepBorneOut), is no
// altitude the feed got wrong: it is the climb the aircraft flew over the whole hold, and the leg
// to that report climbs it in the leg's time. Held to the cap, a C56X was 2,951 ft below its reports for 25 s after a
// 205-s hold, a C25B 1,561 ft below for 20 s, each flying over 20 to 25 s a step its reports made in 10.
double climbCap(const LiveAircraft& a)
{
    if (a.heightStepAt && at(a.stream[1]) == *a.heightStepAt) return std::numeric_limits<double>::infinity();
    const double reportedFtPerTick =
        onTimeSpeedFactor * std::max(a.stream[0].verticalSpeed, a.stream[1].verticalSpeed) / 6000.0;
    const double cap = std::isfinite(reportedFtPerTick)
                           ? std::clamp(reportedFtPerTick, a.maxClimbRate, 2.0 * a.maxClimbRate)
                           : a.maxClimbRate;
    return cap * a.paceFactor;
}

// The altitude rate to the next position (dt ticks away) by where the two are: on the ground,
// lifting off, landing or in the air.
void altitudeRateToNext(LiveAircraft& a, double dt)
{
    const bool c = a.stream[0].airborne != 0;
    const bool n = a.stream[1].airborne != 0;
    if (!c && !n) {
        landingVerticalRate(a);
    } else if (!c && n) {
        climbRateToNext(a);
    } else if (c && !n) {
        if (a.extrapolations > 0 && a.reckonedRunway) {
            // The touchdown its reckoning made on a runway: down the glide path onto the runway (or
            // the ground under it, where that lies higher) at that point, not sooner. Sinking at
            // the 600 ft/min of a descent to a report, an airliner whose last report lay 14 ft
            // above the runway 740 m short of it touched down 190 m short of the threshold.
            const double ground = std::max(a.reckonedRunway->elevation, a.alt - a.heightAboveGround);
            a.altRate = std::min(ground - a.alt, 0.0) / dt;
            a.verticalSpeed = a.stream[1].verticalSpeed = a.altRate * 6000.0;
        } else if (qnh() >= 1014 || parkAirportIcao.empty()) {
            // At least steep enough to be down on the field by the report on the ground: a light
            // aircraft's touch-and-go at another field, its last report in the air 55 ft up and
            // 17 s before the one on the runway, was still 37 ft up when that report was due; its
            // next legs, on the ground but climbing in its reports, climbed it away without
            // touching down, 500 ft above its reports.
            const double toField = (landingFieldElevation(at(a.stream[1])) - a.alt) / dt * 6000.0;
            const double v = std::min(qnh() >= 1014 ? descentVerticalSpeed(a) : -601.0, toField);
            a.stream[1].verticalSpeed = v;
            a.verticalSpeed = v;
            a.altRate = v / 6000.0;
        } else {
            a.altRate = (landingFieldElevation(at(a.stream[1])) - a.alt) / dt;
        }
        setGear(a, 1);
    } else {
        airborneVerticalRate(a);
    }
}

// The pitch follows the next position's vertical speed, at the rate the category allows.
void pitchRateToNext(LiveAircraft& a, double dt)
{
    double v = a.stream[1].verticalSpeed;
    if (v > 0) {
        v = std::min(v, 2400.0);
    } else if (v < 0) {
        v = std::max(v, -3000.0) / 2.0;
    }
    const double target = (-3.0 - (v / 600.0) * 2.2) * degToRad;
    const double limit = categoryPitchRateLimit(a.category);
    a.pitchRate = std::clamp((target - a.pitch) / dt, -limit, limit);
}

// The turn (rad) toward the next position, and the heading rate that flies it: to the feed's
// heading low down, along the coming legs, or straight onto this leg. A helicopter whose next leg
// bends sharply (the chords of an orbit between sparse reports) does not turn toward it across
// this leg, which kept it flying sideways (N223LA, orbiting east of Los Angeles, in a tenth of
// its poses): it keeps to this leg and turns at the report, on the spot where it must.
double headingRateToNext(LiveAircraft& a, double dt)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    double turn;
    double turnTicks = dt;
    const double turnAtNext = turnAngleAtNextPoint(a);
    if (next.attitudeFromFeed && next.bank && next.trueHeading &&
        a.heightAboveGround < (a.approach ? 2000.0 : 1000.0)) {
        turn = wrapSigned(*next.trueHeading - a.heading);
    } else if (a.stream.size() >= 3 && legOf(a, next, a.stream[2]).distanceNm >= shortestDirectedLegNm &&
               std::fabs(wrapSigned(a.bearingToNext - a.heading)) <= farOffLeg &&
               !(a.category == categoryRotorcraft && std::fabs(turnAtNext) > farOffLeg)) {
        turn = turnAtNext;
    } else {
        // No later leg that shows a direction (reports 20 s apart against the 30 s delay leave
        // two points), or a heading far off this leg: turn onto this leg rather than keep a
        // heading the aircraft no longer flies, as fast as a banked turn allows, not spread over
        // the leg, which keeps it flying sideways.
        turn = wrapSigned(a.bearingToNext - a.heading);
        const bool farOff = std::fabs(turn) > farOffLeg;
        // An aeroplane moves along the leg while its nose comes round. Far off the leg it turns
        // as in a steep turn: at the rate of 25 degrees of bank an airliner that reversed in a
        // report gap flew 60 degrees or more off its motion for half a minute.
        const double rate =
            bankedTurnRate(turnSpeed(cur, next)) * (farOff && a.category != categoryRotorcraft ? steepTurnFactor : 1.0);
        turnTicks = std::clamp(std::fabs(turn) / rate, 1.0, dt);
        // A helicopter that reverses (the chords of an orbit between sparse reports) turns on the
        // spot first, as it can, rather than drift sideways or backwards along the leg.
        a.turnOntoLeg = a.category == categoryRotorcraft && farOff ? 2 : 1;
    }
    a.headingRate = turn / turnTicks;
    a.headingTarget = a.heading + turn;
    return turn;
}

// Lights and configuration by the altitude of the current position and the height above the
// ground: low, high or cruise.
void configureByAltitude(LiveAircraft& a, const Position& cur)
{
    if (cur.alt < 10000.0) {
        if (!a.lightSetOneDone) {
            a.lightSetOneDone = 1;
            a.lightSetTwoDone = 0;
            gf_queueLights(a.objectid, belowTenThousandLights());
        }
        const bool big = a.category == categoryBuzjets || a.category == categoryLarge || a.category == categoryHeavy;
        if (a.heightAboveGround > (big ? 2050.0 : 625.0)) {
            setHighConfiguration(a);
        } else {
            setLowConfiguration(a);
        }
    } else {
        setCruiseConfiguration(a);
    }
}

} // namespace

void nextPosAir(LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    if (next.stop) {
        if (a.category == categoryRotorcraft) retimeNextPosition(a);
        return;
    }
    // From where the aircraft is: after a reckoning the position it was heading for lies ahead of
    // it, and a leg timed from there brought it to the next report seconds early.
    const double d = distanceToNextNm(a);
    double speed;
    if (a.approach && !next.airborne) {
        speed = cur.speed > 0 ? cur.speed : 100.0;
    } else {
        speed = std::max(timingSpeed(a), slowestLegKt(a));
    }
    double ticks = std::max(std::round(d * 360000.0 / speed), 25.0);
    // A helicopter's reports a few hundred metres apart often come farther apart in time than its
    // speed needs (it slows, hovers, circles between them): timed by its speed it got to the next
    // one early and was then reckoned on along its heading, away from where it was reported. It
    // keeps to its reports' times instead; late, it still hurries at its speed.
    if (a.category == categoryRotorcraft && a.extrapolations <= 0)
        ticks = std::max(ticks, static_cast<double>(signedDiff(next.time, tickCount.load())));
    const double ticksAtSpeed = ticks;
    a.legCeilingKt = legCeiling(a, speed);
    // An aeroplane's leg down onto the ground is a landing: no faster than the final or the roll's
    // report, or it rolls on faster than it landed (at 215 kt after a fighter's touchdown at 160).
    if (!next.airborne && a.category != categoryRotorcraft)
        a.legCeilingKt = std::min(a.legCeilingKt, std::max({cur.speed, next.speed, slowestCeilingKt}));
    if (a.category != categoryRotorcraft && cur.airborne && next.airborne && a.extrapolations <= 0)
        ticks = onTimeTicks(ticks, signedDiff(next.time, tickCount.load()), d * 360000.0 / a.legCeilingKt,
                            a.rejoining != 0 || a.departing != 0, alongLeg(a, cur) && alongLeg(a, next));
    // An early one slows down no further than that either.
    if (const double slowest = slowestLegKt(a); slowest > 0.0)
        ticks = std::min(ticks, std::max(std::round(d * 360000.0 / slowest), 25.0));
    // A leg flown faster climbs or descends faster too, or the aircraft would arrive below its report.
    a.paceFactor = std::max(ticksAtSpeed / ticks, 1.0);
    a.rejoining = 0;
    setNextPositionTime(a, gf_tickSpan(ticks));
    reachNoSoonerThanAt(a.stream[1], d, a.legCeilingKt);
}

// A helicopter that turned on the spot held its place while the leg's time ran on; flown in the
// time left, the rest of a short leg took N665PD across Los Angeles at 240 kt against its 121. It is
// flown at the leg's ceiling at most and reaches its report late, as after a report gap. Its
// altitude rate was set for the leg's old time: kept, it carried the aircraft past its report's
// altitude in the longer time, so it is worked out again, toward the report and no steeper.
void flyRestOfLegNoFasterThanItCan(LiveAircraft& a)
{
    Position& next = a.stream.front();
    reachNoSoonerThanAt(next, distanceNm(LatLon{a.lat, a.lon}, at(next)), a.legCeilingKt);
    const double ticks = std::max(signedDiff(next.time, tickCount.load()), 25);
    a.latRate = (next.lat - a.lat) / ticks;
    a.lonRate = lonDifferenceDeg(a.lon, next.lon) / ticks;
    const double toReport = (next.alt - a.alt) / ticks;
    if (toReport * a.altRate <= 0 || std::fabs(toReport) < std::fabs(a.altRate)) a.altRate = toReport;
}

void airborneStep(LiveAircraft& a)
{
    if (a.phase != phaseTakeOff && a.phase != phaseFlying) setPhase(a, phaseFlying);
    {
        const Position& next = a.stream[1];
        a.signedSpeed = next.tas;
        a.verticalSpeed = next.verticalSpeed;
    }
    const double dt = ticksToNext(a);
    if (a.flareStage == 0) altitudeRateToNext(a, dt);
    if (a.phase != phaseTakeOff) pitchRateToNext(a, dt);
    const double turn = headingRateToNext(a, dt);
    const Position& next = a.stream[1];
    if (next.bank) {
        a.bankRate = (*next.bank - a.bank) / dt;
    } else {
        setBankRate(a, turn, dt);
    }
    configureByAltitude(a, a.stream[0]);
}

void setCruiseConfiguration(LiveAircraft& a)
{
    if (a.lightSetTwoDone) return;
    a.lightSetTwoDone = 1;
    // Below 10000 ft again, the low lights go on again.
    a.lightSetOneDone = 0;
    gf_queueLights(a.objectid, cruiseLights());
    setThrottleLevel(a, a.category == categoryRotorcraft ? 4 : 3);
    setGear(a, 0);
    setFlapStage(a, 0);
}

void setHighConfiguration(LiveAircraft& a)
{
    shrinkWindows(a);
    gf_queueCabinLights(a.objectid, approachHighCabinLight());
    a.departing = 0;
    a.approach = 0;
    const double vs = a.stream.front().verticalSpeed;
    if (vs <= -250.0 && a.throttleLevel == 3) {
        setThrottleLevel(a, a.category == categoryRotorcraft ? 4 : 2);
    } else if (vs > 400.0 && a.throttleLevel == 4 && a.category != categoryRotorcraft) {
        setThrottleLevel(a, 3);
    }
    const double h = a.heightAboveGround;
    if (h >= 2400.0) {
        setGear(a, 0);
        setFlapStage(a, 0);
    } else if (h < 2000.0) {
        if (vs <= 100.0) {
            if (a.flapStage == 0) {
                setFlapStage(a, 1);
            } else if (a.flapStage == 1) {
                setFlapStage(a, 2);
            }
        }
    } else if (vs <= 100.0 && a.flapStage == 0) {
        setFlapStage(a, 1);
    }
}

void setLowConfiguration(LiveAircraft& a)
{
    gf_queueCabinLights(a.objectid, approachLowCabinLight());
    const double vs = a.stream.front().verticalSpeed;
    const bool nearPark = parkAirportWithin10Nm(a);
    if (vs > -250.0) {
        if (vs <= 600.0 && !a.approach) return;
        if (a.approach && nearPark) return;
        if (a.goAround) return;
        shrinkWindows(a);
        setThrottleLevel(a, 4);
        setGear(a, 0);
        a.goAround = 1;
        a.approach = 0;
        setFlapStage(a, 0);
        a.flareStage = 0;
        return;
    }
    // No approach for a helicopter (it flies its own way down to its pad), nor while the reports
    // ahead stay level: the approach's descent on level legs and its refusal of reports off the
    // heading brought a helicopter orbiting at 400 ft down to the ground beside its reports.
    if (a.approach || !nearPark || a.category == categoryRotorcraft || !reportsDescend(a)) return;
    setThrottleLevel(a, a.category == categoryRotorcraft ? 4 : 1);
    setFlapStage(a, 3);
    setGear(a, 1);
    replacementChecks.push_back(a.flightId);
    a.approach = 1;
    a.goAround = 0;
    forgetParkPlace(a);
    a.aheadWindow = a.departing ? 5000 : 3000;
    a.backWindow = 3000;
    a.rotationCounter = 1;
}

double descentVerticalSpeed(const LiveAircraft& a)
{
    if (a.heightAboveGround <= 100.0) return -600.0;
    const double v = (a.stream[0].verticalSpeed + a.stream[1].verticalSpeed) / 2.0 - (qnh() - 1013.0) * 6.0;
    return std::min(v, -601.0);
}

void climbRateToNext(LiveAircraft& a)
{
    const Position& next = a.stream[1];
    if (next.alt <= a.alt) {
        a.altRate = 0;
        return;
    }
    a.altRate = std::min((next.alt - a.alt) / ticksToNext(a), climbCap(a));
}

void airborneVerticalRate(LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    Position& next = a.stream[1];
    const double dt = ticksToNext(a);
    if (!a.approach) {
        // At every height the reported altitudes set the rate. A floor of climb low down (for a
        // climb-out) would carry the aircraft past its next report, or up toward a lower one.
        a.altRate = std::min((next.alt - a.alt) / dt, climbCap(a));
        return;
    }
    // A level pair of reports low on the approach descends only where a later report lies lower:
    // with none, the aircraft is level (a low pass, a circuit) and never sinks below the pair.
    if (cur.alt == next.alt && a.heightAboveGround <= 1000.0 && cur.verticalSpeed + next.verticalSpeed <= 100.0 &&
        laterReportLower(a)) {
        const double v = descentVerticalSpeed(a);
        next.verticalSpeed = v;
        a.verticalSpeed = v;
        a.altRate = v / 6000.0;
        return;
    }
    a.altRate = (next.alt - a.alt) / dt;
}

void landingVerticalRate(LiveAircraft& a)
{
    const double climb = std::accumulate(a.stream.begin(), a.stream.end(), 0.0,
                                         [](double s, const Position& p) { return s + p.verticalSpeed; });
    if (!a.approach && climb > 100.0) {
        const std::size_t last = std::min<std::size_t>(a.stream.size() - 1, 10);
        for (std::size_t n = 3; n <= last; ++n)
            if (dropPositionsUpTo(a, n)) {
                setGear(a, 1);
                return;
            }
        Position& next = a.stream[1];
        next.verticalSpeed = std::max(next.verticalSpeed, 601.0);
        a.verticalSpeed = next.verticalSpeed;
        a.altRate = next.verticalSpeed / 6000.0;
        setGear(a, 1);
        return;
    }
    const double v = descentVerticalSpeed(a);
    a.stream[1].verticalSpeed = v;
    a.verticalSpeed = v;
    a.altRate = v / 6000.0;
    setGear(a, 1);
}

} // namespace qtr
