// The check of a report against its own flight's history. The feed passes on what its sources
// send: the frozen last position of an aircraft it lost, one corrupt altitude (now and then in
// copies), a second flight under the same id. Taken as the truth, each moved an aircraft where it
// could not have gone: a U-turn over the frozen position, a light aircraft on final climbing to
// 6,600 ft and diving back, an aircraft jumping 2.7 nm to and fro every few seconds. What real
// flights do must still pass: a climb whose height the feed held and then stepped, a helicopter
// hovering at one point. The check asks of each report whether the flight could have done it
// since its last report taken; it allocates nothing and looks at that one aircraft only, as it
// runs for every report.
#include "traffic/flights/plausibility.h"

#include "airports/park_airport.h"
#include "traffic/flights/motion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qtr {

namespace {

// The steepest climb or descent an aircraft of each category can fly (ft/min), far enough beyond
// the ordinary that only a report it cannot have made lies outside: an airliner's emergency
// descent is 6,000 to 8,000, a light aircraft's spiral 3,000, a fighter's climb 30,000. Indexed by
// category 0...5. How fast it can go over the ground is the motion's own `categoryTopSpeed`: the
// speed no leg is flown beyond is the speed no report is taken beyond.
constexpr std::array<double, 6> steepestFtPerMin{
    4000.0,  // Light
    8000.0,  // Buzjets
    8000.0,  // Large
    8000.0,  // Heavy
    30000.0, // HighPerf
    4000.0,  // Rotorcraft
};

double steepestFtPerMinOf(std::uint32_t category)
{
    return steepestFtPerMin[std::min<std::size_t>(category, steepestFtPerMin.size() - 1)];
}

// The scatter of the feed's positions (multilaterated ones stray by hundreds of metres) and of its
// heights (barometric and geometric altitudes mixed, steps of 100 ft): a report within these of
// what the flight could have done is its own.
constexpr double positionScatterNm = metresToNm(1000.0);
constexpr double heightScatterFt = 600.0;
// A reported vertical speed bears out a height change it explains within half as much again.
constexpr double verticalSpeedSlack = 1.5;
// How long a flight may have been silent and a report under another id still be it (s). Within one
// flight the feed is silent for less: an aircraft in the air is reckoned some 64 s past its last
// report and then goes, and on the ground its reports come up to two minutes apart (the intake
// counts a gap on the ground for two minutes at most, as a report after a longer one is as likely
// another aircraft's). A flight silent longer is where its last report left it, landed or gone,
// not wherever another id could have flown to since: grown with the silence, the reach of a CL30
// that had landed 30 to 40 km away 6 to 11 minutes before took in a CL30 climbing out of White
// Plains, which was never shown.
constexpr double longestSilenceOfAFlightSeconds = 120.0;

// How far (ft) an aircraft of the category can have climbed or descended in the seconds: at its
// steepest, and the scatter of the feed's heights.
double heightReachFt(std::uint32_t category, double seconds)
{
    return steepestFtPerMinOf(category) * std::max(seconds, 0.0) / 60.0 + heightScatterFt;
}

// The height (ft) of a place the feed reports: on the ground, where it reports 0 ft, the field's.
double reportedHeightFt(bool airborne, double alt, LatLon place)
{
    return airborne ? alt : landingFieldElevation(place);
}

ReportHeard heardOf(const TrafficReport& r)
{
    const Position& p = r.position;
    return ReportHeard{r.reportTime, at(p), p.alt, p.speed, p.track};
}

// The last report the aircraft flew to: while it is reckoned, the one the reckoning left, where the
// feed froze. A report off the reckoning that was refused and comes again is no repeat of that: it
// is the feed's second word that the aircraft turned in the gap (C-GLFC circling south of Detroit,
// whose next report 1.4 km behind its reckoning came twice, was removed and created again when the
// second went unheard).
LatLon lastFlownTo(const LiveAircraft& a)
{
    return a.extrapolations > 0 ? LatLon{a.reckonedFromLat, a.reckonedFromLon} : a.lastReportAt;
}

bool repeatOfLastReport(const LiveAircraft& a, const Position& p)
{
    // A helicopter may hover at one point; an aeroplane in the air never reports one twice.
    if (!p.airborne || a.category == categoryRotorcraft) return false;
    const LatLon last = lastFlownTo(a);
    return p.lat == last.lat && p.lon == last.lon;
}

// The last report refused for its height sent again later than a copy comes: the same place and
// height, which an aeroplane in the air never reports twice. It is that report again, no second
// word for its height: taken as one, a corrupt height sent twice 1.5 s apart confirmed itself, and a
// PA32 on final was flown 700 ft above its reports toward 32,324 ft.
bool repeatOfRefusedHeight(const LiveAircraft& a, const Position& p)
{
    if (a.heightRefusals == 0 || !p.airborne || a.category == categoryRotorcraft) return false;
    return at(p) == a.lastRefusedHeight.at && p.alt == a.lastRefusedHeight.alt;
}

// A report that continues from the last one refused for its height confirms it: the step was the
// flight's, and the report is taken at once, not after a second refusal. The 2019 feed holds a
// climbing aircraft's height for several reports and then steps: the step is the climb the
// aircraft flew over the whole hold, and it is measured so, from the first report of the height
// held (heightHeldSince), but only once the next report bears it out. Measured so at once, one
// corrupt height in the climb's direction after a level-off was taken for such a step (a C56X level
// at 3,000 ft for 55 s was flown up to 3,995 ft toward one at 10,000 ft, an A320 level for 100 s up
// to 3,717 ft toward 15,000 ft). After a lone corrupt height the reports go on from the last one
// taken and confirm nothing; a copy of it is no second word.
bool confirmsRefusedHeight(const LiveAircraft& a, const TrafficReport& r)
{
    if (a.heightRefusals == 0) return false;
    const double seconds = r.reportTime - a.lastRefusedHeight.time;
    const double alt = r.position.alt;
    return seconds > 0.0 && !withinCopiesTime(seconds) &&
           std::fabs(alt - a.lastRefusedHeight.alt) <= heightReachFt(a.category, seconds) &&
           std::fabs(alt - a.lastReportAlt) <= heightReachFt(a.category, r.reportTime - a.heightHeldSince);
}

// Whether a report taken steps off the height of the last one as the flight's reports bear out: a
// step the next report confirmed, or one off a height the feed held (taken more than once) that
// the category climbs or descends in the time since the last report. Either is the climb the
// aircraft made over the hold, and its leg is climbed in its reports' time. A height taken only as
// the third refused in a row, or after a jump of the feed's clock, is borne out by nothing: flown
// in the time of its leg, a corrupt height taken so threw a helicopter level at 800 ft up to
// 32,324 ft.
bool heightStepBorneOut(const LiveAircraft& a, const TrafficReport& r)
{
    const Position& p = r.position;
    if (!p.airborne || !a.lastReportAirborne || p.alt == a.lastReportAlt) return false;
    if (confirmsRefusedHeight(a, r)) return true;
    const bool held = a.heightHeldSince < a.lastReportTime;
    return held && std::fabs(p.alt - a.lastReportAlt) <= heightReachFt(a.category, r.reportTime - a.lastReportTime);
}

bool heightBeyondCategory(const LiveAircraft& a, const TrafficReport& r, double secondsSinceLast)
{
    const Position& p = r.position;
    if (!p.airborne || !a.lastReportAirborne || a.heightRefusals >= heightRefusalsBeforeTaken) return false;
    if (confirmsRefusedHeight(a, r)) return false;
    const double change = p.alt - a.lastReportAlt;
    const double minutes = secondsSinceLast / 60.0;
    if (std::fabs(change) <= heightReachFt(a.category, secondsSinceLast)) return false;
    // A vertical speed reported the same way that explains the change bears it out (a type of
    // another category than its data base's, a fast military climb).
    for (const double reported : {p.verticalSpeed, a.lastReportVerticalSpeed})
        if (reported * change > 0.0 &&
            std::fabs(change) <= verticalSpeedSlack * std::fabs(reported) * minutes + heightScatterFt)
            return false;
    return true;
}

bool anotherFlight(const LiveAircraft& a, const TrafficReport& r, double seconds)
{
    // A report without a callsign, or of an aircraft that had none, says nothing of another
    // flight; nor does the registration the feed gives for a missing callsign now and then.
    if (r.callsign.empty() || a.callsign.empty() || r.callsign == a.callsign || r.callsign == a.registration ||
        r.callsign == r.registration)
        return false;
    return distanceNm(a.lastReportAt, at(r.position)) > reachNm(a.category, seconds);
}

} // namespace

