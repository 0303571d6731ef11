#pragma once
// The runways of the airports data base, read with the airports: each runway as its two landing
// directions, and the runway final an aeroplane in the air is on, which the motion asks when an
// aircraft's reports stop and it is reckoned on.
#include "foundation/geometry.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qtr {

// One way of landing on a runway: from its threshold (past a displaced part of the runway) along
// the runway's course to its far end.
struct LandingDirection {
    LatLon threshold;
    double course = 0;             // rad, true: from this end to the other
    double elevation = 0;          // ft, of the threshold
    double lengthNm = 0;           // from the threshold to the far end
    std::array<char, 5> airport{}; // the airport's code and the end's ident, NUL-terminated
    std::array<char, 5> ident{};
};

// A runway end as the data base writes it.
struct RunwayEnd {
    std::string ident;
    LatLon at;
    double heading = 0;     // deg, true, toward the other end
    double elevation = 0;   // ft
    double displacedFt = 0; // the part of the runway before the threshold
};

// A normal approach's glide path, and where it meets the runway: the aiming point of the
// touchdown zone, 1,000 ft past the threshold (a quarter of a shorter runway).
inline constexpr double glidePathDeg = 3.0;
inline constexpr double touchdownAimNm = 1000.0 / feetPerNm;
// The height (ft) above the runway the glide path gives this far (nm) before its touchdown
// point; 0 at and past it.
double glidePathFt(double toTouchdownNm);

// Where a position lies against one landing direction's final.
struct RunwayFinal {
    LandingDirection runway;
    double toThresholdNm = 0; // along the course, positive before the threshold
    double offsetNm = 0;      // from the (extended) centre line, either side
    double toTouchdownNm = 0; // along the course, positive before the touchdown point
    LatLon touchdown;         // the touchdown zone's aiming point on the centre line
};
RunwayFinal finalOf(const LandingDirection& runway, const LatLon& position);
// The point on the centre line this far (nm) past the threshold (before it where negative).
LatLon onCentreLine(const LandingDirection& runway, double pastThresholdNm);

// The runway final an aeroplane in the air at a position, heading that way (rad), at an altitude
// (ft) is on: near a runway's extended centre line (or over the first half of the runway), within
// finalReachNm of its threshold, heading along its course within finalHeadingDeg, and no higher
// above the threshold than the glide path gives there plus glidePathMarginFt. The nearest such
// final where several are; none without one, or before the runways are read.
inline constexpr double finalReachNm = 5.0;
// Whether an aeroplane at a position and altitude (ft) is over a runway (between its threshold and
// its far end, near its centre line) in its flare: at most flareFt above it. The feed holds an
// airliner's last height there while it lands.
inline constexpr double flareFt = 100.0;
bool inTheFlareOver(const LandingDirection& runway, const LatLon& position, double altitude);
// The landing direction an aeroplane heading that way (rad) is in its flare over (inTheFlareOver),
// its course within finalHeadingDeg; none where it is over none, or before the runways are read.
std::optional<LandingDirection> runwayInTheFlareAt(const LatLon& position, double heading, double altitude);
inline constexpr double finalHeadingDeg = 30.0;
inline constexpr double glidePathMarginFt = 300.0;
std::optional<RunwayFinal> runwayFinalAt(const LatLon& position, double heading, double altitude);

// Both landing directions of the runway between two ends; none where the ends cannot be one
// runway (off the globe, too close together, a heading that does not run between them, a
// displaced threshold beyond the other end), and why in `why`.
std::optional<std::array<LandingDirection, 2>> landingDirections(std::string_view airport, const RunwayEnd& a,
                                                                 const RunwayEnd& b, std::string& why);

// Takes the list as the runways read (readAirports, and tests with runways of their own); any
// thread may ask runwayFinalAt once it is installed.
void installRunways(std::vector<LandingDirection> list);
void forgetRunways();
std::size_t runwayDirectionCount();

} // namespace qtr
