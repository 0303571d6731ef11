// The motion primitives shared by ground and air motion: timing windows, segment speed, the
// curve of ground turns, dead reckoning, the per-tick move and the two stepping entry points.
#include "traffic/flights/motion.h"
#include "traffic/state/category_table.h"
#include "traffic/flights/intake.h"

#include "foundation/category_switches.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "links/simconnect_client.h"
#include "links/simconnect_connection.h"
#include "traffic/parking/stand_learning.h"
#include "traffic/state/removal.h"
#include "traffic/state/stands.h"
#include "traffic/state/traffic_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace qtr {

namespace {

// A change of speed of more than 5 kt on a leg this long or longer gets a middle position at the
// mean speed, so that the aircraft changes its speed in two steps, not at once at the leg's end.
constexpr double speedJumpLeg = metresToNm(100.0);
constexpr double halfDegree = 0.5 * degToRad;
// Below this a helicopter's report is a hover (its ground speed jitters by a knot or two).
constexpr double hoverSpeedKt = 3.0;
// A reckoning in the air: so many steps of so many seconds; on the ground so many of 3 s.
constexpr std::int32_t airReckoningSteps = 8;
constexpr double airReckoningStepS = 8.0;
constexpr std::int32_t groundReckoningSteps = 10;

const CategoryTable<double> takeOffSpeeds{{0, 90}, {1, 110}, {2, 140}, {3, 150}, {4, 220}, {5, 0}};
// The fastest ground speed of the category's fastest types (kt): at their cruise, with a jet stream
// behind them. Among the light aircraft a TBM or a King Air cruises at 330 kt, a helicopter at up
// to 170, business jets at Mach 0.9, airliners at Mach 0.85 and 0.87, and the jet stream adds up to
// 200 kt up high (30 to a helicopter low down).
const CategoryTable<double> topSpeeds{{0, 400}, {1, 700}, {2, 700}, {3, 750}, {4, 1300}, {5, 200}};
// How much faster than the fastest its flight has shown an aircraft late for its reports may fly
// to catch up with them: at a speed its type flies. Light aircraft and helicopters a little beyond
// the quarter any late aircraft flies faster: they fly their circuits and approaches not far below
// the most their types can, and at twice its shown speed a Cessna reported at 75-82 kt that turned
// back in a report gap flew 164 kt, its never-exceed speed. Jets low down fly far below what their
// types can: an airliner at 140-200 kt on its approach or at 3,000 ft has a limit of 320-350 kt
// (its VMO) and cruises at 450. QXE2035 (E75L), reported at 178 kt after it turned back in a gap
// of 71 s, rejoins its reports at 311 kt (1.75 times) and is 0.8 km off them 11 s after the first
// report after the gap; at 1.5 times, 267 kt, it was still 1.7 km off.
const CategoryTable<double> catchUpFactors{{0, 1.3}, {1, 1.75}, {2, 1.75}, {3, 1.75}, {4, 1.75}, {5, 1.3}};
// The slowest an aeroplane of each category flies in the air (kt): a little below the stall speed
// in landing configuration of the category's slowest types, as published for them (an approach is
// flown at 1.3 times it): a Piper Cub stalls at 33 kt and a C172 with full flaps at 40; a Cirrus
// SF50 or an Eclipse 500 at 67; a Dash 8-100 approaches at 95 kt (a stall speed of 73); a C-17 or
// an A400M at 115 (88); an L-39 lands at 92. The motion goes over the ground, and a headwind takes
// a little off. None for a helicopter: it hovers.
const CategoryTable<double> slowestAirborneSpeeds{{0, 30}, {1, 60}, {2, 65}, {3, 85}, {4, 80}, {5, 0}};
const CategoryTable<double> maxBanks{{0, 40}, {1, 35}, {2, 30}, {3, 20}, {4, 90}, {5, 75}};
const CategoryTable<double> rollRates{{0, 3.5}, {1, 2.75}, {2, 2}, {3, 1.5}, {4, 10}, {5, 6}};
const CategoryTable<double> pitchRateLimits{{0, 1}, {1, 0.85}, {2, 0.75}, {3, 0.5}, {4, 3}, {5, 3}};

// The lowest a reckoned descent goes where it lands nowhere: shortFinalFt above the ground under
// the aircraft, or where it is already below that. Where it comes down is for its reports to show:
// reckoned on down to the ground, an A320 descending 4 nm short of its runway stood 31 s on the
// ground in the city, and a C172 at 80 ft over a farm was landed in the field.
double descentFloor(const LiveAircraft& a, const Position& from)
{
    const double ground = a.alt - a.heightAboveGround;
    return std::min(from.alt, ground + shortFinalFt);
}

// The altitude a reckoned step of `seconds` reaches from `from`, at the vertical speed last
// reported, away from a runway's final (stepDownTheFinal). Reckoned level, an aircraft climbing
// out of the range at 4,700 ft/min ended 4,500 ft below its reports; a vertical speed within what
// reports in 25 ft steps call level holds, so the reckoning never leaves a level pair of reports.
// It is no steeper than the aircraft's own climb or descent on the leg that brought it there:
// where the feed gave none, the stand-in worked out from the altitudes reads stream times the
// windows may have moved, and a descent of 300 ft/min became one of 1,800 that took a light
// aircraft 1,900 ft below its last report. A descent stops at the descent's floor.
double reckonedAltitude(const LiveAircraft& a, const Position& from, double seconds)
{
    const int trend = verticalTrend(from.verticalSpeed);
    const double flown = a.altRate * 6000.0;
    if (trend == 0 || verticalTrend(flown) != trend) return from.alt;
    const double vs = trend > 0 ? std::min(from.verticalSpeed, flown) : std::max(from.verticalSpeed, flown);
    const double alt = from.alt + vs * seconds / 60.0;
    if (trend > 0) return alt;
    return std::max(alt, descentFloor(a, from));
}

// The runway final a reckoning in the air brings the aircraft down on: an aeroplane's at a final's
// speed, heading along it (the way it is reckoned), neither departing nor climbing. The feed holds the last
// heights before it freezes, so a final flown into a freeze reads level as often as descending:
// held at its height, an A220 the feed froze at 79 ft on final to LaGuardia flew level over Queens
// for 45 s, and an A321 at 64 ft over Philadelphia for 30 s. Once found, the reckoning keeps to
// the same runway. A helicopter's pad is for its reports to show.
constexpr double slowestFinalKt = 40.0;

std::optional<RunwayFinal> finalToLandOn(const LiveAircraft& a, const Position& from, double direction)
{
    if (a.onGround || !from.airborne || a.category == categoryRotorcraft || a.departing || a.phase == phaseTakeOff ||
        verticalTrend(from.verticalSpeed) > 0 || !(a.reckonedFromKt >= slowestFinalKt))
        return std::nullopt;
    if (a.reckonedRunway) return finalOf(*a.reckonedRunway, at(from));
    return runwayFinalAt(at(from), direction, from.alt);
}

// One reckoned step of `nm` down a runway's final: toward the touchdown zone's aiming point, down
// the glide path (or, where the aircraft is above it, the straight line to the aiming point),
// never up. The step that reaches the touchdown zone ends there on the centre line, on the ground
// (over the runway already, half a step on); the seconds the step takes. Reckoned along its own
// heading instead, a King Air was landed 850 m beside Camarillo's runway, 22 degrees off its final.
double stepDownTheFinal(const Position& from, const RunwayFinal& final, double nm, double seconds, Position& p)
{
    const LandingDirection& runway = final.runway;
    const double above = from.alt - runway.elevation;
    if (final.toTouchdownNm > nm) {
        const LatLon moved = destinationPoint(at(from), initialBearing(at(from), final.touchdown), nm * feetPerNm);
        const double left = finalOf(runway, moved).toTouchdownNm;
        const double line = above * std::max(left, 0.0) / final.toTouchdownNm;
        p.lat = moved.lat;
        p.lon = moved.lon;
        p.alt = runway.elevation + std::min(above, std::max(line, glidePathFt(left)));
        p.verticalSpeed = (p.alt - from.alt) * 60.0 / seconds;
        return seconds;
    }
    const LatLon down = onCentreLine(runway, std::max(final.toTouchdownNm, nm / 2.0) - final.toThresholdNm);
    const double part = std::clamp(distanceNm(at(from), down) / nm, 0.1, 1.0);
    p.lat = down.lat;
    p.lon = down.lon;
    p.alt = 0.0;
    p.verticalSpeed = std::min(-above * 60.0 / (seconds * part), -150.0);
    return seconds * part;
}

// Turns the heading toward the target by the turn rate, in the shorter direction.
void turnToward(LiveAircraft& a, double target)
{
    const double diff = wrapSigned(target - a.heading);
    if (std::fabs(diff) <= halfDegree) return;
    a.heading = wrapPositive(a.heading + (diff > 0 ? a.turnRate : -a.turnRate));
}

// One tick of an airborne turn: it ends where it was aimed (the leg's bearing, the leg after the
// next point, the feed's heading), however long the leg lasts. A turn that ran on at its rate
// through a long leg carried the heading 110 degrees round, and the reckoning after it flew the
// aircraft away from its reports. False while a helicopter turns on the spot: it holds its place,
// and once nearly on the leg it flies the rest of it in the time left, in the air no faster than
// the leg's ceiling (the take-off roll's turn keeps the roll's time).
bool airborneTurnTick(LiveAircraft& a)
{
    const double off = std::fabs(wrapSigned(a.headingTarget - a.heading));
    if (off <= std::fabs(a.headingRate)) {
        a.heading = wrapPositive(a.headingTarget);
        a.headingRate = 0;
        a.turnOntoLeg = 0;
    } else {
        a.heading = wrapPositive(a.heading + a.headingRate);
    }
    if (a.turnOntoLeg != 2) return true;
    if (off > farOffLeg) return false;
    a.turnOntoLeg = a.headingRate != 0 ? 1 : 0;
    if (a.legCeilingKt > 0) {
        flyRestOfLegNoFasterThanItCan(a);
        return true;
    }
    const Position& next = a.stream.front();
    const double ticks = std::max(signedDiff(next.time, tickCount.load()), 25);
    a.latRate = (next.lat - a.lat) / ticks;
    a.lonRate = lonDifferenceDeg(a.lon, next.lon) / ticks;
    return true;
}

} // namespace

