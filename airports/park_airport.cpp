#include "airports/park_airport.h"

#include "airports/airports_db.h"

#include <optional>

namespace qtr {

ParkAirport parkAirport;

namespace {

// The airport of the data base an aircraft at the position is at: the nearest within 5 nm.
std::optional<Airport> fieldAt(const LatLon& position)
{
    constexpr double fieldNm = 5.0;
    if (!airportsAvailable()) return std::nullopt;
    return nearestAirportWithin(position.lat, position.lon, fieldNm);
}

} // namespace

double landingFieldElevation(const LatLon& position)
{
    // Arrivals land at every field around the park airport, some hundreds of feet lower or higher:
    // aimed at the park airport's elevation, one into a lower field held level above its runway.
    if (const std::optional<Airport> field = fieldAt(position)) return field->altitude;
    return parkAirportElevation;
}

std::string fieldIataAt(const LatLon& position)
{
    if (const std::optional<Airport> field = fieldAt(position)) return field->iata;
    return parkAirportIata;
}

} // namespace qtr
