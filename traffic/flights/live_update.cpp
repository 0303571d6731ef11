// The per-tick update of one live aircraft, its livery, and the intake of a report into its
// stream with the repairs that its phase asks for.
#include "traffic/flights/live_update.h"

#include "foundation/clock.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "links/simconnect_client.h"
#include "liveries/livery_matcher.h"
#include "liveries/type_queries.h"
#include "traffic/state/lights.h"
#include "traffic/flights/intake.h"
#include "traffic/flights/motion.h"
#include "traffic/state/removal.h"
#include "traffic/flights/spawning.h"
#include "traffic/parking/stand_learning.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace qtr {

namespace {

// A parked aircraft's reports within this of its stand are the feed's scatter around it (twice
// as far just after it drove on); beyond it the aircraft is leaving, and a report farther than
// leftStand is no longer this aircraft on this stand at all.
constexpr double onStand = metresToNm(85.0);
constexpr double leftStand = metresToNm(200.0);
// Reports of a parked aircraft that creep away from its stand in steps of this much are the start
// of a pushback or a pull-out; smaller changes are scatter.
constexpr double parkedCreepStep = metresToNm(3.0);
// A stop the aircraft moves off from within this of where it stopped from was a pause of its
// taxi, not a stop to drive to: it is dropped.
constexpr double smallStop = metresToNm(22.0);

// How late a leg may reach its report: the window after the report's own time, wider while
// departing.
std::uint32_t fullAheadWindow(const LiveAircraft& a) { return a.departing ? 5000 : 3000; }

void resetWindows(LiveAircraft& a)
{
    a.aheadWindow = fullAheadWindow(a);
    a.backWindow = 3000;
}

double offHeading(const LiveAircraft& a, const Position& from, const Position& to)
{
    return std::fabs(wrapSigned(initialBearing(at(from), at(to)) - a.heading)) * radToDeg;
}

// A go-around from the landing roll departs again at once: the take-off's set-up, the throttle up.
void goAround(LiveAircraft& a)
{
    setPhase(a, phaseTaxi);
    configureForDeparture(a, 3, 16383);
}

// The report's own track goes another way than the aircraft heads (a track of 0 is none).
bool trackLeavesHeading(const LiveAircraft& a, const Position& p)
{
    const auto off = trackOffRad(p, a.heading);
    return off && *off > farOffLeg;
}

// Whether the reports say the aircraft goes another way than its reckoned heading: the way from
// the report the reckoning started at to this one lies far off the heading, and this report's own
// track does not go the reckoned way. A reckoning that merely ran past a report on a straight
// track has the reports' way ahead of it; one whose heading went astray (a turn that ran on)
// would refuse every report that could bring it back.
bool reportsGoAnotherWay(const LiveAircraft& a, const Position& p)
{
    const LatLon from{a.reckonedFromLat, a.reckonedFromLon};
    if (distanceNm(from, at(p)) < shortestDirectedLegNm) return false;
    const double way = initialBearing(from, at(p));
    if (std::fabs(wrapSigned(way - a.heading)) <= farOffLeg) return false;
    // A track of 0 is none: the positions alone tell. A report the reckoning ran past goes the
    // reckoned way; one whose track goes neither that way nor the reports' way is turning (a light
    // aircraft circling between reports 79 s apart), and the reckoning has lost it.
    const auto offWay = trackOffRad(p, way);
    return !offWay || *offWay <= farOffLeg || trackLeavesHeading(a, p);
}

// A report far off the heading of a dead-reckoned aircraft is usually one the reckoning ran past
// on a straight track: turning back to it would fly a U-turn. It is the feed's word all the same
// when it lies farther from the aircraft than the reckoning has carried it from the last report
// (the aircraft turned in the gap), or when it is the second such report in a row. The distance
// is the one flown so far: the far end of the planned reckoning lies ahead of the aircraft and
// would outweigh a helicopter's reports that it stopped and turned a few metres away.
bool reportOutvotesReckoning(LiveAircraft& a, const Position& p)
{
    if (reportsGoAnotherWay(a, p)) return true;
    const LatLon here{a.lat, a.lon};
    const double reckoned = distanceNm(LatLon{a.reckonedFromLat, a.reckonedFromLon}, here);
    if (distanceNm(here, at(p)) > reckoned) return true;
    if (a.refusedDuringReckoning >= 1) return true;
    ++a.refusedDuringReckoning;
    return false;
}

// The feed's vertical speed is often missing (0) or a few ft/min on a descent of 800. The approach,
// the configuration, the pitch and the climb-out read it: where it is missing or points another
// way than the reported altitudes, the altitudes' own rate since the last position stands for it.
// Not where the altitudes agree with it but for their rounding: many transponders give steps of
// 100 ft, and a level aircraft stepping from 4,500 to 4,599 ft between reports 6 s apart is no
// climb of 990 ft/min. Taken for one, it was reckoned up through the gap that followed, 300 ft
// above its level reports (N7693Y circling near Jackson). They must agree over the whole stream
// as well, some 30 s of reports: a feed giving a few ft/min on a descent of 800 steps 100 ft
// between reports a few seconds apart too.
constexpr double altitudeRoundingFt = 100.0;

bool agreesButForRounding(const Position& from, const Position& p)
{
    const double ticks = signedDiff(p.time, from.time);
    return std::fabs(p.alt - from.alt - p.verticalSpeed * ticks / 6000.0) <= altitudeRoundingFt;
}

void verticalSpeedFromAltitudes(const LiveAircraft& a, Position& p)
{
    if (a.stream.empty() || !p.airborne) return;
    const Position& last = a.stream.back();
    const std::int32_t ticks = signedDiff(p.time, last.time);
    if (!last.airborne || ticks < 100) return;
    const double reported = (p.alt - last.alt) * 6000.0 / ticks;
    if (p.verticalSpeed != 0 && verticalTrend(p.verticalSpeed) == verticalTrend(reported)) return;
    const Position& first = a.stream.front();
    if (p.verticalSpeed != 0 && agreesButForRounding(last, p) && (!first.airborne || agreesButForRounding(first, p)))
        return;
    p.verticalSpeed = reported;
}

// A report far from where the aircraft holds is another aircraft's, or one the feed moved: the
// aircraft goes. Not when its speed explains the distance: real feeds leave gaps of 30 to 60 s
// on the ground, longer than the delay, and an airliner taxiing at 20 kt covers 300 m or more
// in one; removed there, it came back as a new aircraft at its next report.
bool removedForReportFarFromHold(LiveAircraft& a, const Position& p, double explainedNm)
{
    if (!a.holding || a.stream.empty()) return false;
    const double holdingLimitNm = std::max(metresToNm(HOLDING_THRESHOLD_METERS.value()), explainedNm);
    const double fromHoldNm = distanceNm(at(p), at(a.stream.front()));
    if (fromHoldNm <= holdingLimitNm) return false;
    a.holding = 0;
    a.holdStart = 0;
    removeAircraftFromSim(a, fmt::format("a report {:.0f} m from where it held, farther than its speeds explain",
                                         nmToMetres(fromHoldNm)));
    return true;
}

// A report during the straight part of a pushback tells the side the tail swings to: the way it
// heads (or tracks) against the aircraft's heading.
void notePushbackTurnSide(LiveAircraft& a, const Position& p)
{
    if (STRAIGHT_PBS_ONLY.value() || a.pushbackCounter != 2) return;
    double heading;
    if (p.trueHeading) {
        heading = *p.trueHeading;
    } else {
        if (p.track == 0) return;
        heading = p.track * degToRad;
    }
    a.pushbackTurnRight = wrapSigned(heading - a.heading) > 0 ? 1 : 0;
    a.pushbackTurnKnown = 1;
}

// After a pushback the aircraft holds until a report lies well away from it; that report starts
// its taxi. False while it holds (the report is not taken).
bool taxiesFromPushback(LiveAircraft& a, Position& p)
{
    const double d = distanceNm(at(p), LatLon{a.lat, a.lon});
    if ((d <= 2.75 * a.radius || d <= a.holdDistance) && d <= 6.0 * a.radius) {
        if (!a.holding) {
            a.holding = 1;
            a.holdStart = tickCount.load();
        }
        a.holdDistance = d;
        return false;
    }
    p.stop = 0;
    if (a.extrapolations > 0 && !a.stream.empty()) {
        a.stream.front().time = tickCount.load() + 1;
        a.extrapolations = 0;
        resetWindows(a);
    }
    a.pushbackTurnKnown = 0;
    a.pushbackCounter = 0;
    setPhase(a, phaseTaxi);
    forgetParkPlace(a);
    a.holding = 0;
    a.holdStart = 0;
    return true;
}

// The checks and repairs the aircraft's phase asks of a report. False when the report is not
// taken on (refused, or already taken as the phase needs it).
bool takenInItsPhase(LiveAircraft& a, Position& p)
{
    switch (a.phase) {
    case phaseBirth:
        if (!a.stream.empty() && markDuplicatePosition(a, p)) {
            if (signedDiff(p.time, a.stream.back().time) < 1) p.time = a.stream.back().time + 1;
            verticalSpeedFromAltitudes(a, p);
            a.stream.push_back(p);
        }
        return false;
    case phaseParking:
    case phaseParked:
        if (a.state == stateBuffer || a.state == stateAdding2Sim) return false;
        return checkMoveFromParked(a, p);
    case phasePushingBack:
        notePushbackTurnSide(a, p);
        return false;
    case phasePushedBack:
        return taxiesFromPushback(a, p);
    default:
        // The approach flag outlives the landing roll; after the roll the aircraft taxis, and its
        // reports are a taxiing aircraft's: one off its heading is a turn onto a taxiway, not a
        // report it overshot, and refusing it held the aircraft until it was removed.
        if (a.landingRoll || (a.approach && !a.onGround)) return checkNewPosDuringLanding(a, p);
        if (!markDuplicatePosition(a, p)) return false;
        return a.extrapolations <= 0 || checkExtendingSituations(a, p);
    }
}

// The stream starts again from where the aircraft is, due at once, so that it heads for the
// report that comes next.
void restartStreamWhereItIs(LiveAircraft& a)
{
    Position restart = a.stream.front();
    restart.lat = a.lat;
    restart.lon = a.lon;
    restart.time = tickCount.load() + 1;
    a.stream.clear();
    a.stream.push_back(restart);
}

// A landing only the reckoning made, followed by a report in the air: the real aircraft went
// around (or never came down), and so does this one, from where it is, at once: it lifts off, climbs
// at the rate its category climbs (or as its reports climb) and rejoins its reports in the air as
// after any reckoning. Rolled toward the report as a take-off run, whose leg the windows time, an
// A320 frozen 60 s on the final to 25R and reckoned down took off from the runway at up to 466 kt
// and levelled 1,333 ft below its reports.
void goAroundFromWhereItIs(LiveAircraft& a, const Position& p)
{
    restartStreamWhereItIs(a);
    Position& here = a.stream.front();
    here.alt = a.alt;
    here.airborne = 1;
    here.stop = 0;
    here.speed = std::max(here.speed, p.speed);
    here.verticalSpeed = 0;
    a.reckonedDown = 0;
    a.reckonedRunway.reset();
    a.extrapolations = 0;
    a.holding = 0;
    a.holdStart = 0;
    a.flareStage = 0;
    a.pitchRamp = 0;
    goAround(a);
    startTakeOffRoll(a);
    // No rotation on the runway and no climb building up from it: it is climbing already.
    a.rotationCounter = -299;
    a.onGround = 0;
    a.rejoining = 1;
}

// A report on the ground ahead of an aircraft its reckoning brings down a runway's final, down
// that runway (or beside it, turned off): the aircraft lands in the touchdown zone first and rolls
// on to the report, at the time its way there gives it. Flown straight to the report, a B777 held
// at 1,000 ft on a final, its next report 2.2 km down the runway, floated along the runway within
// 100 ft of it for 35 s.
constexpr double besideTheRunwayNm = metresToNm(500.0);

// The way there counts from where the aircraft is now, or, where positions in the air still wait in
// its stream (a report in its flare put on the ground before the aircraft flew its final's last
// reports), from the last of them at its time.
void landInTheTouchdownZoneFirst(LiveAircraft& a, const LandingDirection& runway, const Position& p,
                                 bool fromStreamEnd = false)
{
    const LatLon from = fromStreamEnd ? at(a.stream.back()) : LatLon{a.lat, a.lon};
    const RunwayFinal here = finalOf(runway, from);
    const RunwayFinal there = finalOf(runway, at(p));
    if (!(here.toTouchdownNm > 0.0 && there.toTouchdownNm < 0.0) || there.offsetNm > besideTheRunwayNm ||
        -there.toThresholdNm > runway.lengthNm + besideTheRunwayNm)
        return;
    Position touchdown = a.stream.back();
    touchdown.lat = here.touchdown.lat;
    touchdown.lon = here.touchdown.lon;
    touchdown.alt = 0.0;
    touchdown.airborne = 0;
    touchdown.stop = 0;
    touchdown.speed = std::max(touchdown.speed, p.speed);
    const std::uint32_t now = fromStreamEnd ? a.stream.back().time : tickCount.load();
    const double part = here.toTouchdownNm / (here.toTouchdownNm - there.toTouchdownNm);
    touchdown.time = now + gf_tickSpan(std::max(signedDiff(p.time, now), 50) * part);
    if (signedDiff(touchdown.time, a.stream.back().time) < 1) touchdown.time = a.stream.back().time + 1;
    if (signedDiff(p.time, touchdown.time) < 1) return;
    a.stream.push_back(touchdown);
}

// A report in the air over a runway, in its flare and descending, of an aircraft that landed there
// (as its reports showed, or as the reckoning brought it down), or at the height of the report
// before it, is its landing: the feed holds an airliner's last height and sinking rate over the
// runway while it lands, often for a minute or more. Such a report is put on the ground, and the
// runway it lands on is returned. A landing's reports whose heights go on down are flown as they are.
// Taken as in the air, it sent UAE136, reckoned down onto Dubai's 30L from a final the feed froze,
// around from the runway at its next report (65 ft above the runway, 1,100 m on), and the report
// after that took it off again from its roll; it flew level past the runway's end at the reports'
// 125 ft and was removed there.
std::optional<LandingDirection> putDownInTheFlare(const LiveAircraft& a, Position& p)
{
    if (!p.airborne || verticalTrend(p.verticalSpeed) >= 0) return std::nullopt;
    const bool landed = a.reckonedDown || (a.onGround && !a.departing && a.phase != phaseTakeOff);
    // The report's height held from the last: the feed froze the height over the runway.
    const bool heightHeld = !a.onGround && !a.departing && a.heightHeldSince < a.lastReportTime;
    if (!landed && !heightHeld) return std::nullopt;
    std::optional<LandingDirection> runway = a.reckonedRunway;
    if (runway ? !inTheFlareOver(*runway, at(p), p.alt)
               : !(runway = runwayInTheFlareAt(at(p), p.track * degToRad, p.alt)))
        return std::nullopt;
    p.alt = 0.0;
    p.airborne = 0;
    return runway;
}

// An aircraft on the ground whose reports take to the air goes around (in its landing roll) or
// departs (taxiing, or at take-off speed). A touch-and-go's reports touch the runway too: a report
// climbing away after the roll's reports on the ground goes around at once, where waiting for a
// second airborne one left a light aircraft in its circuit 20 s and 750 m behind its reports (and
// on a busy machine held on the runway until its reports lay kilometres away and it was removed).
void departOrGoAround(LiveAircraft& a, const Position& p)
{
    if (a.state == stateActive && a.reckonedDown && p.airborne && !a.stream.empty()) {
        goAroundFromWhereItIs(a, p);
        return;
    }
    if (a.state != stateActive || !a.onGround || a.departing || a.stream.empty()) return;
    const Position& last = a.stream.back();
    if (a.landingRoll && p.airborne && (last.airborne || p.verticalSpeed > 0)) {
        goAround(a);
    } else if ((p.airborne || (!a.landingRoll && p.speed >= takeOffRollKt && last.speed >= takeOffRollKt)) &&
               a.phase == phaseTaxi) {
        // A landing roll's reports run fast on the ground too: they are no take-off run.
        startDeparture(a);
    }
}

} // namespace

