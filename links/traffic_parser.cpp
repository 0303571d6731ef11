// The traffic line parser: one aircraft per datagram, comma-separated fields, turned into a
// report for the traffic manager after the filters that decide whether it should see it at all.
#include "foundation/feed_clock.h"
#include "foundation/indicators.h"
#include "foundation/log.h"
#include "foundation/parameters/parameter_table.h"
#include "links/feed.h"
#include "links/feed_fields.h"
#include "foundation/geometry.h"
#include "foundation/utilities.h"
#include "links/simconnect_queues.h"
#include "links/traffic_handlers.h"
#include "links/udp_receiver.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace qtr {

namespace {

// Fields 0 to 27 must be there; the emitter category (28) may be left off, and an empty last
// field is no field at all, so a missing category counts as an empty one.
constexpr std::size_t minimumFieldCount = trafficFieldsRead;
constexpr std::size_t categoryField = TrafficField::emitterCategory;

// A plain decimal number at the very start of the field; the rest of the field is ignored.
// Empty fields, leading blanks or signs other than '-', and non-finite values ("nan", "inf")
// all fail.
bool readNumber(std::string_view field, double& value)
{
    if (field.empty()) return false;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() && std::isfinite(value);
}

double numberOrThrow(std::string_view field, const std::string& message)
{
    double value = 0.0;
    if (!readNumber(field, value)) throw std::runtime_error(message);
    return value;
}

// A number that must also lie within what an aircraft (or the feed's clock) can report; a value
// outside fails like one that is not a number, so nothing impossible reaches the motion.
double numberWithin(std::string_view field, double low, double high, const std::string& message)
{
    const double value = numberOrThrow(field, message);
    if (value < low || value > high) throw std::runtime_error(message);
    return value;
}

// Physical bounds of the report fields.
constexpr double latestReportTime = 4102444800.0; // s: 2100-01-01 UTC
constexpr double lowestAltitudeFt = -2000.0;      // below the lowest airports
constexpr double highestAltitudeFt = 100000.0;
constexpr double fastestKnots = 2000.0; // ground speed and true airspeed
constexpr double steepestFeetPerMinute = 50000.0;
constexpr double steepestRollDegrees = 180.0;

// A track of -360 to 720 degrees brought into 0 to 360 (360 itself stays).
double normalisedTrack(double track)
{
    if (track < 0.0) return track + 360.0;
    if (track > 360.0) return track - 360.0;
    return track;
}

bool isNull(std::string_view field) { return field == "null"; }

// The feed's ways of giving no callsign: "null", "0" (seen on a helicopter) and a relay's
// callsign, which holds '@'.
bool isNoCallsign(std::string_view field)
{
    return isNull(field) || field == "0" || field.find('@') != std::string_view::npos;
}

// At this ground speed or less an aircraft may be taxiing, or it may be a helicopter or a light
// aircraft flying slowly: the speed alone does not tell.
constexpr double slowestAirborneKnots = 35.0;
// Barometric altitudes of aircraft on the ground stray from the airport's elevation by up to a
// few hundred feet (an unknown QNH alone makes 27 ft per hPa).
constexpr double airportLevelFeet = 300.0;
// No light aeroplane flies this slowly over the ground: its slowest flight, 40 to 50 kt, into the
// headwind of a windy day at a circuit's height still makes more (a DA40 slowing down in its
// circuit above El Monte was reported at 32 kt, DV20s at 24 to 36 kt at 3,400 to 4,400 ft). The
// faster categories never fly as slowly as a slow report.
constexpr double slowestLightAircraftKnots = 20.0;
// How far above its field the altitude of an aeroplane standing there has been seen to read: a
// C140 standing at Camarillo (77 ft) reported 900 ft. An altitude encoder's pressure altitude
// without the day's QNH reads 900 ft high at 980 hPa. Higher up a report this slow is a wrong
// speed rather than a wrong height, and a flight there is not put on the ground for it.
constexpr double standingAltitudeStrayFeet = 1500.0;
// The ground rules' fastest speed: an aircraft faster than this is on the ground only where it
// may be rolling on a runway, between these speeds and within this distance of its airport's
// reference point (the ends of the longest runways lie about 2.5 nm from it).
constexpr double groundRuleFastestKnots = 120.0;
constexpr double fastestRunwayKnots = 180.0;
constexpr double runwayReachNm = 2.5;

// A helicopter by its type, or by the transponder's category where the data base lacks the type.
bool isRotorcraft(const TrafficReport& report)
{
    return trafficHandlers().categoryOfType(report.type) == categoryRotorcraft || report.emitterCategory == "A7";
}

// An aeroplane whose type the data base knows, slower than its category flies. A report without
// a type, or with one the data base lacks, may be a helicopter's.
bool slowerThanItFlies(const TrafficReport& report)
{
    if (report.type.empty() || !trafficHandlers().isKnownType(report.type) || isRotorcraft(report)) return false;
    return trafficHandlers().categoryOfType(report.type) != categoryLight ||
           report.position.speed <= slowestLightAircraftKnots;
}

// A slow report is on the ground when the feed flags it so, or when it lies at the level of the
// airport under it; a slow one well above the ground is a helicopter, or an aeroplane flying
// into the wind, in the air. The airport under it is the one the height rule counts from, the
// park airport too where the data base lacks it: a taxiing aircraft reading 200 ft high there is
// no slow flyer. An aeroplane slower than any flies is on the ground whatever its altitude
// reads, up to the stray of a standing aircraft's altitude.
bool slowReportOnGround(std::string_view onGroundField, const std::optional<FieldNear>& field,
                        const TrafficReport& report)
{
    if (onGroundField == "1") return true;
    if (!field) return false;
    const double height = report.position.alt - field->elevationFeet;
    if (std::fabs(height) <= airportLevelFeet) return true;
    return height <= standingAltitudeStrayFeet && slowerThanItFlies(report);
}

// A report at or below its field's elevation, where the feed's altitudes stray low: on the ground
// at the speeds of the ground rules, and faster only where an aeroplane may roll on a runway. A
// B407 at 133 kt and a B737 5 to 7 km short of Las Vegas were flying, whatever their altitude.
bool atFieldLevelOnGround(const FieldNear& field, const TrafficReport& report)
{
    const double speed = report.position.speed;
    if (speed <= groundRuleFastestKnots) return true;
    return speed <= fastestRunwayKnots && field.distanceNm <= runwayReachNm && !isRotorcraft(report);
}

double defaultTas(double altitude)
{
    if (altitude <= 2000) return 180;
    if (altitude <= 5000) return 220;
    if (altitude <= 10000) return 250;
    if (altitude <= 20000) return 350;
    return 430;
}

} // namespace