std::string_view verdictText(ReportVerdict verdict)
{
    switch (verdict) {
    case ReportVerdict::repeatOfLastReport:
        return "the last report's position sent again";
    case ReportVerdict::heightBeyondCategory:
        return "a height change from its last report that its category cannot fly";
    case ReportVerdict::anotherFlight:
        return "another callsign beyond where its flight can have got since its last report";
    case ReportVerdict::plausible:
        break;
    }
    return "plausible";
}

double reachNm(std::uint32_t category, double seconds)
{
    if (std::isinf(seconds)) return seconds;
    return categoryTopSpeed(category) * std::max(seconds, 0.0) / 3600.0 + positionScatterNm;
}

bool withinReach(const LiveAircraft& aircraft, const Position& p, double reportTime)
{
    const double seconds = std::fabs(reportTime - aircraft.lastReportTime);
    if (seconds > longestSilenceOfAFlightSeconds) return false;
    const double lastHeight =
        reportedHeightFt(aircraft.lastReportAirborne, aircraft.lastReportAlt, aircraft.lastReportAt);
    return distanceNm(aircraft.lastReportAt, at(p)) <= reachNm(aircraft.category, seconds) &&
           std::fabs(reportedHeightFt(p.airborne, p.alt, at(p)) - lastHeight) <=
               heightReachFt(aircraft.category, seconds);
}

