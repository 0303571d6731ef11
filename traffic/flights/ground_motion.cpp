// Ground motion: leaving the stand (pushback or pull-out), taxiing with curves in the turns, the
// start of a departure; and the take-off roll, the flare and the landing roll.
#include "traffic/flights/motion.h"

#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "links/simconnect_client.h"
#include "traffic/state/lights.h"
#include "traffic/parking/stand_learning.h"
#include "traffic/state/distances.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qtr {

namespace {

// A slow taxi's sharp turn after a leg longer than this (and a minute or more long) gets a middle
// point on that leg: the curve of a turn spans the whole leg before it, and on a long leg it would
// start far before the corner.
constexpr double sharpTurnLeg = metresToNm(50.0);
// A turn of up to 45 degrees at a point is spread over the leg after it, over no more of it than
// this (nor more than 10 / angle of it): a gentle turn, not a pivot, and done near the point.
constexpr double smallTurnSpread = metresToNm(30.0);

LatLon pose(const LiveAircraft& a) { return LatLon{a.lat, a.lon}; }

// The climb after the rotation builds up over 300 ticks at 1/10, 1/5 and 1/2 of the rate: as much
// height as this many ticks at the full rate lose.
constexpr double climbRampLossTicks = 100.0 * (0.9 + 0.8 + 0.5);

// The climb (ft a tick) that brings a take-off to the next report's altitude when it lifts off
// after rolling this many ticks of a leg dt ticks long, at most the category's fastest.
double climbRateToFirstAirborne(const LiveAircraft& a, double dt, double rollTicks)
{
    const double climbTicks = std::max(dt - rollTicks - a.rotationTicks - climbRampLossTicks, 25.0);
    return std::min(std::max(a.stream[1].alt - a.alt, 0.1) / climbTicks, a.maxClimbRate);
}

std::uint32_t ticksFor(double nm, double knots) { return gf_tickSpan(nm / knots * 360000.0); }

// However late it is, an aircraft on the ground goes no faster than it rolls or taxis: a landing
// roll no faster than the faster of its leg's ends, a taxi half as fast again to catch up, at least
// at a brisk taxi's 20 kt; where the windows ask for more it reaches its report late. Held to the
// windows alone, an A320 that had rolled back to its report half a minute late raced its next
// taxiing legs at 380 kt, each due before the one beyond it.
constexpr double taxiCatchUpFactor = 1.5;
constexpr double briskTaxiKt = 20.0;

void reachNoSoonerThanItRollsOrTaxis(LiveAircraft& a, double nm)
{
    Position& next = a.stream[1];
    const double shownKt = std::max({a.stream[0].speed, next.speed, segmentSpeed(a)});
    const double ceilingKt = std::max(shownKt * (a.landingRoll ? 1.0 : taxiCatchUpFactor), briskTaxiKt);
    const double fewestTicks = nm * 360000.0 / ceilingKt;
    const std::uint32_t now = tickCount.load();
    if (signedDiff(next.time, now) < fewestTicks) next.time = now + gf_tickSpan(std::ceil(fewestTicks));
}

// The pushback's next point: the curve to the side the tail swings to (or straight back when
// that side was never reported), and at its end the engines start.
void stepPushback(LiveAircraft& a)
{
    --a.pushbackCounter;
    if (a.pushbackCounter == 1) {
        if (!a.pushbackTurnKnown) {
            // The side the tail swings to was never reported: straight back.
            if (a.stream.size() > 2) a.stream.pop_back();
        } else {
            if (a.pushbackTurnRight) a.stream.back() = a.pushbackAlternative;
            if (a.stream.size() >= 3) {
                setupCurve(a);
                a.curveAngle = 90;
            }
        }
    } else if (a.pushbackCounter < 1) {
        a.bearingToNext = a.heading;
        gf_queueAiEvent(a.objectid, eventEngineAutoStart, 0);
        setThrottleIdle(a);
        setFlapStage(a, 1);
        setPhase(a, phasePushedBack);
        a.pushbackCounter = 1;
        a.holdDistance = 900.0;
        a.extrapolations = 0;
        a.leaveStandPending = 0;
    }
}

// A way out within 90 degrees of the parked heading is a pull-out, any other a pushback.
void leaveStand(LiveAircraft& a)
{
    const double wayOut = initialBearing(LatLon{a.parkLat, a.parkLon}, at(a.stream.back()));
    const double off = std::round(wrapSigned(wayOut - a.parkHeading) * radToDeg);
    if (std::fabs(off) < 90.0) {
        pullOut(a);
    } else {
        planPushback(a);
    }
}

// A take-off run toward the first report climbing away keeps to that report's time, as fast as a
// roll averaging that report's speed allows. Timed by the mean of its speeds, a run that starts
// from a hold (an aircraft early at its last report on the ground stands there until the next one
// comes) averages half the climb's speed: one lifted off 9 s and 160 m behind its report.
double takeOffLegTicks(const LiveAircraft& a, double ticks, double nm)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    if (cur.airborne || !next.airborne || next.speed <= 0.0) return ticks;
    const double atClimbSpeed = nm * 360000.0 / next.speed;
    const double due = signedDiff(next.time, tickCount.load());
    return std::clamp(due, std::min(atClimbSpeed, ticks), ticks);
}

