#pragma once
// Motion of live aircraft along their streams of timed positions: the shared primitives (timing
// windows, segment speed, curves, dead reckoning, the per-tick move), the ground motion (pushback,
// pull-out, taxi, departure), the air motion (leg rates and configuration by height), the take-off
// roll, flare and landing roll, and the end of a stream with the drive into a stand.
#include "foundation/geometry.h"
#include "traffic/state/records.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qtr {

// Per-category performance of the air and take-off motion.
double categoryTakeOffSpeed(std::uint32_t category);   // kt
double categoryTopSpeed(std::uint32_t category);       // kt, over the ground: no leg is flown faster
double categoryCatchUpFactor(std::uint32_t category);  // how much faster than shown a leg may catch up
double categoryMaxBank(std::uint32_t category);        // rad
double categoryRollRate(std::uint32_t category);       // rad per tick
double categoryPitchRateLimit(std::uint32_t category); // rad per tick

// The slowest an aeroplane of the category flies in the air (kt, over the ground); 0 for a
// helicopter, which hovers.
double categorySlowestAirborneKt(std::uint32_t category);
// The speed (kt) the positions of the flight's last airborne reports show (PositionsSpeeds), at
// most its category's top speed; 0 until a pair is known. For timing and reckoning.
double positionsKt(const LiveAircraft& a);
// The same as several pairs agree on it (PositionsSpeeds::agreedKt), the most a leg's ceiling may
// rise to from the positions; 0 until they do.
double agreedPositionsKt(const LiveAircraft& a);
// Ground covered this much faster than a report's speed says contradicts that speed: half as fast
// again, less the feed's rounding of positions (0.0001 degree, 11 m, a little over 1 % of a pair
// 10 s apart at 200 kt). At 1.5 exactly, a field at two thirds of the speed (one that stood still
// in a climb) fell on either side of it by the rounding, and an A320 at 250 kt reported at 167
// trailed its reports by 770 m. Lower, the 2019 feed's positions, stamped unevenly, make every
// other pair of an airliner on final 1.43 times its speed and the next 0.6 times.
inline constexpr double speedContradiction = 1.48;

// Client events of one aircraft; throttle and flaps go out only on a change, flaps, gear and
// spoilers never for rotorcraft.
void setThrottleLevel(LiveAircraft& a, std::uint32_t level);
void setThrottleIdle(LiveAircraft& a);
void setFlapStage(LiveAircraft& a, std::uint32_t stage);
void setGear(LiveAircraft& a, std::uint32_t down);
void setSpoilers(LiveAircraft& a, std::uint32_t value);
// Spoiler handle and both throttle levers (reverse thrust off).
void clearSpoilersAndThrottles(const LiveAircraft& a);