std::string formatLatLon(double latitude, double longitude)
{
    return fmt::format("{:.6f},{:.6f}", latitude, longitude);
}

bool gf_isNonAircraftType(std::string_view typeCode)
{
    static const std::unordered_set<std::string_view> nonAircraft{"BALL", "EMER", "GLID", "GRND", "GND",
                                                                  "PARA", "SERV", "SHIP", "VENT"};
    return typeCode.size() > 4 || nonAircraft.contains(typeCode);
}

bool gf_isWantedTarget(const TrafficReport& report, std::string_view emitterCategory)
{
    if (report.type.empty()) return false;
    if (emitterCategory.empty() || isNull(emitterCategory)) return true;
    for (std::string_view unwanted : {"B1", "B2", "B4", "C1", "C2"})
        if (emitterCategory == unwanted) return false;
    return !gf_isNonAircraftType(report.type);
}

// Why gf_isWantedTarget refused a report, in the words of the log.
std::string gf_unwantedTargetReason(const TrafficReport& report, std::string_view emitterCategory)
{
    if (report.type.empty()) return "no aircraft type";
    if (gf_isNonAircraftType(report.type)) return fmt::format("type {} is no aircraft", gf_logExcerpt(report.type, 12));
    return fmt::format("emitter category {} is no aircraft", gf_logExcerpt(emitterCategory, 8));
}

bool lf_copyRegistration(const TrafficReader& reader, TrafficReport& report)
{
    const std::string_view field = reader.fields[TrafficField::registration];
    if (field.size() > 12) return false;
    report.registration = isNull(field) ? std::string() : std::string(field);
    return true;
}