// A turn at the next point: a curve, a middle point for a sharp slow turn, or a check of the
// speed change.
void planTurnAtNextPoint(LiveAircraft& a)
{
    // A leg into the air is a take-off run, and the take-off rules fly it: a middle point at half
    // the speed and height (between a hold and the first report climbing away) hid it from them, and
    // a curve erased its airborne report. One aircraft rolled through its first report on the
    // ground, lifted off there, and trailed its climb-out by 500 m and 300 ft.
    if (a.stream[1].airborne) return;
    if (a.stream.size() >= 3 && !a.stream[2].stop) {
        const double turn = turnAngleAtNextPoint(a) * radToDeg;
        if (std::fabs(turn) > 3.0) {
            const Position& cur = a.stream[0];
            const Position& next = a.stream[1];
            const double leg = distanceNm(at(cur), at(next));
            const std::int32_t legTicks = std::max(signedDiff(next.time, cur.time), 25);
            if (std::fabs(turn) > 45.0 && leg > sharpTurnLeg && cur.speed <= 43.0 && legTicks >= 600) {
                insertMidPosition(a);
            } else if (std::fabs(turn) <= 160.0 && !(a.stream[2].lat == cur.lat && a.stream[2].lon == cur.lon)) {
                setupCurve(a);
                a.curveAngle = std::fabs(turn);
            } else {
                checkSpeedJump(a);
            }
        } else {
            checkSpeedJump(a);
        }
    } else if (a.stream.size() >= 3) {
        checkSpeedJump(a);
    } else if (a.extrapolations <= 0) {
        checkSpeedJump(a);
    }
}

// Turn in place toward the next point when no curve takes the turn.
void turnInPlaceUnlessCurved(LiveAircraft& a)
{
    if (!hasCurve(a)) {
        a.headingDiff = std::fabs(wrapSigned(a.bearingToNext - a.heading)) * radToDeg;
        a.turnInPlace = a.headingDiff > 3.0 ? 1 : 0;
    } else {
        a.turnInPlace = 0;
    }
}

// A taxi whose reports end on a stop near a stand claims the stand; not one that has just left a
// stand, unless it is towed.
void parkAtTaxiEnd(LiveAircraft& a)
{
    const bool leftStand = a.previousPhase == phaseParked || a.previousPhase == phasePushingBack ||
                           a.previousPhase == phasePushedBack;
    if (a.stream.back().stop && a.phase == phaseTaxi && parkFileLoaded && (a.towed || !leftStand)) {
        if (a.extrapolations > 0) {
            try2Park(a, a.stayCheckPending != 0);
        } else if (a.stream[1].speed <= 5.0 && distanceNm(pose(a), at(a.stream.back())) <= rollingToHaltNm) {
            try2Park(a, false);
        }
    }
}

} // namespace

void nextPosGround(LiveAircraft& a)
{
    switch (a.phase) {
    case phasePushingBack:
        stepPushback(a);
        retimeNextPosition(a);
        return;
    case phasePushedBack:
        retimeNextPosition(a);
        return;
    case phaseParked:
        a.backWindow = 3000;
        a.aheadWindow = a.departing ? 5000 : 3000;
        if (a.leaveStandPending) leaveStand(a);
        retimeNextPosition(a);
        return;
    default:
        break;
    }
    if (!a.stream[1].stop) planTurnAtNextPoint(a);
    if (!a.stream[1].stop) turnInPlaceUnlessCurved(a);
    parkAtTaxiEnd(a);
    if (a.stream.size() >= 2) retimeNextPosition(a);
}