double categoryTakeOffSpeed(std::uint32_t c) { return lookup(takeOffSpeeds, c); }
double categoryTopSpeed(std::uint32_t c) { return lookup(topSpeeds, c); }
double categoryCatchUpFactor(std::uint32_t c) { return lookup(catchUpFactors, c); }
double categorySlowestAirborneKt(std::uint32_t c) { return lookup(slowestAirborneSpeeds, c); }
double categoryMaxBank(std::uint32_t c) { return lookup(maxBanks, c) * degToRad; }
double categoryRollRate(std::uint32_t c) { return lookup(rollRates, c) * degToRad / 100.0; }
double categoryPitchRateLimit(std::uint32_t c) { return lookup(pitchRateLimits, c) * degToRad / 100.0; }

double positionsKt(const LiveAircraft& a) { return std::min(a.positionsSpeeds.kt(), categoryTopSpeed(a.category)); }
double agreedPositionsKt(const LiveAircraft& a)
{
    return std::min(a.positionsSpeeds.agreedKt(), categoryTopSpeed(a.category));
}

void setThrottleLevel(LiveAircraft& a, std::uint32_t level)
{
    if (a.throttleLevel == level || level > 4) return;
    gf_queueAiEvent(a.objectid, eventThrottle, throttleValues[level]);
    a.throttleLevel = level;
}