bool lf_copyCallsign(const TrafficReader& reader, TrafficReport& report)
{
    const std::string_view field = reader.fields[TrafficField::callsign];
    if (field == "ERARMTR0" || field == "AIRPORT1") return false;
    if (isNoCallsign(field))
        report.callsign.clear();
    else
        report.callsign = std::string(field);
    return true;
}

bool TrafficReader::fitsTailNumber(const std::string& callsign)
{
    if (callsign.size() <= maxTailNumberLength) return true;
    // Said once per callsign: RealTraffic repeats the flight every few seconds.
    if (tooLongCallsigns.size() < 256 && tooLongCallsigns.insert(callsign).second)
        logLine(fmt::format("callsign \"{}\" is longer than a tail number of {} characters: its reports are dropped",
                            gf_logExcerpt(callsign, 40), maxTailNumberLength));
    return false;
}

std::optional<FieldNear> TrafficReader::airportLevelUnder(const LatLon& position) const
{
    // The height of a report counts above the airport nearest it: an arrival into a field lower
    // than the park airport (Oakland County at 980 ft has several) otherwise sinks below it into
    // the ground miles out, and a circuit at a field higher than the park airport reads as
    // taxiing. The data base knows the airports; the park airport counts too, for a park airport
    // the data base lacks and where the data base is not read.
    if (const std::optional<FieldNear> field = trafficHandlers().airportNear(position)) return field;
    if (!parkAltitudeKnown.load()) return std::nullopt;
    const double distance = distanceNm({parkLat.load(), parkLon.load()}, position);
    if (distance > groundTrafficRangeNm) return std::nullopt;
    return FieldNear{parkAltitude.load(), distance};
}

void TrafficReader::onPacket()
{
    if (data.find(" VEH") != std::string_view::npos) return;
    splitFields();
    processLine();
}

void TrafficReader::splitFields()
{
    fields.clear();
    std::size_t start = 0;
    for (std::size_t comma = data.find(','); comma != std::string_view::npos; comma = data.find(',', start)) {
        fields.push_back(data.substr(start, comma - start));
        start = comma + 1;
    }
    // The text after the last comma is a field only when it is not empty.
    if (start < data.size()) fields.push_back(data.substr(start));
}

namespace {

// The line's fields, views of the current datagram.
using Fields = std::vector<std::string_view>;

// The flight id's digits; none when the field does not start with one or exceeds 32 bits.
std::optional<std::uint32_t> flightIdOf(std::string_view field)
{
    std::uint32_t id = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), id);
    if (field.empty() || result.ec != std::errc()) return std::nullopt;
    return id;
}

// The feed's clock as the line gives it; it is the feed's clock from now on whatever becomes of
// the line, and its flight's vote on the clock the flights agree on: a line out of range or
// dropped later still tells the feed's time (at a quiet field the flights in range may be one or
// none while a replay of another day plays).
double readReportTime(const Fields& fields)
{
    using F = TrafficField;
    const double reportTime =
        numberWithin(fields[F::timestamp], 0.0, latestReportTime, fmt::format("timestamp:{}", fields[F::timestamp]));
    latestFeedReportTime = reportTime;
    if (const std::optional<std::uint32_t> id = flightIdOf(fields[F::flightId]); id && isLiveFlightId(*id))
        noteReportTime(*id, reportTime);
    return reportTime;
}

void readLatLon(const Fields& fields, Position& pos)
{
    using F = TrafficField;
    pos.lat = numberOrThrow(fields[F::latitude], fmt::format("lat:{}", fields[F::latitude]));
    pos.lon = numberOrThrow(fields[F::longitude], fmt::format("lon:{}", fields[F::longitude]));
    if (pos.lat < -90.0 || pos.lat > 90.0 || pos.lon < -180.0 || pos.lon > 180.0 || positionUnknown(at(pos)))
        throw std::runtime_error(fmt::format("lalo:{}", formatLatLon(pos.lat, pos.lon)));
}

// The line is dropped for the reason said, which the log gets once per flight.
std::optional<TrafficReport> refuse(const Fields& fields, std::string_view why)
{
    using F = TrafficField;
    if (!LOG.value()) return std::nullopt;
    const auto given = [&fields](std::size_t field) {
        return isNull(fields[field]) ? std::string_view() : fields[field];
    };
    const std::string_view callsign = given(F::callsign);
    gf_logRefusal(fields[F::flightId], callsign.empty() ? given(F::registration) : callsign, why);
    return std::nullopt;
}