std::uint32_t retimeNextPosition(LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    Position& next = a.stream[1];
    const std::uint32_t now = tickCount.load();
    if (!next.stop) {
        a.turnRate = a.baseTurnRate;
        const double d = legOf(a, cur, next).distanceNm;
        const double ticks = takeOffLegTicks(a, std::max(std::round(d * 360000.0 / segmentSpeed(a)), 25.0), d);
        if (hasCurve(a) || a.turnInPlace) {
            const double angle = a.turnInPlace ? a.headingDiff : a.curveAngle;
            const double turnTicks = std::round(angle / a.turnRate / 100.0);
            if (angle != 0 && d != 0) {
                const double ratio = ticks / std::max(turnTicks, 1.0);
                if (angle <= 45.0) {
                    const double f = ratio >= 1.2 ? std::min({ratio * 10.0 / angle, ratio * smallTurnSpread / d, ratio})
                                                  : ratio;
                    if (f != 0) a.turnRate /= f;
                } else {
                    a.turnRate *= std::min(ratio, std::min(angle, 90.0) / 30.0);
                    if (angle >= 90.0) {
                        a.backWindow = std::max<std::uint32_t>(a.backWindow, 2000);
                        a.aheadWindow = std::max<std::uint32_t>(a.aheadWindow, 2000);
                    }
                }
            }
        }
        setNextPositionTime(a, gf_tickSpan(ticks));
        if (!a.departing) reachNoSoonerThanItRollsOrTaxis(a, d);
        return next.time;
    }
    const std::int32_t dt = std::max(signedDiff(next.time, cur.time), 25);
    std::uint32_t candidate = cur.time + static_cast<std::uint32_t>(dt);
    if (signedDiff(candidate, now + 25) < 0) candidate = now + 25;
    if (a.extrapolations <= 0) candidate = windowedTime(a, candidate);
    if (signedDiff(candidate, now) < 0) candidate = now;
    next.time = candidate;
    return next.time;
}

namespace {

// The ticks a turn takes at the category's ground turn rate: a second at least, and no more than
// the ticks there are (a roll of a few ticks turns within it).
double groundTurnTicks(const LiveAircraft& a, double turn, double mostTicks)
{
    return std::min(std::max(std::fabs(turn) / a.baseTurnRate, 100.0), mostTicks);
}

// A roll already under way turns onto its leg at the category's ground turn rate while it runs. A
// touch-and-go's reports leave the runway on their crosswind leg at once: the roll kept the
// runway's heading, and the aircraft climbed away 65 degrees off its motion for 25 s.
void turnOntoTheLegWhileRolling(LiveAircraft& a, double dt)
{
    const double turn = wrapSigned(a.bearingToNext - a.heading);
    a.headingRate = turn / groundTurnTicks(a, turn, std::max(dt, 100.0));
    a.headingTarget = a.bearingToNext;
}

} // namespace