bool updateLiveAc(LiveAircraft& a)
{
    try {
        if (a.state == stateBuffer) {
            maySpawn(a);
        } else if (a.state == stateActive) {
            if (a.stream.empty()) {
                logLine(fmt::format("{} stream empty ? {}, hexid:{}, objectid:{}, alt:{:.0f} ft, lalo:{}, TAS:{:.0f}",
                                    "updateLiveAc", flightText(a), a.flightId, a.objectid, a.alt,
                                    fmt::format("{:.6f},{:.6f}", a.lat, a.lon), a.speed));
                removeAircraftFromSim(a, "no position left");
            } else {
                if (signedDiff(tickCount.load(), a.stream.front().time) >= 0) {
                    nextPosMain(a);
                    a.verticalSpeedFps = a.verticalSpeed / 60.0;
                    a.speed = (!a.stream.empty() && a.stream.front().stop) ? 0.0 : a.signedSpeed;
                }
                if (a.state == stateActive && !a.stream.empty() && !a.stream.front().stop) moveLiveAcTick(a);
                if (a.objectid == 0) {
                    logLine(fmt::format("{} objectid=0? hexid: {},cs:{}, reg:{}, aimo:{} sz:{}", "updateLiveAc",
                                        a.flightId, a.callsign, a.registration, airlineTypeText(a), a.stream.size()));
                    removeAircraftFromSim(a, "no object id");
                } else {
                    fillPositions.push_back(PositionUpdate{a.lat, a.lon, a.pitch, a.bank, a.heading, a.alt,
                                                           a.verticalSpeedFps, a.speed, a.objectid});
                }
            }
        }
    } catch (const std::exception& e) {
        logLine(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "updateLiveAc", e.what(), flightText(a), a.stream.size(),
                            phaseName(a.phase), simStateName(a.state)));
    }
    return a.eraseFromBuffer || a.erase;
}

