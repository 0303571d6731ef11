#pragma once
// The check of a report against its own flight's history: could the flight have done what the
// report says since its last report taken? The intake asks it before a report moves anything.
#include "foundation/flight_record.h"
#include "foundation/geometry.h"
#include "traffic/state/records.h"

#include <cstdint>
#include <string_view>

namespace qtr {

enum class ReportVerdict : std::uint8_t {
    plausible,
    // The feed's frozen last position of an aircraft it lost, sent again under a new time.
    repeatOfLastReport,
    // A height change from the last report that the category cannot fly and the reported vertical
    // speeds do not bear out (one corrupt altitude among good ones).
    heightBeyondCategory,
    // Beyond what the flight could have flown since its last report, under another callsign: a
    // second flight the feed gives the same id.
    anotherFlight,
};

// What the log says of a report the check refuses: one text per verdict, so that a flight's
// refusals are said once however often the feed repeats them.
std::string_view verdictText(ReportVerdict verdict);

// How far (nm) an aircraft of the category can have flown in the seconds since its last report:
// at the fastest ground speed of its category, and the scatter of the feed's positions.
double reachNm(std::uint32_t category, double seconds);

// Whether a report of this time at this place and height lies within the aircraft's reach from
// its last report (the time either way: a second id's report may be older than the live
// flight's): as far as its category flies and as far up or down as it climbs or descends, with
// the feed's scatter. A report on the ground is at its field's height. After a silence longer
// than the feed's within one flight (two minutes) nothing is within reach.
bool withinReach(const LiveAircraft& aircraft, const Position& p, double reportTime);

// Whether the report is a copy of the last one the check judged of its flight (sameReport: the
// same place, height, speed and track, stamped less than a second from it). The feed sends a report in
// copies (one corrupt altitude six times in 0.16 s, under one stamp or under stamps hundredths of
// a second apart), and a copy is that report again, never a second word for it. Every report
// becomes the last one judged, so that a run of copies is one report however long it runs.
bool sameReportAgain(LiveAircraft& aircraft, const TrafficReport& report);

// The report against the aircraft's last report taken, secondsSinceLast after it (infinite when
// the feed's clock went back: nothing is known then, and the report is plausible).
ReportVerdict checkAgainstFlight(const LiveAircraft& aircraft, const TrafficReport& report, double secondsSinceLast);

// A report this check accepts and the intake takes: it is the flight's history that the next
// report is checked against.
void noteReportTaken(LiveAircraft& aircraft, const TrafficReport& report);
// A report the check refused: nothing of the history changes but the count of refused heights
// and the last of them, which the next report may confirm.
void noteReportRefused(LiveAircraft& aircraft, const TrafficReport& report, ReportVerdict verdict);

// A refused height counts toward the next report's check: after this many in a row the reports
// agree among themselves against the last one taken, which was the wrong one. Copies of one report
// count once.
inline constexpr std::uint8_t heightRefusalsBeforeTaken = 2;

} // namespace qtr