void groundStep(LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    if (a.phase == phaseParked || a.phase == phaseFlying) {
        setPhase(a, phaseTaxi);
    } else if (a.landingRoll && !a.departing) {
        landingRoll(a);
    } else if (a.departing) {
        std::uint32_t level = 0;
        if (a.category == categoryRotorcraft || cur.speed >= 25 || next.speed >= 30) {
            level = 4;
        } else if (cur.speed >= 20 || next.speed >= 25) {
            level = 2;
        } else if (cur.speed >= 15 || next.speed >= 20) {
            level = 1;
        }
        setThrottleLevel(a, level);
    } else {
        setThrottleIdle(a);
    }
    if (!a.landingRoll && !a.departing) shrinkWindows(a);
    if (a.flareStage == 0 && a.phase != phaseTakeOff) {
        a.pitch = a.staticPitch;
        a.pitchRate = 0;
        a.bank = 0;
        a.bankRate = 0;
    }
    const double dt = ticksToNext(a);
    if (hasCurve(a)) a.curveStep = 1.0 / dt;
    a.signedSpeed = a.phase == phasePushingBack ? -next.speed : next.speed;
    // A roll rotates at its report only at a speed its category lifts off at. Below it, a roll
    // toward reports in the air rolls on and lifts off halfway along the leg (the rule below): an
    // A320 whose first report in the air climbed at 1,500 ft/min, or came in at 160 kt without a
    // vertical speed, rotated at its 45 kt report on the runway and lifted off at 54 kt after 248 m.
    const bool atLiftOffSpeed = cur.airborne || a.category == categoryRotorcraft ||
                                cur.speed >= categoryTakeOffSpeed(a.category);
    if (a.departing && a.phase != phaseTakeOff && cur.speed >= takeOffRollKt && atLiftOffSpeed) {
        const bool someSlowClimb = std::any_of(a.stream.begin() + 1, a.stream.end(),
                                               [](const Position& p) { return p.verticalSpeed <= 256.0; });
        if (someSlowClimb) {
            if (restOfStreamAtTakeOffSpeed(a) && restOfStreamAirborne(a)) {
                // No faster than the climb to the first report in the air: a feed without vertical
                // speeds reads as a slow climb, and at the category's fastest a light aircraft at
                // Hangelar passed its first report 280 ft above it.
                a.altRate = climbRateToFirstAirborne(a, dt, 0.0);
                startTakeOffRoll(a);
            }
        } else {
            a.altRate = restOfStreamAirborne(a) ? std::max(next.alt - a.alt, 0.1) / dt : a.maxClimbRate;
            startTakeOffRoll(a);
        }
        if (a.phase == phaseTakeOff) turnOntoTheLegWhileRolling(a, dt);
    }
    // Climbing away from where the aircraft stands: from a ground report at a roll's speed, at any
    // speed for a helicopter, and from a report in the air that a late aircraft reached on the ground.
    const bool climbsAway = next.airborne && restOfStreamAirborne(a) &&
                            (cur.airborne || next.speed >= takeOffRollKt || a.category == categoryRotorcraft);
    if (a.departing && a.phase != phaseTakeOff && climbsAway) {
        // The take-off fell between two sparse reports: the last on the ground at the hold, the
        // next already climbing. Waiting for a report at take-off speed, the aircraft rolled up
        // to the airborne one on the ground and lifted off there, hundreds of feet below the
        // reports. It rolls half the leg and lifts off, to pass the next report at its altitude.
        // So does a roll already fast whose climb the rule above leaves for later: a light
        // aircraft's reports climb away below its category's take-off speed, and one level pair
        // among them kept a touch-and-go on the runway while its reports flew the circuit. A
        // helicopter, whose reports climb away from its pad at a hover's speeds, lifts off at
        // once, and so does an aircraft still on the ground at a report in the air: neither took
        // off at all, and rolled along their reports on the ground.
        const std::int32_t roll = cur.airborne || a.category == categoryRotorcraft ? 0
                                                                                   : static_cast<std::int32_t>(dt / 2);
        a.altRate = climbRateToFirstAirborne(a, dt, roll);
        // The roll follows the curve onto the runway, or turns onto the leg while it runs.
        startTakeOffRoll(a, true);
        a.rollTicksLeft = roll;
        if (!hasCurve(a)) {
            // Without a roll the turn onto the leg takes a second, not a single tick.
            const double turn = wrapSigned(a.bearingToNext - a.heading);
            double turnTicks = roll > 0 ? roll : 100;
            if (roll > 0 && std::fabs(turn) > farOffLeg) {
                // Far off the leg (its next report lies behind it, after a long gap on the ground)
                // the aircraft turns on the spot at its ground turn rate first, then rolls: spread
                // over the roll, a light aircraft's turn through 170 degrees slid it backwards and
                // sideways down the runway for half a minute.
                turnTicks = groundTurnTicks(a, turn, roll);
                a.turnOntoLeg = 2;
            }
            a.headingRate = turn / turnTicks;
            a.headingTarget = a.bearingToNext;
        }
    }
}