void setThrottleIdle(LiveAircraft& a) { setThrottleLevel(a, a.category == categoryRotorcraft ? 4 : 0); }

void setFlapStage(LiveAircraft& a, std::uint32_t stage)
{
    if (a.category == categoryRotorcraft || a.flapStage == stage || stage > 3) return;
    gf_queueAiEvent(a.objectid, eventFlaps, flapValues[stage]);
    a.flapStage = stage;
}

void setGear(LiveAircraft& a, std::uint32_t down)
{
    if (a.category != categoryRotorcraft) gf_queueAiEvent(a.objectid, eventGear, down);
}

void setSpoilers(LiveAircraft& a, std::uint32_t value)
{
    if (a.category != categoryRotorcraft) gf_queueAiEvent(a.objectid, eventSpoilers, value);
}

void clearSpoilersAndThrottles(const LiveAircraft& a)
{
    double data[3] = {0.0, 0.0, 0.0};
    std::lock_guard lock(simConnectMutex);
    if (const auto c = openConnection())
        c->sc.SetDataOnSimObject(c->handle, defSpoilersThrottle, a.objectid, 0, 0, sizeof data, data);
}

int verticalTrend(double ftPerMin) { return ftPerMin > 150.0 ? 1 : ftPerMin < -150.0 ? -1 : 0; }

double ticksToNext(const LiveAircraft& a)
{
    const std::int32_t dt = signedDiff(a.stream[1].time, tickCount.load());
    return static_cast<double>(std::max(dt, 25));
}

void nextPosMain(LiveAircraft& a)
{
    try {
        for (;;) {
            if (a.stream.size() >= 2) {
                if (!a.onGround && a.stream[1].stop && a.category != categoryRotorcraft) {
                    a.stream.erase(a.stream.begin() + 1);
                    continue;
                }
                nextPos(a);
                return;
            }
            std::string_view why;
            if (holdAtStreamEnd(a, why)) continue;
            if (a.phase != phaseParked) learnParking(a, a.phase != phaseFlying);
            removeAircraftFromSim(a, why);
            return;
        }
    } catch (const std::exception& e) {
        logMarked(fmt::format("{}: {} {}, sz:{}, fs:{}, st:{}", "nextPosMain", e.what(), flightText(a), a.stream.size(),
                              phaseName(a.phase), simStateName(a.state)));
        throw;
    }
}

void nextPos(LiveAircraft& a)
{
    clearCurve(a);
    a.turnOntoLeg = 0;
    a.legCeilingKt = 0;
    {
        const Position& cur = a.stream[0];
        Position& next = a.stream[1];
        if (!next.stop && next.lat == cur.lat && next.lon == cur.lon) next.stop = 1;
        if (!next.stop) a.bearingToNext = legOf(a, cur, next).bearing;
    }
    if (a.onGround) {
        nextPosGround(a);
    } else {
        nextPosAir(a);
    }
    if (a.stream.size() >= 2) {
        const Position& next = a.stream[1];
        if (next.stop) {
            a.latRate = 0;
            a.lonRate = 0;
            if (!a.landingRoll && !a.departing) {
                a.backWindow = std::max<std::uint32_t>(a.backWindow, 1100) - 100;
                a.aheadWindow = std::max<std::uint32_t>(a.aheadWindow, 1100) - 100;
            }
        } else {
            const double dt = ticksToNext(a);
            a.latRate = (next.lat - a.lat) / dt;
            a.lonRate = lonDifferenceDeg(a.lon, next.lon) / dt;
            if (a.onGround) {
                groundStep(a);
            } else {
                airborneStep(a);
            }
        }
    }
    if (a.stream.empty()) {
        removeAircraftFromSim(a, "no position left");
        throw std::runtime_error(fmt::format("{} {} fs:{}, st:{} stream at the end is empty?", "nextPos", flightText(a),
                                             phaseName(a.phase), simStateName(a.state)));
    }
    a.leftSpeed = a.stream.front().speed;
    a.stream.pop_front();
}