bool assignLivery(LiveAircraft& a)
{
    if (!a.livery.empty()) return true;
    if (const auto it = liveryChoices.find(a.flightId); it != liveryChoices.end()) {
        if (!isFailedTitle(it->second)) {
            a.livery = it->second;
            return true;
        }
        liveryChoices.erase(it);
    }
    gf_matchLiveryLive(a);
    if (a.livery.empty()) return false;
    // A view of the data base's title: forgetting the choice frees nothing the record shows.
    liveryChoices[a.flightId] = a.livery;
    return true;
}

namespace {

// A hold at a position the feed froze while its speed said the aircraft taxied on, ended by a report
// where it taxied meanwhile: the aircraft leaves at once at the report's speed, not from a
// standstill at half of it, and gets there by the time the report falls due or ten seconds after,
// however fast that asks. Started at half the report's speed, it spent its lateness on the first
// half of the way and ran the rest: airliners frozen for 15 to 60 s at 10 to 25 kt, whose next
// reports lay the 300 to 600 m they had taxied meanwhile, ran at 45 to 95 kt; and later than the
// next report's time, it would have flown the leg after in no time at all. A hold in a plain report
// gap is left as before: N2092L and N777VP at Santa Monica, standing by their reports and then
// reported 150 m on, ran up from a standstill, and leaving at the report's speed took them 30 m
// off their track.
constexpr std::uint32_t latestAfterHoldTicks = 1000;

void taxiOnFromHold(LiveAircraft& a, const Position& p)
{
    if (a.stream.size() < 2 || !(p.speed > 0.0)) return;
    a.stream.front().speed = p.speed;
    a.aheadWindow = std::min(a.aheadWindow, latestAfterHoldTicks);
}

} // namespace

