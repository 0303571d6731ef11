#include "traffic/flights/intake.h"

#include "foundation/category_switches.h"
#include "foundation/clock.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "liveries/type_queries.h"
#include "links/simconnect_queues.h"
#include "links/udp_receiver.h"
#include "traffic/flights/live_update.h"
#include "traffic/flights/motion.h"
#include "traffic/flights/livery_respawn.h"
#include "traffic/flights/plausibility.h"
#include "traffic/flights/report_clock.h"
#include "traffic/state/removal.h"
#include "traffic/state/traffic_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <optional>

namespace qtr {

namespace {

// Within 120 ft of the park airport's elevation and between 0 and 10000 ft, at the park airport:
// a report of an aircraft at the airport that the feed gives a wrong altitude. Miles away the
// same altitude is an aircraft in the air over lower ground (an airliner at 1,000 ft on final into
// Detroit, 26 nm from Oakland County at 980 ft) or in a circuit at a lower field.
bool nearAirportElevation(const Position& p)
{
    if (parkAirportIcao.empty() || distanceNm(parkAirportPosition, at(p)) > groundTrafficRangeNm) return false;
    return p.alt > 0.0 && p.alt < 10000.0 && std::fabs(p.alt - parkAirportElevation) <= 120.0;
}

constexpr std::string_view nearAirportElevationWhy = "altitude within 120 ft of the park airport's elevation";

// A report on the track of the one before it that comes sooner than its speed covers this much
// (in the air, and on the ground) moves the aircraft too little to show anything but the feed's
// scatter: it is dropped.
constexpr double airborneRepeatDistance = metresToNm(450.0);
constexpr double groundRepeatDistance = metresToNm(20.0);

// A report ten times faster than the last is the feed's glitch unless the ground covered since
// the last report bears its speed out: with reports 20 s apart a take-off roll runs from a hold
// at a few knots to the first airborne report at 130, and refusing it would refuse every later
// report too (each is compared with the last one taken), leaving the aircraft at the hold. A
// glitch moves the aircraft no faster than its old speed; a real acceleration about as fast as
// the mean of the two speeds. Half that mean tells them apart. The ground counts from the last
// report, not from where a reckoning carried the aircraft since.
bool accelerationBorneOut(LatLon lastReportAt, double lastKt, const Position& p, double seconds)
{
    if (!(seconds > 0.0) || std::isinf(seconds) || p.speed <= lastKt) return false;
    const double coveredKt = distanceNm(lastReportAt, at(p)) * 3600.0 / seconds;
    return coveredKt >= (lastKt + p.speed) / 4.0;
}

// The speed the ten-times rules compare a report's with: the last report's speed field, as it was
// reported. The stream's last position carries what its positions show where the field went stale
// (timeByPositions), and against that an airliner at 250 kt whose field stood at 24 kt had most of
// its reports refused as ten times slower (16 of 41 kept; at 15 kt it was removed and created
// again three times in 400 s). While a reckoning or a hold follows that report, the speed the
// stream's last position slowed to counts where that is slower: a stop's 0 lets in the slow
// report of a turn-off after a landing roll's fast ones, and an A388 the feed froze on short final
// at 141 kt, reckoned down to 85, took its next report, on the runway at 11 kt, and was put down
// there; compared with its 141 kt it was refused, and removed when its reckoning ran out.
double lastSpeedField(const LiveAircraft& aircraft)
{
    const double reported = aircraft.lastReportSpeed;
    return aircraft.extrapolations > 0 ? std::min(aircraft.stream.back().speed, reported) : reported;
}

// A report ten times faster or slower than the last, or from 5 kt or less to 80 or more or back:
// the feed's glitch, unless a take-off bears the jump up out (accelerationBorneOut).
bool impossibleSpeedJump(double lastKt, double kt, bool accelerated)
{
    if (lastKt > 5.0 && kt >= 10.0 * lastKt && !accelerated) return true;
    if (kt > 5.0 && lastKt >= 10.0 * kt) return true;
    if (lastKt <= 5.0 && kt >= 80.0 && !accelerated) return true;
    return kt <= 5.0 && lastKt >= 80.0;
}

// A position the feed repeats from an older sweep under a new time stamp lies behind the last
// report, against the track both reports give. An aeroplane at 60 kt or more cannot get 400 m
// back in 30 s: it would have to turn round twice, and a whole turn takes it 20 s at 45 degrees of
// bank, while a wind drifts it back by less than that. Flown to, such a report reversed the
// aircraft between two reports and back (N3988W in its circuit at Oakland County, 880 m and
// 1,360 m back on its downwind, flew sideways or backwards for a sixth of its flight). It is
// dropped, and said in the log.
constexpr double stalePositionSeconds = 30.0;
constexpr double stalePositionKt = 60.0;
constexpr double stalePositionNm = metresToNm(400.0);
// Short of the time a whole turn takes at 45 degrees of bank at the slower speed (2 pi v / g: 20 s
// at 60 kt, 93 s at 280 kt) the tracks cannot agree with any way back at all: 100 m back is then
// already an older position, the 100 m leaving room for the feed's rounding and the scatter of
// multilaterated positions. An airliner at 282 kt sent 211 m back 9 s on turned round to it and
// flew on away from its track until the next report (AAY2402 descending toward Grand Rapids).
constexpr double staleWithinTurnNm = metresToNm(100.0);

double wholeTurnSeconds(double speedKt) { return twoPi * ktToMetresPerSecond(speedKt) / standardGravity; }

constexpr double tracksAgree = 45.0 * degToRad;
constexpr double againstTrack = 120.0 * degToRad;

// The last report as the stream holds it: while the aircraft is reckoned, the stream ends in
// reckoned positions, and the last report taken stands for it. Not the report the reckoning
// started at: reports taken while a reckoning runs on leave that behind, and a C56X's pair of
// positions measured from it, a report further back, showed 500 kt where it flew 250; reckoned on
// at that, it overshot its next report and turned round to fly back to it.
Position lastReported(const LiveAircraft& aircraft)
{
    Position from = aircraft.stream.back();
    if (aircraft.extrapolations > 0) {
        from.lat = aircraft.lastReportAt.lat;
        from.lon = aircraft.lastReportAt.lon;
        from.speed = aircraft.lastReportSpeed;
    }
    return from;
}

// The older sweep goes on for a while: the feed's next report may come from it too (N3988W's last
// one, 21 s after the first it sent again, 45 s after the last report taken). Within 30 s of a
// report dropped as an older position, the next one is judged alike, also while a reckoning runs.
bool stalePosition(const LiveAircraft& aircraft, const Position& last, const Position& p, double reportTime,
                   double seconds)
{
    if (aircraft.category == categoryRotorcraft || aircraft.holding) return false;
    const bool olderSweepGoesOn = aircraft.olderPositionDroppedAt &&
                                  reportTime - *aircraft.olderPositionDroppedAt <= stalePositionSeconds;
    if (aircraft.extrapolations > 0 && !olderSweepGoesOn) return false;
    if (!last.airborne || !p.airborne || !(seconds > 0.0 && (seconds <= stalePositionSeconds || olderSweepGoesOn)) ||
        last.speed < stalePositionKt || p.speed < stalePositionKt)
        return false;
    // A track of exactly 0 may be the feed's none as well as north: no direction to be behind of.
    if (p.track == 0.0 || last.track == 0.0) return false;
    if (std::fabs(wrapSigned((p.track - last.track) * degToRad)) > tracksAgree) return false;
    const bool noWholeTurn = seconds < wholeTurnSeconds(std::min(last.speed, p.speed));
    if (distanceNm(at(last), at(p)) < (noWholeTurn ? staleWithinTurnNm : stalePositionNm)) return false;
    const double moved = initialBearing(at(last), at(p));
    const auto against = [moved](double trackDeg) {
        return std::fabs(wrapSigned(moved - trackDeg * degToRad)) > againstTrack;
    };
    return against(last.track) && against(p.track);
}

// The ground speed (kt) that the positions of two airborne reports a few seconds to a minute apart
// imply, and the way they go; none for other pairs.
struct Covered {
    double kt, bearing;
};
std::optional<Covered> covered(const Position& last, const Position& p, double seconds)
{
    if (!last.airborne || !p.airborne || !(seconds >= 5.0 && seconds <= 60.0)) return std::nullopt;
    const Leg leg = legBetween(at(last), at(p));
    return Covered{leg.distanceNm * 3600.0 / seconds, leg.bearing};
}

// Legs are timed by the reported ground speed. Some sources of the feed give it in metres per
// second (half the knots) while their positions and times go on at the true speed: timed by that
// speed an aircraft falls behind its reports until the window around their times holds it, half a
// minute late. Where the ground covered between two airborne reports a few seconds to a minute
// apart is half as fast again as the reported speeds or more (speedContradiction), the covered
// speed stands for it. The other way round is no contradiction: an aircraft that turns covers
// less ground than it flies.
// Knots read as metres per second are about twice the reported speed; far beyond that (and beyond a
// helicopter's hop at 40 kt) one pair of positions or their times are wrong, not the unit, and the
// reported speed stands: the last report's time may be that of a repeat of an older position (the
// feed sends a lost aircraft's last position again under new times), and a light aircraft reported
// at 100 kt, timed by the ground covered since that position over the seconds since the repeat,
// flew at 700 to 1,300 kt; a position the feed put 1.5 nm on in 17 s gave an aircraft at 123 kt 323.
// Unless the flight's pairs of positions all move that fast: then the speed field is what went
// wrong. An A320 climbing out of Las Vegas reported 43 kt for two minutes while its positions moved
// at 250; timed by 43 kt it fell 11.8 km behind its reports. It is timed by the slowest of its
// last three pairs (from its first pair on). The field stays with the position (`speedField`):
// what the reports say bounds the speed a leg may be flown at, one pair of positions does not.
// The pair's ground is measured against the faster of both reports' fields: between them the
// aircraft flew no faster than that unless a field is wrong, and one slowing down covers more than
// its last field says. N157RP, slowing from 76 to 55 kt onto its base leg, covered 82 kt's worth;
// timed by that, it ran ahead of its reports into a gap of 31 s and was reckoned 190 m past its
// turn.
void speedFromPositions(Position& p, double lastFieldKt, double covered, double positionsShowKt)
{
    constexpr double unitMixUp = 2.5;
    constexpr double hopKt = 40.0;
    const double pairKt = std::max(lastFieldKt, p.speed);
    if (p.speed <= 0.0 || !(covered >= speedContradiction * pairKt)) return;
    const double field = p.speed;
    if (covered <= std::max(unitMixUp * pairKt, hopKt)) {
        p.speed = covered;
    } else if (positionsShowKt >= speedContradiction * pairKt) {
        p.speed = positionsShowKt;
    }
    if (p.speed != field) p.speedField = field;
}

// The report's speed as its flight's positions show it (speedFromPositions), the pair it ends
// noted among them; the ground covered counts from the last report taken (last, whose field was
// lastFieldKt), not from where a reckoning carried the aircraft.
void timeByPositions(LiveAircraft& aircraft, Position& p, const Position& last, double lastFieldKt, double seconds)
{
    if (!p.airborne) aircraft.positionsSpeeds.clear();
    if (aircraft.stream.empty()) return;
    const std::optional<Covered> pair = covered(last, p, seconds);
    if (!pair) return;
    aircraft.positionsSpeeds.note(pair->kt, pair->bearing);
    speedFromPositions(p, lastFieldKt, pair->kt, positionsKt(aircraft));
}

// A helicopter hops across its field between reports faster than either shows: hover-taxiing at
// Long Beach, N672CG was reported at 5 and 8 kt at the ends of a hop of 351 m in 49 s (at 24 to
// 40 kt on its other hops), and removed as a report its speeds did not explain.
constexpr double airTaxiKt = 40.0;

// A report gap on the ground explains the way taxied for two minutes at most: ground reports come
// 30 to 60 s apart, and a report after a longer silence is as likely another aircraft's. Unbounded,
// the allowance grew with the gap, and without end when the feed's clock went back.
constexpr double longestGroundGapSeconds = 120.0;

// Between two reports an aircraft may have gone faster than either shows: a quarter more.
constexpr double fasterThanShown = 1.25;

// How far an aircraft may have gone between two reports (nm): at the faster of their speeds, and
// a quarter more.
double groundCovered(const LiveAircraft& a, double nowKt, double seconds)
{
    if (!(seconds > 0.0)) return 0.0;
    seconds = std::min(seconds, longestGroundGapSeconds);
    double kt = std::max(a.lastReportSpeed, nowKt);
    if (a.category == categoryRotorcraft) kt = std::max(kt, airTaxiKt);
    return fasterThanShown * kt * seconds / 3600.0;
}

// The seconds whose way the reports' speeds explain: since the last report, or, where the feed
// froze the position while the speed went on saying the aircraft taxied, since the first report at
// that position. The 2019 feed sends a taxiing aircraft's last position again under new times for
// a minute or more while it moves on: counted from each repeat, the way it taxied meanwhile looked
// like a jump, and UAE509, FDB547, SEJ052 and FDB4TA at Dubai were removed 327 to 562 m from their
// frozen places (UAE509 frozen for 78 s at 13 kt, its next report 388 m on at 29 kt) and created
// again. A repeat at a standstill is the aircraft's word that it stood: the time counts from it.
double secondsSinceItMoved(const LiveAircraft& a, const TrafficReport& r, double seconds)
{
    if (std::isinf(seconds) || a.lastReportSpeed <= stillKt) return seconds;
    return std::max(seconds, r.reportTime - a.lastReportAtSince);
}

// The last report gave the position of the one before it again while its speed said the aircraft
// moved: the feed froze the position.
bool positionFrozeWhileMoving(const LiveAircraft& a)
{
    return a.lastReportSpeed > stillKt && a.lastReportAtSince < a.lastReportTime;
}

// An aircraft held on the ground after a taxi: its stream ran out (or ends in stops at its last
// report), and its last report was on the ground slower than a roll. A hold after a roll stands on
// its runway, where a take-off starts.
bool heldAfterTaxi(const LiveAircraft& a)
{
    if (a.stream.empty() || !a.onGround || a.phase != phaseTaxi || a.departing || a.landingRoll) return false;
    if (a.lastReportAirborne || a.lastReportSpeed >= takeOffRollKt) return false;
    return a.holding || std::all_of(a.stream.begin(), a.stream.end(), [](const Position& q) { return q.stop != 0; });
}

// A report of a held aircraft that takes off: in the air, or on the ground at a roll's speed. The
// aircraft took off in the report gap, and it can be shown only as a take-off run from where it
// holds by the time the report falls due: a run up to the report's speed from the speed it was
// last reported at, or from a standstill where that report is older than the run's time (it may
// have stopped to line up meanwhile), covers the mean of the two over that time, and a quarter
// more; and it runs along the report's own track (a roll does not run backwards, nor does a
// climb-out turn round at once). Beyond that the report is another place, and the aircraft goes.
// GFA513, held at its taxi spot at Dubai through a silence of 446 s, came back on its take-off roll
// 1.8 km away behind it, then climbing: its reports, refused as a standstill's sudden speed, held
// it on the ground under them for 3.5 minutes until one lay 23 km off; departures from such holds,
// flown to reports kilometres on, dashed along the ground at up to 727 kt (SEJ012; FDB445 at 685,
// FDB731 at 609). Allowed the report's own speed over the run's time, they still ran 190 to 240 kt
// along the ground to reports 1.9 to 2.4 km on (OMA614, FDB859, FDB445). N2092L (P28A, Santa
// Monica), held at its report rolling at 33 kt, is reported 23 s later 678 m on, climbing through
// 250 ft at 67 kt: it takes off from there. Where the feed's clock went back between the two
// reports, the reports missed meanwhile were the clock's, no silence of the aircraft's: JBU132,
// whose reports were ignored for 20 s after the feed's stamps went back an hour at Los Angeles,
// came back rolling 2 km from its hold and was removed; it takes off from where it holds.
bool takesOffFromHold(const LiveAircraft& a, const Position& p)
{
    return heldAfterTaxi(a) && (p.airborne || p.speed >= takeOffRollKt);
}

bool takeOffFromHoldReaches(const LiveAircraft& a, const TrafficReport& r)
{
    const Position& p = r.position;
    if (!(r.reportTime > a.lastReportTime)) return true;
    const LatLon held = at(a.stream.front());
    const double dueSeconds = std::max(signedDiff(p.time, tickCount.load()), 0) / 100.0;
    const double fromKt = secondsSinceItMoved(a, r, r.reportTime - a.lastReportTime) <= dueSeconds ? a.lastReportSpeed
                                                                                                   : 0.0;
    const double d = distanceNm(held, at(p));
    if (d > fasterThanShown * (fromKt + p.speed) / 2.0 * dueSeconds / 3600.0) return false;
    const auto off = trackOffRad(p, initialBearing(held, at(p)));
    return d < shortestDirectedLegNm || !off || *off <= 90.0 * degToRad;
}

// Positions that move this fast over the ground are an aircraft flying, not one taxiing or
// standing: taxiing aircraft keep below 30 kt, and a light aeroplane's slowest flight, into a
// strong headwind, still makes 40 to 50 kt. Over more than a minute they may hold a landing and
// a taxi as well.
constexpr double flyingPositionsKt = 40.0;
constexpr double flyingPositionsLongestSeconds = 60.0;

// The reader puts a slow report of an aeroplane up to 1,500 ft above its field on the ground (a
// C140 standing at Camarillo was reported at 900 ft), knowing nothing of the flight. A flight
// whose last report taken is in the air, and whose positions since move at a flying speed, is
// flying whatever its speed field says: a C172 climbing out of Hawthorne at 700 to 1,300 ft,
// reported at 1 to 3 kt, was landed in town and rolled 1.3 km at 90 kt. Its report keeps its
// altitude, and the speed its positions show. Only from a report in the air: an aircraft on the
// ground whose position the feed scatters by 100 m between two reports 2 s apart shows 97 kt.
std::optional<double> flyingPositionsKtOf(const LiveAircraft& aircraft, const TrafficReport& report, double seconds)
{
    if (!(report.slowGroundAltitude > 0.0) || aircraft.stream.empty() || !aircraft.lastReportAirborne ||
        !(seconds > 0.0 && seconds <= flyingPositionsLongestSeconds))
        return std::nullopt;
    const double kt = distanceNm(aircraft.lastReportAt, at(report.position)) * 3600.0 / seconds;
    if (kt < flyingPositionsKt) return std::nullopt;
    return kt;
}

void keepInTheAir(TrafficReport& report, double positionsKt)
{
    report.position.alt = report.slowGroundAltitude;
    report.position.airborne = 1;
    report.position.speed = positionsKt;
}

// Reports the reader handed up while the traffic manager took none (under trafficMutex).
std::uint64_t reportsRefused = 0;

} // namespace

void stopTakingReports()
{
    std::lock_guard lock(trafficMutex);
    trafficRunning = false;
    reportsRefused = 0;
}

std::uint64_t startTakingReports()
{
    std::lock_guard lock(trafficMutex);
    trafficRunning = true;
    return std::exchange(reportsRefused, 0);
}

namespace {

void queueReport(TrafficReport&& report, std::optional<std::uint32_t> leadTicks)
{
    static RepeatLimitedLog queueFullLog;
    static std::uint64_t dropped = 0; // under trafficMutex
    {
        std::lock_guard lock(trafficMutex);
        if (!trafficRunning) {
            ++reportsRefused;
            return;
        }
        if (leadTicks) report.position.time = tickCount.load() + *leadTicks;
        if (incomingTraffic.size() >= maxIncomingReports) {
            incomingTraffic.pop_front();
            ++dropped;
            queueFullLog.write("incoming reports full",
                               fmt::format("incoming traffic queue full ({} reports): the oldest dropped, {} in all",
                                           maxIncomingReports, dropped));
        }
        incomingTraffic.push_back(std::move(report));
    }
    workerWake.wake();
}

} // namespace

void logRefusal(std::uint32_t flightId, const std::string& callsign, const std::string& registration,
                std::string_view why)
{
    if (LOG.value()) gf_logRefusal(std::to_string(flightId), callsign.empty() ? registration : callsign, why);
}

void processLine(TrafficReport&& report) { queueReport(std::move(report), std::nullopt); }

void processLineAt(TrafficReport&& report, std::uint32_t leadTicks) { queueReport(std::move(report), leadTicks); }

bool processIncomingTraffic()
{
    if (incomingTraffic.empty()) return false;
    TrafficReport& report = incomingTraffic.front();
    bool matched = false;
    for (LiveAircraft& a : liveAircraft)
        if (matchReport(report, a)) {
            matched = true;
            break;
        }
    if (!matched) completeReportType(report);
    incomingTraffic.pop_front();
    return true;
}

bool matchReport(const TrafficReport& received, LiveAircraft& aircraft)
{
    if (received.flightId != aircraft.flightId) return false;
    if (aircraft.state == stateLiveryRespawn || aircraft.state == stateRemovingFromSim) return true;
    const ReportTiming timing = aircraft.stream.empty() ? ReportTiming{} : timeAgainstItsRun(aircraft, received);
    if (timing.old) {
        logRefusal(received.flightId, received.callsign, received.registration,
                   fmt::format("stamped {:.0f} s before its flight's last report", -timing.seconds));
        return true;
    }
    // A stamp that is not its flight's time: every rule below sees the report at the time its
    // flight's run has reached.
    std::optional<TrafficReport> restamped;
    if (!timing.stampTaken) {
        restamped = received;
        restamped->reportTime = timing.runTime;
    }
    if (const std::optional<double> flyingKt = flyingPositionsKtOf(aircraft, received, timing.seconds)) {
        if (!restamped) restamped = received;
        keepInTheAir(*restamped, *flyingKt);
    }
    const TrafficReport& report = restamped ? *restamped : received;
    const Position& p = report.position;
    const double dt = timing.seconds;
    if (!aircraft.stream.empty()) {
        const Position& last = aircraft.stream.back();
        if (dt <= 1.0 || sameReportAgain(aircraft, report)) return true;
        // Could the flight have done what the report says since its last report? Every rule
        // below sees only a report this check accepts.
        if (const ReportVerdict verdict = checkAgainstFlight(aircraft, report, dt);
            verdict != ReportVerdict::plausible) {
            logRefusal(report.flightId, report.callsign, report.registration, verdictText(verdict));
            noteReportRefused(aircraft, report, verdict);
            return true;
        }
        // A held aircraft whose reports take off: from where it holds, or, beyond a take-off's
        // reach from there, it goes at once, and its reports create it again where they are. A
        // take-off within that reach is no sudden speed of a standstill (the hold's own stop at
        // 0 kt): it departs.
        const bool takesOff = takesOffFromHold(aircraft, p);
        if (takesOff && !takeOffFromHoldReaches(aircraft, report)) {
            removeAircraftFromSim(aircraft, "held, and its reports take off beyond where it can take off from there");
            return true;
        }
        const double lastKt = lastSpeedField(aircraft);
        if (impossibleSpeedJump(lastKt, p.speed,
                                takesOff || accelerationBorneOut(aircraft.lastReportAt, lastKt, p, dt)))
            return true;
        if (const Position from = lastReported(aircraft); stalePosition(aircraft, from, p, report.reportTime, dt)) {
            logRefusal(report.flightId, report.callsign, report.registration,
                       fmt::format("report of {:.0f} lies {:.0f} m behind the last one, against its track",
                                   report.reportTime, nmToMetres(distanceNm(at(from), at(p)))));
            // The run's window counts from its first drop: restarted by every drop, a feed that
            // keeps lagging had every report dropped until its aircraft was removed.
            if (!aircraft.olderPositionDroppedAt ||
                report.reportTime - *aircraft.olderPositionDroppedAt > stalePositionSeconds)
                aircraft.olderPositionDroppedAt = report.reportTime;
            return true;
        }
        if (aircraft.extrapolations < 1) {
            const double trackDiff = std::fabs(p.track - last.track);
            if (p.airborne && p.speed > 120.0 && trackDiff <= 1.0 && dt <= airborneRepeatDistance / (p.speed / 3600.0))
                return true;
            if (!p.airborne && p.speed <= 30.0 && trackDiff <= 2.0) {
                const double limit = p.speed == 0.0 ? 15.0 : std::min(groundRepeatDistance / (p.speed / 3600.0), 15.0);
                if (dt <= limit) return true;
            }
        }
    }
    if (aircraft.state == stateBuffer && nearAirportElevation(p)) {
        logRefusal(report.flightId, report.callsign, report.registration, nearAirportElevationWhy);
        return true;
    }
    // A report that has the aircraft created again under a new livery is still where it is: the
    // new object flies on along the same stream, and without this report it was reckoned on past
    // it (an airliner whose route the feed changed at 20,000 ft strayed 900 m off its climb).
    if (!checkLiveryRespawn(aircraft, report) && aircraft.state != stateLiveryRespawn) return true;
    // How far from where the aircraft holds the report may lie: the ground its speeds cover since
    // the last report, from that report. A hold after a reckoning (a landing roll's) lies beyond it.
    double explainedNm = groundCovered(aircraft, p.speed, secondsSinceItMoved(aircraft, report, dt));
    if (aircraft.holding && !aircraft.stream.empty())
        explainedNm += distanceNm(aircraft.lastReportAt, at(aircraft.stream.front()));
    const bool frozeWhileMoving = positionFrozeWhileMoving(aircraft);
    // A report the check accepted, taken: the history its flight's next report is checked against.
    const double lastFieldKt = aircraft.lastReportSpeed;
    const Position lastTaken = aircraft.stream.empty() ? p : lastReported(aircraft);
    noteReportTaken(aircraft, report);
    noteReportTimeTaken(aircraft, report, timing.stampTaken);
    Position timed = p;
    timeByPositions(aircraft, timed, lastTaken, lastFieldKt, dt);
    addPositionToStream(aircraft, timed, explainedNm, frozeWhileMoving);
    return true;
}

namespace {

std::string typeSeenFor(std::uint32_t flightId)
{
    const auto seen = std::find_if(flightTypesSeen.rbegin(), flightTypesSeen.rend(),
                                   [flightId](const auto& entry) { return entry.first == flightId; });
    return seen == flightTypesSeen.rend() ? std::string() : seen->second;
}

void rememberFlightType(std::uint32_t flightId, const std::string& type)
{
    if (typeSeenFor(flightId) == type) return;
    if (flightTypesSeen.size() >= flightTypesKept) flightTypesSeen.pop_front();
    flightTypesSeen.emplace_back(flightId, type);
}

} // namespace

void completeReportType(TrafficReport& report)
{
    const auto info = report.registration.empty() ? std::nullopt : registrationInfo(report.registration);
    if (report.type.empty() && info) report.type = info->type;
    // The feed's id is the transponder's: a flight created before with a type has it still.
    if (report.type.empty()) report.type = typeSeenFor(report.flightId);
    // A registration the data base does not know gives no type.
    if (!isValidType(report.type)) {
        if (!info || info->type.empty()) {
            logRefusal(report.flightId, report.callsign, report.registration,
                       report.type.empty() ? std::string("no type, nor one for its registration in the type data base")
                                           : fmt::format("type {} is not in the type data base", report.type));
            return;
        }
        report.type = info->type;
    }
    // A second id for a known flight: the same callsign and type as a live aircraft. Asked with the
    // type completed, as a report without one is compared by the type its registration gives.
    if (!report.callsign.empty()) {
        // Only near the live flight, and only while it may still be reporting: the feed gives an
        // aircraft without a callsign its type code as one ("H25B", "CL30"), and business jets 5
        // to 65 nm apart were taken as one flight, a CL30 taxiing at White Plains as the one flying
        // 3,875 ft above it, one climbing out of White Plains as one that had landed 35 km away
        // minutes before.
        const auto known = std::find_if(liveAircraft.begin(), liveAircraft.end(), [&report](const LiveAircraft& a) {
            return a.callsign == report.callsign && a.type == report.type &&
                   withinReach(a, report.position, report.reportTime);
        });
        if (known != liveAircraft.end()) {
            logRefusal(report.flightId, report.callsign, report.registration,
                       fmt::format("live flight {} has its callsign and type", known->flightId));
            return;
        }
    }
    createLiveFromReport(report);
}

void createLiveFromReport(TrafficReport& report)
{
    // The reader passes on what only a new aircraft must not come from: an aircraft the feed's
    // emitter category or type calls no aircraft (gliders, vehicles, balloons), and ground traffic
    // away from the park airport.
    if (!gf_isWantedTarget(report, report.emitterCategory)) {
        logRefusal(report.flightId, report.callsign, report.registration,
                   gf_unwantedTargetReason(report, report.emitterCategory));
        return;
    }
    if (report.groundAwayFromPark) {
        logRefusal(report.flightId, report.callsign, report.registration,
                   "on the ground, and no park airport within 5 nm");
        return;
    }
    const std::uint32_t category = categoryOfType(report.type);
    if (!categoryWanted(category)) {
        logRefusal(report.flightId, report.callsign, report.registration,
                   category <= 5 ? fmt::format("category {} switched off", categoryName(category))
                                 : fmt::format("type {} has no category", report.type));
        return;
    }
    if (nearAirportElevation(report.position)) {
        logRefusal(report.flightId, report.callsign, report.registration, nearAirportElevationWhy);
        return;
    }
    report.callsignKey = report.callsign;
    report.coupledCallsign.clear();
    report.coupledSearched = 0;
    FlightRecord record = makeFlightRecord(report);
    record.turnRate = record.baseTurnRate;
    record.maxClimbRate = categoryMaxClimbRate(record.category);
    record.standTaxiSpeed = categoryStandTaxiSpeed(record.category);
    rememberFlightType(report.flightId, report.type);
    liveAircraft.emplace_back(report.position, std::move(record), report.reportTime);
}

void updateAllLiveAc()
{
    bool anyErase = false;
    for (std::size_t i = 0; i < liveAircraft.size(); ++i)
        if (updateLiveAc(liveAircraft[i])) anyErase = true;
    if (anyErase) std::erase_if(liveAircraft, [](const LiveAircraft& a) { return a.eraseFromBuffer || a.erase; });
    gf_exchangePositionBuffers();
}

} // namespace qtr