// The shortest leg, as every per-tick rate divides by at least this many ticks.
constexpr std::uint32_t minLegTicks = 25;

std::uint32_t windowedTime(const LiveAircraft& a, std::uint32_t candidate)
{
    const std::uint32_t own = a.stream[1].time;
    std::uint32_t t;
    if (signedDiff(candidate, own + a.aheadWindow) > 0) {
        t = own + a.aheadWindow;
    } else {
        const std::uint32_t earliest = own - a.backWindow;
        t = signedDiff(candidate, earliest) > 0 ? candidate : earliest;
    }
    // Never after the position beyond is due: a middle point put between a standstill and a report
    // climbing away was reached a whole leg after that report (its speed, the mean of 0 and half
    // the report's, timed it at the far end of the window), and the aircraft lifted off kilometres
    // behind it.
    if (a.stream.size() > 2 && signedDiff(t, a.stream[2].time - minLegTicks) > 0) t = a.stream[2].time - minLegTicks;
    const std::uint32_t now = tickCount.load();
    return signedDiff(t, now) < 0 ? now : t;
}

void shrinkWindows(LiveAircraft& a)
{
    a.backWindow = std::max<std::uint32_t>(a.backWindow, 1100) - 100;
    a.aheadWindow = std::max<std::uint32_t>(a.aheadWindow, 1100) - 100;
}

void setNextPositionTime(LiveAircraft& a, std::uint32_t ticks)
{
    const std::uint32_t candidate = tickCount.load() + ticks;
    a.stream[1].time = a.extrapolations > 0 ? candidate : windowedTime(a, candidate);
}

std::uint32_t gf_tickSpan(double ticks)
{
    if (!(ticks >= 0.0)) return std::isnan(ticks) ? longestTickSpan : 0;
    if (ticks >= longestTickSpan) return longestTickSpan;
    // Rounded half up by hand, as std::round would: the C library's is a call of its own, once for
    // every reached point. The whole part converts exactly and the fraction is exact.
    const auto whole = static_cast<std::uint32_t>(ticks);
    return ticks - whole >= 0.5 ? whole + 1 : whole;
}

double segmentSpeed(const LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    if (cur.speed != 0) return (cur.speed + next.speed) / 2;
    if (next.speed != 0) return next.speed / 2;
    const double dt = std::max(signedDiff(next.time, cur.time), 25);
    return std::max(distanceNm(at(cur), at(next)) * 360000.0 / dt, 1.0);
}

const Leg& legOf(LiveAircraft& a, const Position& from, const Position& to)
{
    if (from.lat != a.legFrom.lat || from.lon != a.legFrom.lon || to.lat != a.legTo.lat || to.lon != a.legTo.lon) {
        a.leg = legBetween(at(from), at(to));
        a.legFrom = at(from);
        a.legTo = at(to);
    }
    return a.leg;
}

// An aircraft that flew its leg stands on the point it reached but for the rounding of its
// per-tick steps (some 1e-12 degrees after a thousand of them): from there the kept leg is the
// distance to within a millionth of a metre, and a leg timed by it in whole ticks comes out the
// same. Only where a reckoning, a hold or a turn on the spot left it elsewhere is the distance
// worked out afresh: one for each of 512 aircraft reaching their points in one pass cost a
// quarter of that pass.
double distanceToNextNm(LiveAircraft& a)
{
    constexpr double onThePointDeg = 1e-11;
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    if (std::fabs(a.lat - cur.lat) <= onThePointDeg && std::fabs(a.lon - cur.lon) <= onThePointDeg)
        return legOf(a, cur, next).distanceNm;
    return distanceNm(LatLon{a.lat, a.lon}, at(next));
}

double turnAngleAtNextPoint(LiveAircraft& a)
{
    if (a.stream.size() < 3) return 0.0;
    return wrapSigned(legOf(a, a.stream[1], a.stream[2]).bearing - a.heading);
}

bool restOfStreamAirborne(const LiveAircraft& a)
{
    return std::all_of(a.stream.begin() + 1, a.stream.end(), [](const Position& p) { return p.airborne != 0; });
}

bool restOfStreamAtTakeOffSpeed(const LiveAircraft& a)
{
    const double v = categoryTakeOffSpeed(a.category);
    return std::all_of(a.stream.begin() + 1, a.stream.end(), [v](const Position& p) { return p.speed >= v; });
}

void insertMidPosition(LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    Position m = cur;
    m.lat = (cur.lat + next.lat) / 2;
    m.lon = midLonDeg(cur.lon, next.lon);
    m.speed = (cur.speed + next.speed) / 2;
    if (cur.speedField || next.speedField) m.speedField = (reportedKt(cur) + reportedKt(next)) / 2;
    m.alt = (cur.alt + next.alt) / 2;
    m.time = static_cast<std::uint32_t>((static_cast<std::uint64_t>(cur.time) + next.time) / 2);
    m.airborne = m.alt > 0 ? 1 : 0;
    if (!m.airborne) m.alt = 0;
    m.stop = 0;
    a.stream.insert(a.stream.begin() + 1, m);
}