void addPositionToStream(LiveAircraft& a, Position p, double explainedNm, bool frozeWhileMoving)
{
    if (a.stream.size() > 200) removeAircraftFromSim(a, "more than 200 positions waiting");
    if (removedForReportFarFromHold(a, p, explainedNm)) return;
    // To an aircraft the reckoning has already brought down and rolls out along the runway such a
    // landing says nothing new: rolled to at the frozen speed of the flare, a B77W ran down the
    // runway at 190 kt.
    const std::optional<LandingDirection> flareRunway = putDownInTheFlare(a, p);
    if (flareRunway && a.reckonedDown && a.onGround) return;
    const std::optional<LandingDirection> finalReckoned = a.extrapolations > 0 && !a.onGround ? a.reckonedRunway
                                                                                              : std::nullopt;
    // Put down before the aircraft flew its final's last reports: it lands in the touchdown zone
    // after them. Flown from its last report on the final, 40 ft up, straight to the put-down one
    // 2.4 km on, an A321 floated along the runway for 23 s.
    const bool flareAfterFinal = flareRunway && !finalReckoned && !a.onGround && !a.stream.empty() &&
                                 a.stream.back().airborne;
    const bool heldOnTheGround = a.holding && a.onGround && !p.airborne;
    if (!takenInItsPhase(a, p)) return;
    if (!p.airborne && !a.stream.empty() && a.stream.back().stop) {
        if (!p.stop) {
            removeSmallStop(a, p);
        } else if (std::all_of(a.stream.begin(), a.stream.end(), [](const Position& q) { return q.stop != 0; })) {
            a.stream.resize(1);
        }
    }
    if (!a.stream.empty() && signedDiff(p.time, a.stream.back().time) < 1) p.time = a.stream.back().time + 1;
    departOrGoAround(a, p);
    if (!p.airborne) {
        // A report on the ground shows the landing the reckoning made, or the one it was making.
        a.reckonedDown = 0;
        if (finalReckoned) landInTheTouchdownZoneFirst(a, *finalReckoned, p);
        if (flareAfterFinal) landInTheTouchdownZoneFirst(a, *flareRunway, p, true);
    }
    verticalSpeedFromAltitudes(a, p);
    a.stream.push_back(p);
    if (a.stream.size() == 2 && a.stream[0].stop && a.stream[1].stop) {
        a.stream[0].time = tickCount.load() + 1;
        a.stream[0].speed = a.stream[1].speed;
    }
    if (frozeWhileMoving && heldOnTheGround && !a.holding && !p.stop && !a.departing) taxiOnFromHold(a, p);
}