// Primitives.
void nextPosMain(LiveAircraft& a);
void nextPos(LiveAircraft& a);
void moveLiveAcTick(LiveAircraft& a);
// A curve's local frame (metres per degree of latitude): its set-up and its evaluation must agree.
inline constexpr double metresPerDegree = 111132.95;
struct CurveSegment {
    double originLat = 0, originLon = 0, startT = 0, endNorth = 0, endEast = 0, endT = 0;
    double controlEast = 0, controlNorth = 0;
};
CurveSegment curveOf(const LiveAircraft& a);
bool evaluateCurveSegment(const CurveSegment& curve, double t, LatLon& position, double& heading);
void clearCurve(LiveAircraft& a);
bool hasCurve(const LiveAircraft& a);
void extrapolatePosition(LiveAircraft& a, std::int32_t count);
void setNextPositionTime(LiveAircraft& a, std::uint32_t ticks);
// A computed span of ticks as a tick count: rounded, at least 0 and at most a day, with a NaN or
// an infinity (a segment flown at speed 0) taken as the longest span instead of reaching the cast.
std::uint32_t gf_tickSpan(double ticks);
inline constexpr std::uint32_t longestTickSpan = 8640000; // 24 h in hundredths of a second
// A heading this far off the leg being flown (an orbit's chords, a join after a reckoning) is
// turned onto that leg first: spreading the turn onto a later leg over this one flies it sideways.
inline constexpr double farOffLeg = 45.0 * degToRad;
// How far (rad) a report's own track lies from a direction; none where the track is 0, which
// may be the feed's none.
inline std::optional<double> trackOffRad(const Position& p, double direction)
{
    if (p.track == 0.0) return std::nullopt;
    return std::fabs(wrapSigned(p.track * degToRad - direction));
}
// A ground speed only a take-off roll reaches: the roll starts at it, two reports in a row at it
// start a departure, and a roll whose reports end at it rolls on.
inline constexpr double takeOffRollKt = 43.0;
// A report on the ground at this speed or less says the aircraft stands: a hold that began at such
// a report stands where its reports put it, and the same position given again faster than this is
// a position the feed froze while the aircraft moved on.
inline constexpr double stillKt = 3.0;
// A leg shorter than this (a hover's jitter, a repeated report) shows no direction.
inline constexpr double shortestDirectedLegNm = metresToNm(20.0);
// Below this height above the ground (ft) an aeroplane in the air is on its short final: a
// reckoned descent goes on down to the runway, and no report turns it round. Above it a reckoned
// descent stops here: where the aircraft comes down is for its reports to show.
inline constexpr double shortFinalFt = 500.0;
// An aeroplane in the air below shortFinalFt, as the simulator last told its height (0: not yet).
inline bool onShortFinal(const LiveAircraft& a)
{
    return !a.onGround && a.category != categoryRotorcraft && a.heightAboveGround > 0.0 &&
           a.heightAboveGround < shortFinalFt;
}
// An aircraft that drove onto its stand ends up this close to the stand's point, or it did not
// get there and taxis on.
inline constexpr double reachedStandPoint = metresToNm(2.0);
// The window rule around the next position's own time: the time it gets for a candidate.
std::uint32_t windowedTime(const LiveAircraft& a, std::uint32_t candidate);
// Narrows both windows by 1 s a leg, down to 10 s, as the ground and the air motion go on.
void shrinkWindows(LiveAircraft& a);
double segmentSpeed(const LiveAircraft& a);
// Length and bearing of the leg between two stream points, worked out once for consecutive asks
// (each reached point asks for the leg it starts and the one after it).
const Leg& legOf(LiveAircraft& a, const Position& from, const Position& to);
// The distance (nm) from where the aircraft is to its next stream point.
double distanceToNextNm(LiveAircraft& a);
double turnAngleAtNextPoint(LiveAircraft& a);
bool restOfStreamAirborne(const LiveAircraft& a);
bool restOfStreamAtTakeOffSpeed(const LiveAircraft& a);
void insertMidPosition(LiveAircraft& a);
void checkSpeedJump(LiveAircraft& a);
bool dropPositionsUpTo(LiveAircraft& a, std::size_t n);
void setBankRate(LiveAircraft& a, double turn, double ticks);
// Whether a vertical speed (ft/min) climbs (1), descends (-1) or holds (0), within what altitude
// reports in steps of 25 ft some 10 to 20 s apart can tell.
int verticalTrend(double ftPerMin);
// Ticks from now to the next position's time, at least 25.
double ticksToNext(const LiveAircraft& a);

// Ground motion.
void nextPosGround(LiveAircraft& a);
void groundStep(LiveAircraft& a);
std::uint32_t retimeNextPosition(LiveAircraft& a);
void planPushback(LiveAircraft& a);
void pullOut(LiveAircraft& a);
void setupCurve(LiveAircraft& a);
// Departing from the ground: flaps 1, approach and go-around over, take-off lights, departure
// windows; the throttle level and the spoilers differ between a take-off and a go-around.
void configureForDeparture(LiveAircraft& a, std::uint32_t throttleLevel, std::uint32_t spoilers);
void startDeparture(LiveAircraft& a);

// Air motion.
void nextPosAir(LiveAircraft& a);
void airborneStep(LiveAircraft& a);
// After a helicopter's turn on the spot (the next position first in the stream): the rest of the
// leg from where it stands, no faster than the leg's ceiling, its altitude rate for that time.
void flyRestOfLegNoFasterThanItCan(LiveAircraft& a);
void setCruiseConfiguration(LiveAircraft& a);
void setHighConfiguration(LiveAircraft& a);
void setLowConfiguration(LiveAircraft& a);
double descentVerticalSpeed(const LiveAircraft& a);
void climbRateToNext(LiveAircraft& a);
void airborneVerticalRate(LiveAircraft& a);
void landingVerticalRate(LiveAircraft& a);

// Take-off roll, flare and landing roll.
// keepCurve: the roll follows the ground curve it is on (a take-off between two reports).
void startTakeOffRoll(LiveAircraft& a, bool keepCurve = false);
void takeOffRollTick(LiveAircraft& a);
void flareTick(LiveAircraft& a);
void landingRoll(LiveAircraft& a);
// The roll is over (off the runway, or put down at a report of its taxi): the taxi's configuration.
void endLandingRoll(LiveAircraft& a);

// Stream end and arrival at the stand.
// True when the stream was prolonged (a hold, a reckoned position, the stand reached); false when
// the aircraft is to go, why saying so for the log.
bool holdAtStreamEnd(LiveAircraft& a, std::string_view& why);
// Appends the drive from the last position onto the stand point and the stop there.
void drive2Stand(LiveAircraft& a, const ParkPlace& stand);
void arriveAtStand(LiveAircraft& a);
void markCargoStand(LiveAircraft& a);
// The stand near the last position (wide: a larger search radius), unless it is the user's, is
// claimed: whoever stands on it or too near beside it makes way, and the aircraft drives onto it.
void try2Park(LiveAircraft& a, bool wide);
void removeByCollidingStand(std::uint32_t adjacentId, const LiveAircraft& a, const struct Stand& stand,
                            LiveAircraft& other);

} // namespace qtr
