#pragma once
// The park airport in use, as the traffic manager chooses it and its airport file's reader
// completes it (elevation, file loaded). Worker thread.
#include "foundation/geometry.h"

#include <optional>
#include <string>

namespace qtr {

// The park airport in use, in one object, so that a clean start can reset it whole
// (parkAirport = {}) and nothing of an earlier airport stays behind.
struct ParkAirport {
    std::string icao; // empty when none
    std::string iata;
    LatLon position;
    double elevation = 0.0; // ft
    // Its park-position file is loaded: taxiing live aircraft may park on its stands.
    bool fileLoaded = false;
    // Left by the last gf_readApf for the traffic manager, the writer and the window: the stands
    // came from a handmade learned file (the next learned file is written whole), and the weeks
    // of live traffic in the archived file's options.
    bool handmade = false;
    std::uint32_t trafficWeek = 0;
    bool operator==(const ParkAirport&) const = default;
};
extern ParkAirport parkAirport;

// Its fields under their own names, for the code that reads or sets one of them.
inline std::string& parkAirportIcao = parkAirport.icao;
inline std::string& parkAirportIata = parkAirport.iata;
inline LatLon& parkAirportPosition = parkAirport.position;
inline double& parkAirportElevation = parkAirport.elevation;
inline bool& parkFileLoaded = parkAirport.fileLoaded;
inline bool& parkHandmade = parkAirport.handmade;
inline std::uint32_t& parkTrafficWeek = parkAirport.trafficWeek;

// The elevation (ft) of the field an aircraft lands on at a position: the airport of the data base
// nearest it within 5 nm, else the park airport's (it may be one the data base lacks).
double landingFieldElevation(const LatLon& position);
// The IATA code of the field an aircraft at the position stands at, as the feed's routes name it:
// the airport of the data base nearest it within 5 nm, else the park airport's.
std::string fieldIataAt(const LatLon& position);

} // namespace qtr