bool markDuplicatePosition(LiveAircraft& a, Position& p)
{
    const Position& last = a.stream.back();
    const bool exact = p.lat == last.lat && p.lon == last.lon;
    p.stop = exact ? 1 : 0;
    if (a.category == categoryRotorcraft) return true;
    const bool flying = p.airborne || (a.state == stateActive && !a.onGround);
    if (!exact) {
        if (std::fabs(p.lat - last.lat) <= 0.00015 && std::fabs(p.lon - last.lon) <= 0.00015) {
            if (flying || (a.departing && p.speed > 0 && last.speed >= 50.0)) return false;
            p = last;
            p.speed = 0;
            p.stop = 1;
            return true;
        }
        if (p.speed != 0) return true;
        return !((a.departing || p.airborne) && last.speed >= 50.0);
    }
    if (flying) return false;
    if (a.departing && p.speed > 0 && last.speed >= 30.0) return false;
    // The same place again at a roll's speed is a position the feed froze, no stop: taken as one,
    // AIC906 (A321, Dubai), its roll frozen at 74 kt, stood 20 s on the runway, ran after its
    // reports and jumped the last 600 m at 1,100 kt.
    if (p.speed >= takeOffRollKt) return false;
    p.speed = 0;
    return true;
}

bool checkMoveFromParked(LiveAircraft& a, Position& p)
{
    const bool seenBefore = a.parkedReportSeen != 0;
    a.parkedReportSeen = 1;
    const double d = distanceNm(at(p), LatLon{a.parkLat, a.parkLon});
    const double limit = a.previousPhase == phaseParking ? 2 * onStand : onStand;
    if (d <= limit) {
        a.parkedAt = clock().systemNow();
        if (!seenBefore) {
            a.parkedDistanceRef = d;
            a.parkedDistanceLast = d;
            a.smallMoves = 0;
            return false;
        }
        if (d >= a.parkedDistanceLast + parkedCreepStep) {
            ++a.smallMoves;
            a.parkedDistanceLast = d;
            const double moved = d - a.parkedDistanceRef;
            if (!((a.smallMoves >= 3 && moved >= a.radius / 2) || moved > a.radius)) {
                // Back on its stand: a leave the last reports started is called off, and so are
                // those reports, or the parked aircraft would slide to them without leaving. (Not
                // for one still short of its stand's point, which had not yet arrived.)
                if (a.leaveStandPending && a.phase == phaseParked && a.stream.size() > 1 &&
                    distanceNm(at(a.stream.front()), LatLon{a.parkLat, a.parkLon}) <= reachedStandPoint)
                    a.stream.resize(1);
                a.leaveStandPending = 0;
                return false;
            }
        } else {
            if (d <= a.parkedDistanceLast - parkedCreepStep) a.smallMoves = 0;
            return false;
        }
    } else {
        if (a.phase == phaseParking) {
            setPhase(a, phaseTaxi);
            p.stop = 0;
            return true;
        }
        if (d > leftStand) {
            if (a.state != stateActive) return true;
            removeAircraftFromSim(a, "a report more than 200 m from its stand");
            return false;
        }
    }
    p.stop = 0;
    a.leaveStandPending = 1;
    if (a.previousPhase != phaseParked) {
        updateParkedTimers(a);
        if (a.phase != phaseParked) setPhase(a, phaseParked);
    }
    return true;
}