void setupCurve(LiveAircraft& a)
{
    Position& cur = a.stream[0];
    Position& next = a.stream[1];
    Position& after = a.stream[2];
    if (after.speed == 0) after.speed = (cur.speed + next.speed) / 2;
    a.curveOriginLat = a.lat;
    a.curveOriginLon = a.lon;
    a.curveStartT = 0;
    a.curveEndT = 1;
    const double east = metresPerDegree * std::cos(a.lat * degToRad);
    a.curveControlY = (next.lat - a.lat) * metresPerDegree;
    a.curveControlX = lonDifferenceDeg(a.lon, next.lon) * east;
    a.curveEndY = (after.lat - a.lat) * metresPerDegree;
    a.curveEndX = lonDifferenceDeg(a.lon, after.lon) * east;
    a.curveT = 0;
    a.stream.erase(a.stream.begin() + 1);
}

void planPushback(LiveAircraft& a)
{
    a.extrapolations = 0;
    const double back = a.parkHeading + std::numbers::pi;
    const Stand* stand = findStandById(a.sid);
    if (!stand) return;
    const LatLon p1 = destinationPoint(pose(a), back, 2.5 * stand->radius * feetPerNm);
    const double s = a.standTaxiSpeed;
    a.stream.front().speed = s;
    a.bearingToNext = a.heading;
    const std::uint32_t t1 = ticksFor(distanceNm(pose(a), p1), s);
    const std::uint32_t now = tickCount.load();
    a.stream.resize(1);
    Position p = a.stream.front();
    p.trueHeading.reset();
    p.lat = p1.lat;
    p.lon = p1.lon;
    p.speed = s;
    p.stop = 0;
    p.time = now + t1;
    a.stream.push_back(p);
    insertMidPosition(a);
    const LatLon middle = at(a.stream[1]);
    const LatLon p2 = destinationPoint(p1, back + std::numbers::pi / 2, a.radius * feetPerNm);
    const LatLon p3 = destinationPoint(p1, back - std::numbers::pi / 2, a.radius * feetPerNm);
    Position side = p;
    side.time = now + t1 / 2 + ticksFor(distanceNm(middle, p2), s);
    side.lat = p2.lat;
    side.lon = p2.lon;
    a.pushbackAlternative = side;
    side.lat = p3.lat;
    side.lon = p3.lon;
    a.stream.push_back(side);
    gf_queueLights(a.objectid, pushbackLights());
    setPhase(a, phasePushingBack);
    a.pushbackCounter = 2;
}

void pullOut(LiveAircraft& a)
{
    a.leaveStandPending = 0;
    a.extrapolations = 0;
    const LatLon out = destinationPoint(LatLon{a.parkLat, a.parkLon}, a.parkHeading, 2.0 * a.radius * feetPerNm);
    const double s = a.standTaxiSpeed;
    a.stream.front().speed = s;
    a.stream.resize(1);
    Position p = a.stream.front();
    p.trueHeading.reset();
    p.lat = out.lat;
    p.lon = out.lon;
    p.speed = s;
    p.stop = 0;
    p.time = tickCount.load() + ticksFor(distanceNm(pose(a), out), s);
    a.stream.push_back(p);
    setPhase(a, phaseTaxi);
    a.bearingToNext = a.heading;
    gf_queueLights(a.objectid, taxiOutLights());
    gf_queueAiEvent(a.objectid, eventEngineAutoStart, 0);
    setThrottleIdle(a);
    setFlapStage(a, 1);
    if (LOG.value()) logLine(fmt::format("{:8}: {:8} pulling out", sidName(a.sid), flightText(a)));
}

void configureForDeparture(LiveAircraft& a, std::uint32_t throttleLevel, std::uint32_t spoilers)
{
    a.departing = 1;
    setThrottleLevel(a, throttleLevel);
    setSpoilers(a, spoilers);
    setFlapStage(a, 1);
    a.approach = 0;
    a.stayCheckPending = 0;
    a.goAround = 0;
    gf_queueLights(a.objectid, takeOffLights());
    a.backWindow = 3000;
    a.aheadWindow = 5000;
}

void startDeparture(LiveAircraft& a)
{
    if (a.towed) logMarked(fmt::format("{} towed aircraft takes-off?", flightText(a)));
    configureForDeparture(a, 0, 0);
    if (!a.airline.empty()) learnParking(a, true);
}