void checkSpeedJump(LiveAircraft& a)
{
    const Position& cur = a.stream[0];
    const Position& next = a.stream[1];
    if ((cur.speed > 0 || next.speed > 0) && std::fabs(cur.speed - next.speed) > 5.0 &&
        distanceNm(at(cur), at(next)) >= speedJumpLeg)
        insertMidPosition(a);
}

bool dropPositionsUpTo(LiveAircraft& a, std::size_t n)
{
    if (n < 2 || a.stream.size() < n || !a.stream[n - 1].airborne) return false;
    a.stream.erase(a.stream.begin() + 1, a.stream.begin() + static_cast<std::ptrdiff_t>(n - 1));
    const double d = distanceNm(at(a.stream[0]), at(a.stream[1]));
    const double ticks = std::max(std::round(d * 360000.0 / segmentSpeed(a)), 25.0);
    a.stream[1].time = windowedTime(a, tickCount.load() + gf_tickSpan(ticks));
    climbRateToNext(a);
    return true;
}

void setBankRate(LiveAircraft& a, double turn, double ticks)
{
    const double maxBank = categoryMaxBank(a.category);
    const double roll = categoryRollRate(a.category);
    const double target = std::clamp(turn, -maxBank, maxBank);
    a.bankRate = std::clamp((-target - a.bank) / ticks, -roll, roll);
}

CurveSegment curveOf(const LiveAircraft& a)
{
    return CurveSegment{a.curveOriginLat, a.curveOriginLon, a.curveStartT,   a.curveEndY,
                        a.curveEndX,      a.curveEndT,      a.curveControlX, a.curveControlY};
}

bool hasCurve(const LiveAircraft& a) { return !std::isnan(a.curveControlX) && !std::isnan(a.curveControlY); }

void clearCurve(LiveAircraft& a)
{
    a.curveStartT = std::nan("");
    a.curveEndT = std::nan("");
    a.curveControlX = std::nan("");
    a.curveControlY = std::nan("");
    a.curveT = 0;
}

bool evaluateCurveSegment(const CurveSegment& c, double t, LatLon& position, double& heading)
{
    if (std::isnan(c.controlEast) || std::isnan(c.controlNorth)) return false;
    if (!(t >= c.startT && t <= c.endT)) return false;
    const double u = (t - c.startT) / (c.endT - c.startT);
    if (!(u >= 0.0 && u <= 1.0)) return false;
    const double north = 2 * u * (1 - u) * c.controlNorth + u * u * c.endNorth;
    const double east = 2 * u * (1 - u) * c.controlEast + u * u * c.endEast;
    const double tangentNorth = 2 * (1 - u) * c.controlNorth + 2 * u * (c.endNorth - c.controlNorth);
    const double tangentEast = 2 * (1 - u) * c.controlEast + 2 * u * (c.endEast - c.controlEast);
    heading = wrapPositive(std::atan2(tangentEast, tangentNorth));
    position.lat = c.originLat + north / metresPerDegree;
    position.lon = wrapLonDeg(c.originLon + east / (metresPerDegree * std::cos(c.originLat * degToRad)));
    return true;
}

void moveLiveAcTick(LiveAircraft& a)
{
    if (hasCurve(a)) {
        a.curveT = std::min(a.curveT + a.curveStep, 0.999999);
        LatLon p;
        double h = 0;
        if (!evaluateCurveSegment(curveOf(a), a.curveT, p, h)) {
            logLine(fmt::format("{} error in curve at index: {:.2F}", flightText(a), a.curveT));
        } else {
            a.lat = p.lat;
            a.lon = p.lon;
            if (a.phase == phasePushingBack) h = wrapPositive(h + std::numbers::pi);
            turnToward(a, h);
        }
    } else {
        bool holdPlace = a.phase == phasePushedBack;
        switch (a.phase) {
        case phaseFlying:
        case phaseTakeOff:
            holdPlace = !airborneTurnTick(a);
            break;
        case phaseParked:
        case phaseBirth:
            a.heading = wrapPositive(a.heading + a.headingRate);
            break;
        default:
            if (a.phase == phaseParking || a.turnInPlace) turnToward(a, a.bearingToNext);
            break;
        }
        if (!holdPlace) {
            a.lat += a.latRate;
            a.lon += a.lonRate;
        }
    }
    if (a.phase != phaseTakeOff) {
        if (a.heightAboveGround <= 400.0 && a.approach && !a.onGround) flareTick(a);
        if (a.pitchRamp) {
            a.pitch += a.pitchRate;
            const bool passed = a.pitchRate >= 0 ? a.pitch >= a.staticPitch : a.pitch <= a.staticPitch;
            if (passed) {
                a.pitch = a.staticPitch;
                a.pitchRate = 0;
                a.bank = 0;
                a.bankRate = 0;
                a.pitchRamp = 0;
                a.flareStage = 0;
            }
            a.bank += a.bankRate;
        } else if (a.onGround && a.flareStage == 0) {
            a.pitch = a.staticPitch;
            a.bank = 0;
        } else {
            a.pitch += a.pitchRate;
            if (a.flareStage > 0) a.pitch = std::max(a.pitch, -4.0 * degToRad);
            a.bank += a.bankRate;
            a.alt += a.altRate;
        }
    } else {
        takeOffRollTick(a);
    }
    a.lon = wrapLonDeg(a.lon);
}