void updateParkedTimers(LiveAircraft& a)
{
    const std::uint32_t now = tickCount.load();
    if (a.extrapolations > 0) {
        if (a.phase == phaseParked && !a.stream.empty()) {
            if (a.stayCheckPending) {
                const std::int64_t stay = static_cast<std::int64_t>(signedDiff(now, a.stream.front().time)) + 60480000;
                std::int64_t threshold = 0;
                if (a.category == categoryBuzjets) threshold = 90000;
                if (a.category == categoryLarge) threshold = 150000;
                if (a.category == categoryHeavy) threshold = 360000;
                if (stay < threshold) a.towed = 1;
                a.stayCheckPending = 0;
            }
            a.stream.front().time = now + 1;
        }
        a.extrapolations = 0;
        resetWindows(a);
    }
    if (!a.airline.empty() && a.cargo == a.atCargoStand) {
        const DaySlot slot = currentSlot.load();
        if (lf_addRealStandOption(a.sid, a, slot, true)) rememberLearnedSlot(slot, a.flightId, true);
    }
    for (Stand& s : stands)
        if (s.id == a.sid) s.occupied = false;
}

namespace {

// The report lies 90 degrees or more off the aircraft's heading, seen from where it is: to get
// there it would turn round.
bool behindTheAircraft(const LiveAircraft& a, const Position& p)
{
    const LatLon here{a.lat, a.lon};
    return distanceNm(here, at(p)) >= shortestDirectedLegNm &&
           std::fabs(wrapSigned(initialBearing(here, at(p)) - a.heading)) >= 90.0 * degToRad;
}

// Turned round on the runway, a landing roll goes back to a report no faster than it rolls now,
// nor than a taxi (below a take-off roll's speed), and gets there a window after the report's time
// at the latest. EVA620 (B77L, Los Angeles), reckoned on at 20 kt, turned back to its report
// 500 m behind: within reach.
bool beyondTheRollsReach(const LiveAircraft& a, const Position& p)
{
    const double kt = std::min(a.stream.front().speed, takeOffRollKt);
    const double ticks = std::max(signedDiff(p.time, tickCount.load()), 0) + fullAheadWindow(a);
    return distanceNm(LatLon{a.lat, a.lon}, at(p)) > kt * ticks / 360000.0;
}

// The aircraft on the ground at its report, heading along the report's track, standing there
// until the report's time: in its landing roll while the report still rolls as fast as a take-off
// (its fast reports are a roll's, not a take-off run), else taxiing, configured as after its roll.
void putDownAt(LiveAircraft& a, const Position& p)
{
    const double ground = a.alt - a.heightAboveGround;
    a.lat = p.lat;
    a.lon = p.lon;
    a.alt = ground + a.staticCgHeight;
    a.heightAboveGround = a.staticCgHeight;
    if (p.track != 0) a.heading = wrapPositive(p.track * degToRad);
    a.headingTarget = a.bearingToNext = a.heading;
    a.latRate = a.lonRate = a.altRate = a.headingRate = a.pitchRate = a.bankRate = 0;
    a.pitch = a.staticPitch;
    a.bank = 0;
    a.pitchRamp = 0;
    a.flareStage = 0;
    a.flareReference.reset();
    a.turnOntoLeg = 0;
    a.turnInPlace = 0;
    clearCurve(a);
    a.onGround = 1;
    a.groundState = 1;
    a.groundTimer = 0;
    a.speed = a.signedSpeed = a.verticalSpeed = a.verticalSpeedFps = 0;
    a.goAround = 0;
    a.rejoining = 0;
    a.extrapolations = 0;
    a.refusedDuringReckoning = 0;
    a.reckonedDown = 0;
    a.holding = 0;
    a.holdStart = 0;
    resetWindows(a);
    setPhase(a, phaseTaxi);
    setGear(a, 1);
    if (p.speed >= takeOffRollKt) {
        a.landingRoll = 1;
        a.landingHeading = a.heading;
    } else {
        endLandingRoll(a);
    }
    a.leftSpeed = p.speed;
    a.stream.clear();
    a.stream.push_back(p);
}

// In the air, the reckoning lands the aircraft: down a runway's final, or on its short final,
// descending or level. Not one climbing away (departing, or climbing as it is reckoned on): an
// A320 climbing out at 300 ft, its next report on the ground 1.3 km behind along its track, was
// put back on the runway in a landing roll.
bool landingReckoned(const LiveAircraft& a)
{
    if (a.departing || a.phase == phaseTakeOff || verticalTrend(a.altRate * 6000.0) > 0) return false;
    return a.reckonedRunway || onShortFinal(a);
}

// A report on the ground behind an aircraft that its reckoning is landing: in the air on its short
// final, or rolling out on the runway farther on than it can roll back to by the report's time. It
// landed there while the feed was silent, and the aircraft is put down at its report rather than
// turned round to it. An A220 on final to LaGuardia at 100 ft, its feed frozen for a minute and its
// next report taxiing 2.7 km back, was turned round at 100 ft, landed against its runway's heading
// and rolled at up to 122 kt to its report; a PA-28 at 425 ft above its field, reckoned 1.1 km past
// it, was flown back down to it. False, and the report is left to the rules of its phase, elsewhere.
bool putDownBehindItsLanding(LiveAircraft& a, const Position& p)
{
    if (a.extrapolations <= 0 || p.airborne || !behindTheAircraft(a, p)) return false;
    if (a.onGround ? !((a.landingRoll || a.reckonedDown) && beyondTheRollsReach(a, p)) : !landingReckoned(a))
        return false;
    if (LOG.value())
        logLine(fmt::format("{} put down at its report on the ground {:.0f} m behind its landing", flightText(a),
                            nmToMetres(distanceNm(LatLon{a.lat, a.lon}, at(p)))));
    putDownAt(a, p);
    return true;
}

} // namespace