bool sameReportAgain(LiveAircraft& aircraft, const TrafficReport& report)
{
    const ReportHeard heard = heardOf(report);
    const bool copy = sameReport(aircraft.lastJudged, heard);
    // A run of copies is one report however long it runs: each is measured from the one before.
    aircraft.lastJudged = heard;
    return copy;
}

ReportVerdict checkAgainstFlight(const LiveAircraft& aircraft, const TrafficReport& report, double secondsSinceLast)
{
    const Position& p = report.position;
    // A repeat of the last report is one however much later it comes.
    if (repeatOfLastReport(aircraft, p) || repeatOfRefusedHeight(aircraft, p)) return ReportVerdict::repeatOfLastReport;
    if (!(secondsSinceLast > 0.0) || std::isinf(secondsSinceLast)) return ReportVerdict::plausible;
    if (anotherFlight(aircraft, report, secondsSinceLast)) return ReportVerdict::anotherFlight;
    if (heightBeyondCategory(aircraft, report, secondsSinceLast)) return ReportVerdict::heightBeyondCategory;
    return ReportVerdict::plausible;
}

void noteReportTaken(LiveAircraft& aircraft, const TrafficReport& report)
{
    const Position& p = report.position;
    if (heightStepBorneOut(aircraft, report)) aircraft.heightStepAt = at(p);
    // A height taken again is held since its first report, and so is a position.
    if (!p.airborne || !aircraft.lastReportAirborne || p.alt != aircraft.lastReportAlt)
        aircraft.heightHeldSince = report.reportTime;
    if (at(p) != aircraft.lastReportAt) aircraft.lastReportAtSince = report.reportTime;
    aircraft.lastReportSpeed = p.speed;
    aircraft.lastReportAt = at(p);
    aircraft.lastReportAlt = p.alt;
    aircraft.lastReportVerticalSpeed = p.verticalSpeed;
    aircraft.lastReportAirborne = p.airborne;
    aircraft.heightRefusals = 0;
}

void noteReportRefused(LiveAircraft& aircraft, const TrafficReport& report, ReportVerdict verdict)
{
    if (verdict != ReportVerdict::heightBeyondCategory) return;
    if (aircraft.heightRefusals < 255) ++aircraft.heightRefusals;
    aircraft.lastRefusedHeight = heardOf(report);
}

} // namespace qtr
