#include "traffic/flights/spawning.h"

#include "airports/park_airport.h"
#include "foundation/clock.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "links/simconnect_client.h"
#include "liveries/livery_matcher.h"
#include "liveries/type_queries.h"
#include "traffic/flights/intake.h"
#include "traffic/flights/live_update.h"
#include "traffic/flights/motion.h"
#include "traffic/parking/live_parking.h"
#include "traffic/parking/park_airports.h"
#include "traffic/state/distances.h"
#include "traffic/state/records.h"
#include "traffic/parking/stand_learning.h"
#include "traffic/state/removal.h"
#include "traffic/state/traffic_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <numbers>

namespace qtr {

namespace {

// An aircraft held for the user aircraft, standing or slow on the ground, goes on once it is this
// far from it; one on the ground this close to the user aircraft on the ground is held (when the
// user asks for it), so that neither is created into the other.
constexpr double heldForUserClearance = metresToNm(500.0);
constexpr double userGroundCollision = metresToNm(150.0);

std::string withoutLast(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

void popFront(LiveAircraft& a) { a.stream.pop_front(); }

// The aircraft is not created: said once per flight and reason, it goes with the erase pass.
void refuse(LiveAircraft& a, std::string_view why)
{
    logRefusal(a.flightId, a.callsign, a.registration, why);
    a.eraseFromBuffer = 1;
}

// Its front position waits no longer: dropped for the reason said (once per flight and reason).
// An aircraft whose positions all go this way is refused as one left with a single position.
void popFront(LiveAircraft& a, std::string_view why)
{
    logRefusal(a.flightId, a.callsign, a.registration, why);
    popFront(a);
}

// The position and track (rad) the user checks measure from: the pose of an aircraft that has been
// in the simulator, else (never created, pose still at its start value) its first position.
LatLon referencePosition(const LiveAircraft& a)
{
    if (a.lat == 0.0 && a.lon == 0.0) return at(a.stream.front());
    return LatLon{a.lat, a.lon};
}

double referenceTrackDeg(const LiveAircraft& a)
{
    if (a.lat == 0.0 && a.lon == 0.0 && a.bearingToNext == 0.0) return a.stream.front().track;
    return a.bearingToNext * radToDeg;
}

std::string noLiveryWhy(const LiveAircraft& a)
{
    return fmt::format("no livery for {} {}", a.airline.empty() ? "-" : a.airline, a.type.empty() ? "-" : a.type);
}

// True when the aircraft must wait for the user aircraft (it has been popped or held).
bool heldByUser(LiveAircraft& a)
{
    const auto& user = workerUser();
    const Position& front = a.stream.front();
    const LatLon u = userPosition();
    if (!userOnGround.load()) {
        if (!COLLISION_USER_AIR.value()) return false;
        if (!front.airborne) {
            if (a.heldForUser) return true;
            const LatLon ref = referencePosition(a);
            const double d = distanceNm(u, ref);
            const double angle = std::fabs(wrapSigned(user.heading - initialBearing(u, ref)));
            if (d <= 1.5 && user.altAboveGround < 1000.0 && std::sin(angle) * d * feetPerNm <= 500.0) {
                a.heldForUser = 1;
                return true;
            }
            return false;
        }
        const double d = distanceNm(u, at(front));
        if (d > 6.0 || std::fabs(front.alt - user.alt) >= 3000.0) return false;
        const double angle = wrapLonDeg(referenceTrackDeg(a) - initialBearing(u, at(front)) * radToDeg);
        double folded;
        if (angle >= 0.0 && angle <= 90.0) {
            folded = 90.0 - angle;
        } else if (angle > 90.0) {
            folded = angle - 90.0;
        } else if (angle >= -90.0) {
            folded = angle + 90.0;
        } else {
            folded = 90.0 - (angle + 180.0);
        }
        if (std::cos(folded * degToRad) * d * feetPerNm <= 4000.0) {
            a.heldForUser = 1;
            return true;
        }
        return false;
    }
    const double d = distanceNm(u, at(front));
    if (a.heldForUser) {
        const bool clear = user.groundVelocity <= 8.0 &&
                           (front.airborne || (front.speed <= 8.0 && d >= heldForUserClearance));
        if (!clear) return true;
    }
    return !front.airborne && COLLISION_USER_GND.value() && d < userGroundCollision;
}

void takeStand(LiveAircraft& a, Stand& stand)
{
    makeWayForLiveAircraft(a, stand);
    Position& front = a.stream.front();
    front.stop = 1;
    front.speed = 0;
    a.parkLat = stand.lat;
    a.parkLon = stand.lon;
    a.parkHeading = stand.heading;
    a.sid = stand.id;
    a.atCargoStand = stand.cargo ? 1 : 0;
    setPhase(a, phaseParked);
    stand.occupied = true;
    a.parkedAt = clock().systemNow();
    a.parkedDistanceLast = 0;
    a.smallMoves = 0;
    markCargoStand(a);
    a.stream.resize(1);
    a.stream.front().lat = stand.lat;
    a.stream.front().lon = stand.lon;
    a.stream.front().track = stand.heading * radToDeg;
    const DaySlot now = currentSlot.load();
    if (lf_addRealStandOption(a.sid, a, now, false)) rememberLearnedSlot(now, a.flightId, true);
    removeOldLiveParked(1);
}

// A second position that stops makes the first one stand still too.
void stopWithTheSecondPosition(LiveAircraft& a)
{
    Position& first = a.stream[0];
    Position& second = a.stream[1];
    if (second.stop) {
        first.stop = 1;
        first.speed = 0;
        second.speed = 0;
        if (a.stream.size() > 2 && a.stream[2].stop) a.stream[2].speed = 0;
    } else {
        first.stop = 0;
    }
}

// On the ground away from the park airport's stands, or moving off: the aircraft appears taxiing.
bool taxiingAtBirth(const LiveAircraft& a)
{
    const Position& front = a.stream.front();
    const Position& second = a.stream[1];
    return stands.empty() || parkAirportIcao.empty() || distanceNm(at(front), parkAirportPosition) > 5.0 ||
           (!front.stop && (second.speed > 5.0 || distanceNm(at(a.stream.back()), at(front)) > rollingToHaltNm));
}

// The aircraft takes the stand it appears on unless another live aircraft keeps it or stands
// next to it, or the parking limit keeps it off; refused then.
void takeStandOrRefuse(LiveAircraft& a, Stand& stand)
{
    bool ok = true;
    for (LiveAircraft& other : liveAircraft)
        if (&other != &a && claimStand(ok, stand.id, a.callsign, other)) break;
    if (!ok) {
        refuse(a, "another live aircraft keeps its stand");
    } else if (findLiveOnStand(stand.adjacent, stand, a) != stand.adjacent.end()) {
        refuse(a, "a live aircraft stands next to its stand");
    } else if (keptOffStandForLimit(a)) {
        refuse(a, "kept off its stand by the parking limit");
    } else {
        takeStand(a, stand);
    }
}

// Standing at the park airport: parked on the stand it stands on, or taxiing where there is
// none (or it is the user's). False when its first position is dropped to wait for the next.
bool parkAtBirth(LiveAircraft& a)
{
    const Position& front = a.stream.front();
    const LatLon probe = front.stop ? at(front) : at(a.stream.back());
    auto stand = standAtAircraft(probe, a, standCaptureNm);
    if (stand == stands.end()) {
        // Standing still where no stand is (a ramp, a hold short, a neighbouring field): it waits
        // until it moves. Said, so that one never created names this, not only its last position.
        if (a.stream[1].stop) {
            popFront(a, "stands still off the park airport's stands");
            return false;
        }
        setPhase(a, phaseTaxi);
    } else if (stand->name == reservedStandName() || stand->name == nearestStandName(userPosition())) {
        // The user's stand: the aircraft appears without taking it, as a taxiing aircraft
        // that leaves and takes off like any other.
        setPhase(a, phaseTaxi);
    } else {
        takeStandOrRefuse(a, *stand);
    }
    return true;
}

// A new aircraft's livery and first phase: flying, taxiing or parked. False when it is not
// created now (no livery, or it waits for its next position).
bool choosePhaseAtBirth(LiveAircraft& a)
{
    if (!assignLivery(a)) {
        if (!a.registration.empty()) unmatchedNames.insert(coupleKey(a));
        refuse(a, noLiveryWhy(a));
        return false;
    }
    if (a.stream.front().airborne) {
        setPhase(a, phaseFlying);
    } else if (taxiingAtBirth(a)) {
        setPhase(a, phaseTaxi);
    } else {
        return parkAtBirth(a);
    }
    return true;
}

// The pose the aircraft is created in, from its first position.
void takeFirstPose(LiveAircraft& a)
{
    const Position& front = a.stream.front();
    a.lat = front.lat;
    a.lon = front.lon;
    a.alt = front.alt;
    a.bank = front.bank.value_or(0.0);
    a.speed = front.tas;
    a.verticalSpeedFps = front.verticalSpeed / 60.0;
    if (!front.airborne) {
        a.pitch = 0.010471975511965976;
    } else {
        double v = front.verticalSpeed;
        v = v > 0.0 ? std::min(v, 2400.0) : std::max(v, -3000.0) / 2.0;
        a.pitch = (-3.0 - (v / 600.0) * 2.2) * degToRad;
    }
}

// The heading (rad, 0 to 2 pi) it is created with: one kept from before, its stand's, or the way
// to its next position.
double firstHeading(const LiveAircraft& a)
{
    const Position& front = a.stream.front();
    double heading;
    if (a.savedHeading) {
        heading = *a.savedHeading;
    } else if (a.phase == phaseParked) {
        heading = a.parkHeading;
    } else if (a.stream.size() > 1 && a.stream[1].stop) {
        heading = front.track * degToRad;
    } else if (a.stream.size() > 1) {
        heading = initialBearing(at(front), at(a.stream[1]));
    } else {
        heading = front.track * degToRad;
    }
    return wrapPositive(heading);
}

// No landing comes down faster than this: a stabilised approach sinks at 1,000 ft/min at most,
// and a steep one half as fast again.
constexpr double steepestLandingFpm = 1500.0;

// Whether a position on the ground that follows one in the air comes sooner than the aircraft
// could have come down from there to its field.
bool landedTooSoon(const Position& air, const Position& ground)
{
    if (!air.airborne || ground.airborne) return false;
    const double height = air.alt - landingFieldElevation(at(ground));
    const double seconds = signedDiff(ground.time, air.time) / 100.0;
    return seconds * steepestLandingFpm / 60.0 < height;
}

// A buffered stream of positions in the air and on the ground waits until it is all one or the
// other, its front dropped as it falls due. A report on the ground that the aircraft cannot have
// come down to from its report in the air before it is the feed's mistake, and is dropped: kept,
// it was what was left when the reports in the air fell due, and a C172 was created on the
// ground under its 525-ft report, then took off again from its landing roll.
bool dropGroundItCouldNotReach(LiveAircraft& a)
{
    for (std::size_t i = 0; i + 1 < a.stream.size(); ++i)
        if (landedTooSoon(a.stream[i], a.stream[i + 1])) {
            logRefusal(a.flightId, a.callsign, a.registration,
                       "a report on the ground sooner than it could have come down from its report in the air");
            a.stream.erase(a.stream.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return true;
        }
    return false;
}

} // namespace

void maySpawn(LiveAircraft& a)
{
    if (a.stream.empty()) {
        a.eraseFromBuffer = 1;
        return;
    }
    const Position& front = a.stream.front();
    const std::int64_t lead = (!front.airborne && front.speed != 0.0) ? 300 : 100;
    if (static_cast<std::int64_t>(tickCount) < static_cast<std::int64_t>(front.time) - lead) return;
    if (a.stream.size() == 1) return refuse(a, "a single position when due");
    if (endsInUnderscore(a.callsign) && std::find(ghostList.begin(), ghostList.end(), a.callsign) != ghostList.end())
        return refuse(a, "its callsign was removed as a ghost");
    const bool anyAirborne =
        std::any_of(a.stream.begin(), a.stream.end(), [](const Position& p) { return p.airborne; });
    const bool anyGround = std::any_of(a.stream.begin(), a.stream.end(), [](const Position& p) { return !p.airborne; });
    if (anyAirborne && anyGround) {
        if (dropGroundItCouldNotReach(a)) return;
        return popFront(a, "waits while its positions are in the air and on the ground");
    }
    if (heldByUser(a)) return popFront(a, "held back by the user aircraft");
    if (pendingLiveCreations.size() > 10 && a.phase == phaseBirth)
        return popFront(a, "waits for more than 10 creations under way");
    if (const std::int32_t maxLive = MAX_LIVE.value(); maxLive != -1) {
        const auto active = std::count_if(liveAircraft.begin(), liveAircraft.end(),
                                          [](const LiveAircraft& x) { return x.state == stateActive; });
        const auto total = static_cast<std::int64_t>(active + readyToSpawn.size() + pendingLiveCreations.size());
        if (total >= maxLive && removeFarthestLive(distanceNm(at(front), userPosition())))
            return refuse(a, "live limit (MAX_LIVE) reached");
    }
    if (!BLOCK_CALLSIGN.value().empty() && BLOCK_CALLSIGN.value() == a.callsign) return refuse(a, "callsign blocked");
    std::optional<RegistrationInfo> info;
    if (!a.registration.empty()) info = registrationInfo(a.registration);
    if (info) {
        // Empty fields of the record are unknowns: the flight keeps its own airline and type.
        if (const std::string airline = flyingAirline(*info); !airline.empty()) a.airline = airline;
        takeRecordType(a, info->type);
        a.cargo = info->cargo ? 1 : 0;
    }
    // A flight without a callsign goes by its registration, as its tail number, whether or not
    // the data base has a record of it.
    if (!hasCallsign(a)) a.callsign = a.registration;
    if (!hasCallsign(a)) return refuse(a, "no callsign");
    if (a.airline.empty() && !setAirlineFromCallsign(a)) a.airline = "PVT";
    // A freight airline's flight is cargo unless its registration's record says otherwise.
    if (!info && isCargoOperator(a.airline)) a.cargo = 1;
    if (unmatchedNames.count(coupleKey(a)) != 0) return refuse(a, noLiveryWhy(a));
    if (endsInUnderscore(a.callsign) && liveCallsignExists(a.callsign))
        return refuse(a, "its callsign without the '_' is live");
    spawnLiveAc(a);
}

void spawnLiveAc(LiveAircraft& a)
{
    if (a.stream.size() < 2) {
        // Nothing to build a pose from: wait for more positions.
        logLine(fmt::format("{} sz:{}", "spawnLiveAc", a.stream.size()));
        return;
    }
    stopWithTheSecondPosition(a);
    if (a.phase == phaseBirth && !choosePhaseAtBirth(a)) return;
    if (a.eraseFromBuffer) return;
    // Its static twins and coupled callsigns are looked for in the next data cycles.
    replacementChecks.push_back(a.flightId);
    takeFirstPose(a);
    a.heading = firstHeading(a);
    // A rate, not an angle: the ground motion turns by its own rules, and a parked aircraft must
    // not spin when its first report moves it.
    a.headingRate = 0.0;
    a.state = stateAdding2Sim;
    a.heldForUser = 0;
    readyToSpawn.push_back(a.flightId);
    if (!endsInUnderscore(a.callsign)) removeGhost(a.callsign);
}

void makeWayForLiveAircraft(LiveAircraft& a, const Stand& stand)
{
    for (StaticAircraft& s : staticAircraft)
        if (makeWay(stand, a, s)) break;
    std::erase_if(staticAircraft, [](const StaticAircraft& s) { return s.erase != 0; });
    for (std::uint32_t id : stand.adjacent)
        for (StaticAircraft& s : staticAircraft)
            if (removeByAdjacentParking(id, stand, a, s)) break;
}

bool makeWay(const Stand& stand, const LiveAircraft& a, StaticAircraft& s)
{
    if (s.sid != stand.id) return false;
    const char* same = (s.callsignKey == a.callsign || (!s.registration.empty() && s.registration == a.registration))
                           ? " the same live version"
                           : "";
    if (s.state == stateActive) {
        if (LOG.value())
            logLine(fmt::format("{:8}: {:8} {} makes way for{} {} {}", stand.name, s.callsign, s.registration, same,
                                a.callsign, a.registration));
        removeAircraftFromSim(s);
        return true;
    }
    if (s.state == stateAdding2Sim) {
        if (removeFromPendingQueue(pendingStaticCreations, s)) {
            s.erase = 1;
            if (LOG.value())
                logLine(fmt::format("queued {:8}: {:8} {} makes way for{} {} {}", stand.name, s.callsign,
                                    s.registration, same, a.callsign, a.registration));
        } else {
            s.removeWhenCreated = 1;
        }
    }
    return true;
}

bool removeByAdjacentParking(std::uint32_t adjacentId, const Stand& stand, const LiveAircraft& a, StaticAircraft& s)
{
    if (s.sid != adjacentId || s.state != stateActive) return false;
    const Stand* adjacent = findStandById(adjacentId);
    const LatLon adjacentAt = adjacent ? LatLon{adjacent->lat, adjacent->lon} : LatLon{0.0, 0.0};
    const double d = distanceNm(adjacentAt, LatLon{stand.lat, stand.lon});
    if (d > (wingspanOfType(s.type) + wingspanOfType(a.type)) * 1.1) return false;
    if (LOG.value())
        logLine(fmt::format("{:8}: {:8} removed by {} parking at adjacent stand {}", sidName(s.sid), s.callsign,
                            a.callsign, stand.name));
    removeAircraftFromSim(s);
    return true;
}

void removeGhost(const std::string& callsign)
{
    const std::string ghost = callsign + "_";
    for (LiveAircraft& a : liveAircraft) {
        if (a.callsign != ghost || a.state == stateRemovingFromSim) continue;
        if (LOG.value()) {
            if (a.phase == phaseParked) {
                logLine(fmt::format("{:8}: {:8} is a ghost and will be removed, continue with {}", sidName(a.sid),
                                    ghost, callsign));
            } else {
                logLine(
                    fmt::format("          {:8} is a ghost and will be removed, continue with {}", ghost, callsign));
            }
        }
        ghostList.push_back(ghost);
        removeAircraftFromSim(a, fmt::format("a ghost of {}", callsign));
        return;
    }
}

bool isGhostOf(const std::string& ghost, const std::string& callsign)
{
    return endsInUnderscore(ghost) && ghost.size() == callsign.size() + 1 && ghost.starts_with(callsign);
}

bool liveCallsignExists(const std::string& callsign)
{
    const std::string base = withoutLast(callsign);
    return std::any_of(liveAircraft.begin(), liveAircraft.end(), [&base](const LiveAircraft& a) {
        return a.state != stateRemovingFromSim && a.callsign == base;
    });
}

bool claimStand(bool& ok, std::uint32_t sid, const std::string& c, LiveAircraft& other)
{
    const bool standing = other.phase == phaseParked || other.phase == phasePushingBack ||
                          other.phase == phasePushedBack;
    if (other.sid != sid || !standing || other.state != stateActive) return false;
    const std::string name = sidName(sid);
    if (other.callsign == c) {
        if (LOG.value())
            logLine(fmt::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", name,
                                other.callsign, c));
        removeAircraftFromSim(other, "another aircraft of its callsign wants its stand");
        return true;
    }
    if (isGhostOf(c, other.callsign)) {
        ok = false;
        return true;
    }
    if (isGhostOf(other.callsign, c)) {
        if (LOG.value()) logLine(fmt::format("{:8}: {:8} ghost, replace by {}", name, other.callsign, c));
        removeAircraftFromSim(other, fmt::format("a ghost, replaced by {}", c));
        return true;
    }
    if (!endsInUnderscore(other.callsign) && endsInUnderscore(c)) {
        ok = false;
        return true;
    }
    if (other.parkedReportSeen) {
        ok = false;
        return true;
    }
    if (LOG.value())
        logLine(fmt::format("{:8}: {:8} removed because another live {} wants the stand ...", name, other.callsign, c));
    removeAircraftFromSim(other, fmt::format("live {} wants its stand", c));
    return true;
}

std::vector<std::uint32_t>::const_iterator findLiveOnStand(const std::vector<std::uint32_t>& adjacent,
                                                           const Stand& stand, const FlightRecord& aircraft)
{
    for (auto it = adjacent.begin(); it != adjacent.end(); ++it) {
        const LiveAircraft* other = nullptr;
        for (const LiveAircraft& a : liveAircraft)
            if (a.state == stateActive && a.sid == *it && (a.phase == phaseParked || a.phase == phasePushingBack) &&
                a.callsign != aircraft.callsign) {
                other = &a;
                break;
            }
        if (!other) continue;
        const Stand* neighbour = findStandById(*it);
        if (!neighbour) return it;
        const double d = distanceNm(LatLon{neighbour->lat, neighbour->lon}, LatLon{stand.lat, stand.lon});
        if ((wingspanOfType(aircraft.type) + wingspanOfType(other->type)) * 1.1 >= d) return it;
    }
    return adjacent.end();
}

} // namespace qtr