bool checkExtendingSituations(LiveAircraft& a, Position& p)
{
    if (a.stream.empty()) {
        logLine(fmt::format("{} empty sz?", "checkExtendingSituations"));
        return false;
    }
    // A report at the reckoning's end lies in no direction from it: a police helicopter standing on
    // a rooftop pad, reckoned in place through a gap, had its next report there refused.
    if (putDownBehindItsLanding(a, p)) return false;
    const Position& reckoned = a.stream.back();
    const double behindNm = distanceNm(at(reckoned), at(p));
    if (!a.onGround && behindNm >= shortestDirectedLegNm && offHeading(a, reckoned, p) >= 100.0 &&
        !reportOutvotesReckoning(a, p)) {
        // Said like every other report refused, so that the log and the run's summary know it was
        // not taken (the report's time stamp is the last report time by now).
        logRefusal(a.flightId, a.callsign, a.registration,
                   fmt::format("report of {:.0f} lies {:.0f} m behind its reckoning, off its heading", a.lastReportTime,
                               nmToMetres(behindNm)));
        return false;
    }
    a.extrapolations = 0;
    a.rejoining = 1;
    resetWindows(a);
    a.stream.front().time = tickCount.load() + 1;
    a.holding = 0;
    a.holdStart = 0;
    return true;
}