// While asked to, the callsigns of the feed are collected (a flight's own, not a relay's '@' one).
void noteReportedFlight(TrafficReader& reader)
{
    if (!reader.collectReportedFlights.load()) return;
    const std::string_view callsign = reader.fields[TrafficField::callsign];
    if (!callsign.empty() && !isNoCallsign(callsign)) {
        std::lock_guard lock(reader.reportedFlightsMutex);
        reader.reportedFlights.emplace(callsign);
    }
}

void copyTypeAndCategory(const Fields& fields, TrafficReport& report)
{
    report.airline.clear();
    report.type.clear();
    if (const std::string_view type = fields[TrafficField::type]; !isNull(type) && type != "0" && type != "ZZZZ")
        report.type = std::string(type);
    // Whether type and emitter category make a wanted aircraft is asked where a report would
    // create one (gf_isWantedTarget): a live flight's untyped report is still its next position,
    // and a report without a type may get one from its registration.
    report.emitterCategory = fields.size() > categoryField ? std::string(fields[categoryField]) : std::string();
}

void readTrueHeading(const Fields& fields, Position& pos)
{
    using F = TrafficField;
    pos.trueHeading.reset();
    pos.attitudeFromFeed = false;
    if (fields[F::dataSource] != "adsb_icao") return;
    const double heading =
        numberOrThrow(fields[F::trueHeading], fmt::format("true heading:{}", fields[F::trueHeading]));
    if (heading > 360.0) throw std::runtime_error(fmt::format("true heading:{:.2F}", heading));
    if (heading == 0.0) {
        pos.trueHeading = twoPi;
        pos.attitudeFromFeed = true;
    } else if (heading > 0.0) {
        pos.trueHeading = heading * degToRad;
        pos.attitudeFromFeed = true;
    }
}

std::uint32_t readFlightId(std::string_view field)
{
    const std::optional<std::uint32_t> id = flightIdOf(field);
    if (!id) throw std::runtime_error(fmt::format("hexid incorrect{}", field));
    return *id;
}

void readSpeedAndAltitude(const Fields& fields, std::string_view line, Position& pos)
{
    using F = TrafficField;
    pos.speed = numberWithin(fields[F::groundSpeed], 0.0, fastestKnots, fmt::format("gs:{}", fields[F::groundSpeed]));
    pos.alt = numberWithin(fields[F::altitude], lowestAltitudeFt, highestAltitudeFt,
                           fmt::format("altitude {} incorrect, from: {}", fields[F::altitude], line));
}

// A report low over the airport under it, or slow at its level, is on the ground: its altitude
// becomes 0.
void putOnGroundWhereItStands(const TrafficReader& reader, std::string_view onGroundField, TrafficReport& report)
{
    Position& pos = report.position;
    // Ground rules (feet, knots).
    if (pos.alt <= 0.0) {
        pos.alt = 0.0;
        return;
    }
    const bool slow = pos.speed <= slowestAirborneKnots;
    if (pos.alt >= 14000.0 && !slow) return;
    // The airport under the report, looked up once for both rules.
    const std::optional<FieldNear> field = reader.airportLevelUnder(LatLon{pos.lat, pos.lon});
    if (pos.alt < 14000.0) {
        const double h = field ? pos.alt - field->elevationFeet : pos.alt + 1000.0;
        if (field && h <= 0.0) {
            if (atFieldLevelOnGround(*field, report)) pos.alt = 0.0;
        } else if ((h <= 45 && pos.speed <= groundRuleFastestKnots) || (h <= 90 && pos.speed <= 80) ||
                   (h <= 120 && pos.speed <= 43)) {
            pos.alt = 0.0;
        }
    }
    if (pos.alt > 0.0 && slow && slowReportOnGround(onGroundField, field, report)) {
        // Above its field's level only the speed says so: the altitude goes with the report, for
        // the worker, who sees whether the flight's positions move as a taxiing aircraft's do.
        if (onGroundField != "1" && pos.alt - field->elevationFeet > airportLevelFeet)
            report.slowGroundAltitude = pos.alt;
        pos.alt = 0.0;
    }
}