// The climb a take-off is reckoned with where its reports say nothing steeper.
constexpr double firstClimbFpm = 1500.0;

namespace {

// The way a reckoning goes: the aircraft's heading, unless in the air the report's own track lies
// far off it. The heading is the chord of the last leg, and the feed's positions jitter by 100 m
// and more where its tracks hold steady: a light aircraft reported on tracks of 322 and 330
// degrees, whose last two positions lay north-east of each other, was reckoned north-east on 35
// degrees through a 61 s gap and strayed 1.4 km from its next report. Not for a helicopter: its
// tracks swing about in an orbit or a hover, and one orbiting at 400 ft, reckoned along them, went
// 680 m off its circle.
double reckoningDirection(const LiveAircraft& a, const Position& from)
{
    // A landing the reckoning made rolls out along its runway.
    if (a.reckonedDown && a.reckonedRunway && (a.onGround || !from.airborne)) return a.reckonedRunway->course;
    if (a.onGround || a.category == categoryRotorcraft) return a.heading;
    const auto off = trackOffRad(from, a.heading);
    return off && *off > farOffLeg ? from.track * degToRad : a.heading;
}

// A departure's reckoning speeds up and climbs away in the steps an airliner takes, lifting off
// at about its take-off speed of 140 kt: each category takes them at its own take-off speed. At
// an airliner's speeds a C172, created on the ground in its landing roll, took off at 142 kt. A
// helicopter, which lifts off at any speed, climbs away at a light aeroplane's speeds.
double departingSpeedScale(std::uint32_t category)
{
    const double own = categoryTakeOffSpeed(category);
    return (own > 0.0 ? own : categoryTakeOffSpeed(categoryLight)) / categoryTakeOffSpeed(categoryLarge);
}

} // namespace