bool checkNewPosDuringLanding(LiveAircraft& a, Position& p)
{
    if (a.stream.empty()) {
        logLine(fmt::format("{} empty sz?", "checkNewPosDuringLanding"));
        return false;
    }
    // A roll reckoned past its reports slows as the reckoning guesses: its speed is no report's.
    const bool reckoned = a.extrapolations > 0;
    {
        const Position& last = a.stream.back();
        if (!(p.lat == last.lat && p.lon == last.lon)) {
            if (a.stream.size() < 2) {
                const double off = offHeading(a, a.stream.front(), p);
                if (!a.approach || (a.landingRoll && a.onGround)) {
                    // A roll on the ground refuses only a report 150 degrees or more behind it,
                    // and only while reckoning past the roll's own reports, unless the report's
                    // own track has left the heading: a B777 rolling out west turned back east in
                    // a report gap and, refused, waited 300 m on for 45 s until the report after.
                    // A report taken so is headed for from where the aircraft is. So at the park
                    // airport too, where the approach flag outlives touchdown: an A321 whose last
                    // report the feed had carried on at touchdown speed was refused its turn-off
                    // 400 m back, rolled 700 m past it and came back.
                    // A report behind a landing the reckoning made, beyond what its roll can go
                    // back, is put down at first.
                    if (off >= 150.0) {
                        if (putDownBehindItsLanding(a, p)) return false;
                        if (a.extrapolations > 0 && !trackLeavesHeading(a, p)) return false;
                        restartStreamWhereItIs(a);
                    }
                } else if (off >= 90.0) {
                    // Behind an aircraft on approach: one it overshot, refused. Unless the
                    // report's own track has left the heading: a light aircraft in the circuit of
                    // a field near the park airport turned onto its base leg in a report gap and,
                    // refused, flew on 900 m beyond it to the ground. A report on the ground
                    // behind a landing the reckoning makes is where the aircraft landed, whatever
                    // its track: refused as overshot, an A320 reckoned down at the user's airport
                    // rolled to a stop, turned on the runway and raced 1.7 km back to its next
                    // report in 4 s.
                    if (putDownBehindItsLanding(a, p)) return false;
                    if (!trackLeavesHeading(a, p)) return false;
                    restartStreamWhereItIs(a);
                }
            } else if (!a.departing && offHeading(a, a.stream.back(), p) >= 90.0) {
                // Positions the roll would run past go, but not once its reports climbed away (a
                // touch-and-go going around): the circuit turns off the runway's heading, and its
                // crosswind report, dropped, left the aircraft on the runway until the report
                // after, 440 m off its climb (N3988W at Oakland County).
                a.stream.pop_back();
                if (a.stream.size() > 1 && offHeading(a, a.stream.back(), p) >= 90.0) a.stream.pop_back();
            }
            if (a.extrapolations > 0) {
                a.extrapolations = 0;
                resetWindows(a);
            }
        }
    }
    const Position& last = a.stream.back();
    // A roll slows down; an airborne report is a touch-and-go climbing away at its own speed. A
    // report after a reckoning is held to the speed of the report the reckoning left, not to the
    // reckoned one: a touch-and-go's next report on the runway, 43 s on at 72 kt, held to the
    // reckoned 30 kt, crawled 1.3 km down the runway and lifted off 30 s behind its reports.
    const double rollKt = reckoned ? std::max(last.speed, a.reckonedFromKt) : last.speed;
    if (p.lat == last.lat && p.lon == last.lon) {
        p.stop = 1;
    } else if (p.speed > rollKt && p.speed > 40.0 && !p.airborne) {
        p.speed = rollKt;
    }
    // Nor did the roll slow as reckoned where its next report runs faster: the leg from the
    // reckoned point to the report runs at the report's speed, not at their mean.
    if (reckoned && p.speed > a.stream.back().speed) a.stream.back().speed = p.speed;
    return true;
}

void removeSmallStop(LiveAircraft& a, const Position& p)
{
    if (a.stream.size() <= 2) return;
    for (std::size_t n = 2; n <= 6; ++n) {
        if (a.stream.size() <= n) break;
        if (!a.stream[a.stream.size() - n].stop) checkStops(a, n, p);
    }
}

void checkStops(LiveAircraft& a, std::size_t n, const Position& p)
{
    const std::size_t index = a.stream.size() - n;
    const Position& there = a.stream[index];
    if (signedDiff(a.stream.back().time, there.time) < 1500 || distanceNm(at(p), at(there)) <= smallStop)
        a.stream.erase(a.stream.begin() + static_cast<std::ptrdiff_t>(index + 1), a.stream.end());
}

} // namespace qtr