// Ground traffic is wanted near the park airport only; an aircraft that is already live (the
// worker knows) follows its reports wherever it lands.
bool groundAwayFromPark(const TrafficReader& reader, const Position& pos)
{
    return !pos.airborne && (!reader.parkAirportSet.load() || distanceNm({reader.parkLat.load(), reader.parkLon.load()},
                                                                         {pos.lat, pos.lon}) > groundTrafficRangeNm);
}

void readTrackAndVerticalSpeed(const Fields& fields, Position& pos)
{
    using F = TrafficField;
    if (fields[F::track].empty())
        pos.track = 0.0;
    else
        pos.track = normalisedTrack(
            numberWithin(fields[F::track], -360.0, 720.0, fmt::format("track incorrect {}", fields[F::track])));
    if (pos.track == 0.0 && pos.trueHeading) pos.track = *pos.trueHeading * radToDeg;

    pos.verticalSpeed = numberWithin(fields[F::verticalSpeed], -steepestFeetPerMinute, steepestFeetPerMinute,
                                     fmt::format("vs:{}", fields[F::verticalSpeed]));
}

void readBankAndAirspeed(const Fields& fields, Position& pos)
{
    using F = TrafficField;
    pos.bank.reset();
    if (pos.airborne) {
        const double roll = numberWithin(fields[F::roll], -steepestRollDegrees, steepestRollDegrees,
                                         fmt::format("roll:{}", fields[F::roll]));
        if (roll != -1.0 && roll != 0.0) pos.bank = -roll * degToRad;
    }

    pos.tas = numberWithin(fields[F::trueAirspeed], -1.0, fastestKnots,
                           fmt::format("TAS incorrect{}", fields[F::trueAirspeed]));
    if (pos.tas == -1.0) {
        pos.tas = defaultTas(pos.alt);
    } else if (pos.tas < 0.0) {
        throw std::runtime_error(fmt::format("TAS incorrect{}", fields[F::trueAirspeed]));
    }
}

} // namespace

std::optional<TrafficReport> TrafficReader::parseLine()
{
    using F = TrafficField;
    // Lines with too few fields carry nothing usable; never index past the list.
    if (fields.size() < minimumFieldCount) return std::nullopt;
    TrafficReport report;
    report.reportTime = readReportTime(fields);
    Position& pos = report.position;
    readLatLon(fields, pos);
    if (distanceNm({userLat.load(), userLon.load()}, {pos.lat, pos.lon}) > lateralRangeNm) return std::nullopt;

    // Within range the rules below drop a line for what it says: the log names the rule once per
    // flight, by the id and name the line gives (read or not).
    if (!lf_copyRegistration(*this, report)) return refuse(fields, "registration longer than 12 characters");
    noteReportedFlight(*this);
    copyTypeAndCategory(fields, report);
    readTrueHeading(fields, pos);
    const std::uint32_t id = readFlightId(fields[F::flightId]);
    if (!isLiveFlightId(id)) return refuse(fields, "flight id 10000 or less");
    report.flightId = id;
    readSpeedAndAltitude(fields, data, pos);
    putOnGroundWhereItStands(*this, fields[F::onGround], report);
    pos.airborne = pos.alt > 0.0;

    if (!lf_copyCallsign(*this, report)) return refuse(fields, "callsign refused");
    if (report.registration.empty() && report.callsign.empty())
        return refuse(fields, "neither callsign nor registration");
    if (!fitsTailNumber(report.callsign)) return refuse(fields, "callsign longer than a tail number");

    report.groundAwayFromPark = groundAwayFromPark(*this, pos);
    readTrackAndVerticalSpeed(fields, pos);
    report.origin = isNull(fields[F::origin]) ? std::string() : std::string(fields[F::origin]);
    report.destination = isNull(fields[F::destination]) ? std::string() : std::string(fields[F::destination]);
    readBankAndAirspeed(fields, pos);
    pos.stop = false;
    return report;
}

void TrafficReader::processLine()
{
    try {
        std::optional<TrafficReport> report = parseLine();
        if (!report) return;
        trafficHandlers().report(std::move(*report));
    } catch (const std::runtime_error&) {
        // A line that fails a check is dropped without a word.
    } catch (const std::exception& e) {
        datagramLog.write("exception in processLine",
                          fmt::format("exception in processLine: {}", gf_logExcerpt(e.what())));
    }
}

} // namespace qtr