void extrapolatePosition(LiveAircraft& a, std::int32_t n)
{
    const Position& cur = a.stream.front();
    const bool fresh = a.extrapolations <= 0;
    if (fresh) {
        // A fresh reckoning starts at the last report.
        a.reckonedFromLat = cur.lat;
        a.reckonedFromLon = cur.lon;
        a.reckonedFromKt = cur.speed;
        a.refusedDuringReckoning = 0;
        a.reckonedRunway.reset();
    }
    a.extrapolations = n;
    Position p = cur;
    const bool parked = a.phase == phaseParked;
    // The touchdown the reckoning made rolls out, also before the simulator has told its contact.
    const bool rolling = a.onGround ? a.landingRoll != 0 : a.reckonedDown && !cur.airborne;
    const bool grounded = a.onGround || rolling;
    if (cur.stop || parked) {
        p.speed = 0;
        p.stop = 1;
    } else if (rolling) {
        const double v = p.speed;
        p.speed = v >= 140 ? 100 : v >= 100 ? 80 : v >= 80 ? 60 : v >= 60 ? 30 : 20;
        p.verticalSpeed = 0;
    } else if (a.onGround && a.departing) {
        // The steps are an airliner's, and each category runs them at its own take-off speed.
        const double scale = departingSpeedScale(a.category);
        const double v = p.speed / scale;
        if (v <= 30) {
            p.speed = 40;
        } else if (v <= 60) {
            p.speed = 80;
        } else if (v <= 100) {
            p.speed = 110;
        } else if (v <= 140) {
            p.speed = 150;
            p.verticalSpeed = 600;
        } else if (v <= 160) {
            p.speed = 170;
            p.verticalSpeed = 1200;
        } else {
            p.speed = 180;
            p.verticalSpeed = 2400;
        }
        p.speed *= scale;
    } else if (a.onGround) {
        p.speed = 0;
        p.stop = 1;
    } else if (a.category == categoryRotorcraft && p.speed < hoverSpeedKt) {
        // Reported hovering, it hovers on: a reckoning at the floor of 1 kt would drift it away.
        p.speed = 0;
    } else {
        // In the air, from what the positions show where they belie the speed field (a report too
        // soon after the last for its pair, or the first after a gap, still carries the field), and
        // never slower than the aircraft flies: reckoned down from a field that stood still, an
        // A320 the feed froze at 5,700 ft in its climb crawled at 37 to 52 kt for 40 s and then
        // raced after its reports at 388 kt. Not from a report on the ground the simulator has not
        // yet seen the aircraft touch: a B744 reckoned on from its first report of the landing roll
        // at its category's 85 kt, not the roll's 19, ended its roll 150 m off its reports.
        const bool inTheAir = cur.airborne != 0;
        if (inTheAir && fresh && positionsKt(a) >= speedContradiction * p.speed) p.speed = positionsKt(a);
        if (!(a.approach && n < 4)) p.speed *= (a.approach ? 90.0 : 95.0) / 100.0;
        p.speed = std::max(p.speed, std::max(inTheAir ? categorySlowestAirborneKt(a.category) : 0.0, 1.0));
    }
    const double step = grounded ? 3.0 : airReckoningStepS;
    double seconds = step;
    const bool still = p.stop || ((!a.onGround || a.landingRoll) && !(p.speed > 0));
    const std::optional<RunwayFinal> final = still || grounded ? std::nullopt
                                                               : finalToLandOn(a, cur, reckoningDirection(a, cur));
    if (final) {
        // A final is flown at its approach speed, the last report's, until the aircraft is down:
        // slowed by a tenth a step, an A320 crawled down its final at 92 kt, and its reckoning ran
        // out a kilometre short of the runway.
        a.reckonedRunway = final->runway;
        p.speed = std::max(a.reckonedFromKt, p.speed);
        const double nm = step * 100.0 * p.speed / 360000.0;
        seconds = stepDownTheFinal(cur, *final, nm, step, p);
        p.airborne = p.alt > 0 ? 1 : 0;
        // Its steps last down to the runway where that takes no more than another reckoning's
        // steps (an aircraft whose feed froze 5 nm out has only a gap in its reports); there the
        // roll gets the steps of a landing roll's.
        const auto stepsLeft = static_cast<std::int32_t>(std::ceil(std::max(final->toTouchdownNm - nm, 0.0) / nm)) + 2;
        a.extrapolations = !p.airborne                          ? groundReckoningSteps + 1
                           : stepsLeft <= n + airReckoningSteps ? std::max(n, stepsLeft)
                                                                : n;
        if (!p.airborne) a.reckonedDown = 1;
    } else if (!still) {
        const double nm = step * 100.0 * p.speed / 360000.0;
        const LatLon moved = destinationPoint(at(cur), reckoningDirection(a, cur), nm * feetPerNm);
        p.lat = moved.lat;
        p.lon = moved.lon;
        if (rolling && !a.onGround) {
            p.alt = 0.0;
        } else if (!a.onGround && a.approach && a.flareStage == 0 && verticalTrend(cur.verticalSpeed) < 0) {
            // On approach it sinks as approaches do, to the descent's floor where no final is flown.
            const double floor = descentFloor(a, cur);
            p.alt = std::max(p.alt - step * 10.005, floor);
            p.verticalSpeed = p.alt > floor ? -667 : 0;
        } else if (a.phase == phaseTakeOff) {
            // A usual first climb, or the slower one the last report gives. A circuit's crosswind
            // reported at 576 ft/min, reckoned at 1,500 through a 47 s gap, stood 440 ft above its
            // reports (N2092L at Santa Monica). A steeper report does not steepen it: read just
            // after the lift-off it is often the climb's steepest (an airliner's 2,432 ft/min
            // stood 300 ft above the next report 43 s on). Nor does the rate flown so far, as
            // below: just off the runway it is still the lift-off's.
            const int trend = a.onGround ? 0 : verticalTrend(cur.verticalSpeed);
            p.verticalSpeed = trend == 0 ? firstClimbFpm : trend > 0 ? std::min(cur.verticalSpeed, firstClimbFpm) : 0.0;
            p.alt += step * p.verticalSpeed / 60.0;
        } else if (!a.onGround) {
            p.alt = reckonedAltitude(a, cur, step);
        }
        if (p.alt < 0) p.alt = 0;
        p.airborne = p.alt > 0 ? 1 : 0;
    }
    p.stop = (still || (p.lat == cur.lat && p.lon == cur.lon)) ? 1 : 0;
    if (parked) {
        p.time = cur.time + 60480000u;
        for (Stand& s : stands)
            if (s.id == a.sid) s.occupied = false;
    } else {
        p.time = cur.time + gf_tickSpan(seconds * 100);
    }
    a.stream.push_back(p);
}