void startTakeOffRoll(LiveAircraft& a, bool keepCurve)
{
    const bool touchAndGo = a.landingRoll != 0;
    a.rotationCounter = static_cast<std::int32_t>(a.rotationTicks);
    a.rollTicksLeft = 0;
    a.bank = 0;
    a.bankRate = 0;
    a.pitchRate = (a.rotationPitch - a.pitch) / std::max<std::uint32_t>(a.rotationTicks, 1);
    if (!a.departing) startDeparture(a);
    setPhase(a, phaseTakeOff);
    a.headingRate = 0;
    if (!keepCurve) clearCurve(a);
    if (touchAndGo) {
        a.landingRoll = 0;
        a.approach = 0;
        a.stayCheckPending = 0;
        setThrottleLevel(a, 4);
        setSpoilers(a, 16383);
        setFlapStage(a, 1);
    }
}

void takeOffRollTick(LiveAircraft& a)
{
    if (a.rollTicksLeft > 0) {
        if (--a.rollTicksLeft == 0) a.headingRate = 0;
        return;
    }
    const std::int32_t c = a.rotationCounter - 1;
    a.rotationCounter = c;
    if (c >= 1) {
        a.onGround = 0;
        if (a.pitch > a.rotationPitch) a.pitch += a.pitchRate;
        return;
    }
    const double ramp = (a.climbPitch - a.rotationPitch) / std::max<std::uint32_t>(a.climbPitchTicks, 1);
    a.bank += a.bankRate;
    if (a.pitch > a.climbPitch) a.pitch += ramp;
    if (c == 0) return;
    if (c >= -99) {
        a.alt += a.altRate / 10;
    } else if (c >= -199) {
        a.alt += a.altRate / 5;
    } else if (c >= -299) {
        a.alt += a.altRate / 2;
    } else if (c == -300) {
        setGear(a, 0);
        a.alt += a.altRate;
    } else {
        a.alt += a.altRate;
        if (a.pitch <= a.climbPitch) {
            a.pitchRate = 0;
            if (a.heightAboveGround >= 800.0) {
                setThrottleLevel(a, a.category == categoryRotorcraft ? 4 : 3);
                setPhase(a, phaseFlying);
                a.rotationCounter = 1;
            }
        }
    }
}

void flareTick(LiveAircraft& a)
{
    const double cg = a.staticCgHeight;
    Position& cur = a.stream.front();
    switch (a.flareStage) {
    case 0: {
        if (!parkAirportIcao.empty()) {
            a.flareReference = parkAirportElevation;
        } else {
            a.flareReference.reset();
        }
        const double height = a.flareReference ? a.alt - *a.flareReference : a.heightAboveGround;
        if (std::min(a.heightAboveGround, height) <= cg + 30.0) {
            a.pitchRate = (-4.0 * degToRad - a.pitch) / std::max<std::uint32_t>(a.flareTicks, 1);
            a.altRate = -0.1;
            cur.verticalSpeed = -601;
            a.flareStage = 1;
        }
        return;
    }
    case 1:
        if (a.heightAboveGround <= cg + 20.0) {
            a.altRate = -0.075;
            cur.verticalSpeed = -450;
            a.flareReference.reset();
            a.flareStage = 2;
        }
        return;
    case 2:
        if (a.heightAboveGround <= cg + 10.0) {
            setThrottleLevel(a, 0);
            a.altRate = -0.05;
            cur.verticalSpeed = -300;
            a.flareReference.reset();
            a.flareStage = 3;
        }
        return;
    case 3:
        if (a.heightAboveGround <= cg + 3.0) {
            a.altRate = -0.025;
            cur.verticalSpeed = -150;
            a.flareReference.reset();
            a.flareStage = 4;
        }
        return;
    default:
        return;
    }
}

void landingRoll(LiveAircraft& a)
{
    const double d = std::fabs(wrapSigned(a.heading - a.landingHeading)) * radToDeg;
    if (d < 15.0) {
        if (a.stream.front().speed > 90.0) return;
        setSpoilers(a, 0);
        if (a.category != categoryLight) clearSpoilersAndThrottles(a);
        setFlapStage(a, 1);
        return;
    }
    endLandingRoll(a);
}

void endLandingRoll(LiveAircraft& a)
{
    setFlapStage(a, 0);
    a.landingRoll = 0;
    a.landingHeading = 0;
    setThrottleIdle(a);
    setSpoilers(a, 0);
    if (a.category != categoryLight) clearSpoilersAndThrottles(a);
    gf_queueLights(a.objectid, taxiInLights());
}

} // namespace qtr