namespace {

// Ground reports come 30 to 60 s apart now and then at busy airports. A taxiing aircraft whose
// stream ran out while its last report still moved holds in such a gap, and the aircraft taxiing
// behind it, reported in time, closes up on where the gap left it: that is no aircraft standing
// in the way for good, and removed for it, it came back with its next report (one at Los Angeles
// was created three times). Only a hold longer than any such gap, or one at a stop, gives way.
constexpr std::uint32_t groundReportGapTicks = 9000;

// Speeding up: an aircraft created on its landing roll (its airborne reports came while it was
// buffered) rolls as fast as a take-off but slows, and one that took off again on it climbed away
// from its reports, which stopped at the apron (N3090A at Long Beach).
bool rollingAtTakeOffSpeed(const LiveAircraft& a)
{
    const Position& last = a.stream.front();
    return !last.stop && last.speed >= takeOffRollKt && last.speed > a.leftSpeed;
}

bool holdIsReportGap(const LiveAircraft& a)
{
    const bool young = !a.holding || tickCount.load() - a.holdStart < groundReportGapTicks;
    return young && a.lastReportSpeed > stillKt;
}

// A landing that the reckoning made away from an approach (its last report in the air, on a short
// final the approach flag never came to) waits on the ground no longer than a reckoning in the air
// lasts: nothing says the aircraft is down, and its reports may come back in the air. Reckoned on
// in the air instead, as before the short final was reckoned down, it went after that long. N22489
// (C150), reckoned down at a field south-west of Detroit, waited on the runway until its reports
// came back 155 s later, climbing out 4.5 km away: it took off to them, turned round at 460 ft to
// join them and flew 1.1 km off them; gone, it is created again at them. After an approach to the
// user's airport it waits as it always has: there its ground reports come back taxiing in.
bool reckonedLandingWaitedOut(const LiveAircraft& a)
{
    const auto airReckoningTicks = static_cast<std::uint32_t>(airReckoningSteps * airReckoningStepS * 100.0);
    return a.lastReportAirborne && !a.approach && tickCount.load() - a.holdStart >= airReckoningTicks;
}

// How close another taxiing aircraft comes before the holding one gives way. One that stands
// still where its reports put it stands beside its neighbours as the real aircraft do, and it may
// be reported for minutes yet: at the gates the feed's positions, rounded to 0.0001 degree (11 m),
// put aircraft at adjacent stands closer than 1.2 times both radii (AAL2532 and AAL1129 at Los
// Angeles, 33 m apart, each removed when the other taxied in or out, and created again three
// times). It gives way only to an aircraft on its own spot, within the larger radius: a stand
// taken over after its reports ended.
double reachedWithinNm(const LiveAircraft& a, const LiveAircraft& other)
{
    if (a.lastReportSpeed <= stillKt) return std::max(a.radius, other.radius);
    return 1.2 * (a.radius + other.radius);
}

// Another taxiing aircraft this close would run into the holding one.
bool taxiingAircraftReached(const LiveAircraft& a)
{
    return std::any_of(liveAircraft.begin(), liveAircraft.end(), [&a](const LiveAircraft& other) {
        return &other != &a && other.objectid != a.objectid && other.onGround && other.phase == phaseTaxi &&
               other.state == stateActive &&
               distanceNm(LatLon{a.lat, a.lon}, LatLon{other.lat, other.lon}) <= reachedWithinNm(a, other);
    });
}

// Its reports ended because it left the range: near the edge, and its way over the next 30 s
// (the feed's delay, longer than the time between its reports) takes it beyond. One flying back in
// or along the edge has only a gap in its reports: N7875V, flying along the 40 nm edge 39.7 nm from
// the user, was removed twice and created again while it was reported within range.
bool leftTheRange(const LiveAircraft& a, const LatLon& user)
{
    constexpr double nextReportS = 30.0;
    const LatLon here{a.lat, a.lon};
    const double rangeNm = lateralRangeNm.load();
    if (distanceNm(here, user) < rangeNm - 0.5) return false;
    const double aheadFt = a.stream.front().speed * nextReportS / 3600.0 * feetPerNm;
    return !(distanceNm(destinationPoint(here, a.heading, aheadFt), user) <= rangeNm);
}

} // namespace

bool holdAtStreamEnd(LiveAircraft& a, std::string_view& why)
{
    if (a.phase == phaseTaxi && a.onGround && !a.departing && !a.landingRoll && rollingAtTakeOffSpeed(a)) {
        // Its reports ended on a take-off roll, in a gap before the first airborne one: held, it
        // stopped dead on the runway and took off again from a standstill, a minute behind its
        // reports. It rolls on as a take-off does.
        startDeparture(a);
    } else if (a.onGround && a.landingRoll && a.extrapolations == 1) {
        // The landing roll's reckoning ran out before the next report: the roll is over, and the
        // aircraft waits on the ground for its report as a taxiing one does (one at Los Angeles,
        // its next report 50 s after the roll's last, was removed and created again).
        a.landingRoll = 0;
        a.extrapolations = 0;
    }
    if (a.phase == phaseParking) {
        arriveAtStand(a);
    } else if (a.phase == phasePushedBack || (a.phase == phaseTaxi && !a.departing && !a.landingRoll)) {
        if (!holdIsReportGap(a) && taxiingAircraftReached(a)) {
            a.holding = 0;
            a.holdStart = 0;
            why = "held, and another taxiing aircraft reached it";
            return false;
        }
        const std::uint32_t now = tickCount.load();
        if (a.holding) {
            if ((now - a.holdStart) / 6000 > static_cast<std::uint32_t>(std::max(MAX_HOLDING_MINUTES.value(), 0))) {
                why = "held longer than MAX_HOLDING_MINUTES";
                return false;
            }
            if (reckonedLandingWaitedOut(a)) {
                why = "its reckoning ran out: no newer report taken in time";
                return false;
            }
        } else {
            a.holdStart = now;
        }
        a.holding = 1;
        Position p = a.stream.front();
        p.time += 300;
        p.speed = 0;
        p.stop = 1;
        a.stream.push_back(p);
        a.extrapolations = 1;
        return true;
    }
    why = "its reckoning ran out: no newer report taken in time";
    if (a.extrapolations < 0) return false;
    if (a.extrapolations > 1) {
        extrapolatePosition(a, a.extrapolations - 1);
        return true;
    }
    if (a.extrapolations == 1) {
        a.extrapolations = -1;
        return false;
    }
    if (!categoryWanted(a.category)) {
        why = "its reports ended, and its category is switched off";
        return false;
    }
    std::int32_t n;
    if (!a.onGround) {
        const auto& user = workerUser();
        if (!positionUnknown(at(user)) && leftTheRange(a, LatLon{user.lat, user.lon})) {
            why = "its reports ended at the range's edge";
            return false;
        }
        n = airReckoningSteps;
    } else {
        n = a.phase == phaseParked ? 1 : groundReckoningSteps;
    }
    extrapolatePosition(a, n);
    return true;
}

} // namespace qtr
