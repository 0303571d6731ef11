#include "airports/airports_db.h"
#include "airports/airport_file_queries.h"
#include "airports/park_airport.h"
#include "airports/runways.h"
#include "foundation/errors.h"
#include "foundation/geometry.h"
#include "foundation/log_capture.h"
#include "foundation/parameters/parameter_table.h"
#include "foundation/paths.h"
#include "support/test_support.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

using namespace qtr;

namespace {

// A program folder with the given airports file (and names file, when not empty).
class AirportsFolder {
public:
    AirportsFolder(const std::string& airportsXml, const std::string& namesXml = "")
        : folder_(qtest::freshFolder("airports")), cwd_(folder_)
    {
        forgetAirports();
        airportNames.clear();
        if (!airportsXml.empty()) qtest::writeFile(folder_ / "input" / "airports_msfs.xml", airportsXml);
        if (!namesXml.empty()) qtest::writeFile(folder_ / "input" / "airports_msfs_names.xml", namesXml);
    }
    ~AirportsFolder()
    {
        forgetAirports();
        airportNames.clear();
    }

private:
    std::filesystem::path folder_;
    qtest::ScopedCwd cwd_;
};

std::string userErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const UserErrorException& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(AirportsDataBase, ReadsSortsAndFinds)
{
    AirportsFolder folder(R"(<?xml version="1.0"?>
<airports>
  <airport code="KJFK" lat="40.6398" lon="-73.7789" alt="13" iata="JFK"/>
  <comment code="XXXX" lat="0" lon="0" alt="0"/>
  <airport code="EDXY" lat=" 50.1" lon="7.2abc" alt="320"/>
  <airport code="EDDF" lat="50.0333" lon="8.5706" alt="364" iata=""/>
</airports>)");
    ASSERT_TRUE(readAirports());
    ASSERT_EQ(airports.size(), 3u);
    EXPECT_EQ(airports[0].code, "EDDF");
    EXPECT_EQ(airports[1].code, "EDXY");
    EXPECT_EQ(airports[2].code, "KJFK");
    EXPECT_DOUBLE_EQ(airports[1].latitude, 50.1); // leading blanks skipped
    EXPECT_DOUBLE_EQ(airports[1].longitude, 7.2); // characters after the number ignored
    const auto jfk = findAirport("KJFK");
    ASSERT_TRUE(jfk);
    EXPECT_EQ(jfk->iata, "JFK");
    EXPECT_DOUBLE_EQ(jfk->altitude, 13);
    EXPECT_FALSE(findAirport("kjfk"));
    EXPECT_EQ(airportDisplayText(*jfk), "KJFK (JFK)");
    EXPECT_EQ(airportDisplayText(*findAirport("EDXY")), "EDXY");
    EXPECT_EQ(airportDisplayText(Airport{}), "?");

    // Read once per process: a changed file is not read again.
    qtest::writeFile("input/airports_msfs.xml", "<airports/>");
    EXPECT_TRUE(readAirports());
    EXPECT_EQ(airports.size(), 3u);
}

TEST(AirportsDataBase, FaultyFilesAreUserErrors)
{
    {
        AirportsFolder folder(R"(<airports><airport code="EDDF" lat="50" lon="8" alt="364"/>
                                 <airport code="EDXY" lat="50" lon="7"/></airports>)");
        EXPECT_EQ(userErrorOf([] { readAirports(); }), "88: invalid stod argument");
        EXPECT_TRUE(airports.empty()); // nothing of a failed read stays behind
        // A second read after a failed one reads afresh, without adding to anything.
        qtest::writeFile("input/airports_msfs.xml",
                         R"(<airports><airport code="EDDF" lat="50" lon="8" alt="364"/></airports>)");
        EXPECT_TRUE(readAirports());
        EXPECT_EQ(airports.size(), 1u);
    }
    {
        AirportsFolder folder(R"(<airports><airport code="EDDF" lat="1e999" lon="8" alt="1"/></airports>)");
        EXPECT_EQ(userErrorOf([] { readAirports(); }), "88: stod argument out of range");
    }
    {
        AirportsFolder folder(R"(<airports><airport code="EDDF" lat="nan" lon="8" alt="1"/></airports>)");
        EXPECT_EQ(userErrorOf([] { readAirports(); }), "88: invalid stod argument");
    }
    {
        AirportsFolder folder("");
        EXPECT_NE(userErrorOf([] { readAirports(); }).find(" not loaded "), std::string::npos);
    }
    {
        AirportsFolder folder("<places/>");
        const std::string text = userErrorOf([] { readAirports(); });
        EXPECT_EQ(text.rfind("88: ", 0), 0u);
        EXPECT_NE(text.find("airports_msfs.xml not found"), std::string::npos);
    }
}

TEST(AirportsDataBase, NamesKeepTheFirstAndAMissingFileGivesNone)
{
    {
        AirportsFolder folder("", R"(<AirportNames>
            <airport ICAO="EDDF" name="Frankfurt"/><airport ICAO="EDDF" name="Later"/><airport ICAO="KJFK"/>
        </AirportNames>)");
        EXPECT_TRUE(readAirportNames());
        EXPECT_EQ(airportNames.size(), 2u);
        EXPECT_EQ(airportNames["EDDF"], "Frankfurt");
        EXPECT_EQ(airportNames["KJFK"], "");
    }
    AirportsFolder folder("");
    EXPECT_FALSE(readAirportNames());
}

TEST(AirportsDataBase, ClosestAirportAndItsNeighbour)
{
    // AAAA lies 3 nm, BBBB 1 nm north of the position; CCCC is 30 nm away.
    AirportsFolder folder(R"(<airports>
      <airport code="BBBB" lat="50.0166667" lon="8" alt="0"/>
      <airport code="AAAA" lat="50.05" lon="8" alt="0"/>
      <airport code="CCCC" lat="50.5" lon="8" alt="0"/>
    </airports>)");
    ASSERT_TRUE(readAirports());
    int lookups = 0;
    double standOfA = 0.0, standOfB = 0.0;
    const ClosestStandLookup lookup = [&](const std::string& icao, double, double, std::string& stand) {
        ++lookups;
        stand = icao + "-1";
        return icao == "AAAA" ? standOfA : standOfB;
    };
    // A comes first by code, B is nearer: best B, neighbour A.
    standOfA = 0.2, standOfB = 0.1;
    EXPECT_EQ(closestAirport(50.0, 8.0, lookup)->code, "BBBB");
    standOfA = 0.1, standOfB = 0.1;
    EXPECT_EQ(closestAirport(50.0, 8.0, lookup)->code, "BBBB"); // the neighbour must be strictly nearer
    standOfA = 0.05, standOfB = 0.1;
    EXPECT_EQ(closestAirport(50.0, 8.0, lookup)->code, "AAAA");
    EXPECT_EQ(lookups, 6);

    // Nearest first in code order: no neighbour, no stand look-up.
    lookups = 0;
    EXPECT_EQ(closestAirport(50.06, 8.0, lookup)->code, "AAAA");
    EXPECT_EQ(lookups, 0);
    EXPECT_FALSE(closestAirport(51.0, 8.0, lookup));
}

TEST(AirportsDataBase, TaggedTokens)
{
    EXPECT_TRUE(containsTaggedToken("x-kjfk-y", "KJFK"));
    EXPECT_TRUE(containsTaggedToken("x-KJFK-y", "KJFK"));
    EXPECT_FALSE(containsTaggedToken("x-Kjfk-y", "KJFK"));
    EXPECT_FALSE(containsTaggedToken("xkjfky", "KJFK"));
}

// Entries no airport can have are left out with a log line; the rest is read.
TEST(AirportsDataBase, ImpossibleEntriesAreSkipped)
{
    qtest::LogCapture log("impossible-airports");
    AirportsFolder folder(R"(<airports>
        <airport code="NPOL" lat="90.5" lon="0" alt="0"/>
        <airport code="WRAP" lat="10" lon="-180.01" alt="0"/>
        <airport code="HIGH" lat="10" lon="10" alt="30000"/>
        <airport code="DEEP" lat="10" lon="10" alt="-2000"/>
        <airport code="LLMZ" lat="31.328199" lon="35.388599" alt="-1266"/>
        <airport code="ZUDC" lat="29.31632" lon="100.060317" alt="14472"/>
    </airports>)");
    ASSERT_TRUE(readAirports());
    ASSERT_EQ(airports.size(), 2u); // the Dead Sea shore and the Tibetan plateau are real
    EXPECT_EQ(airports[0].code, "LLMZ");
    EXPECT_EQ(airports[1].code, "ZUDC");
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("is impossible") != std::string::npos; }),
              4);
}

// The data base the program ships, written at build time from the OurAirports data set.
TEST(AirportsDataBase, ShippedDataBaseHoldsTheWorldsAirports)
{
    forgetAirports();
    airportNames.clear();
    {
        qtest::ScopedCwd cwd(QM_STAGE_DIR);
        ASSERT_TRUE(readAirports());
        ASSERT_TRUE(readAirportNames());
    }
    EXPECT_GT(airports.size(), 30000u);
    EXPECT_TRUE(std::is_sorted(airports.begin(), airports.end(),
                               [](const Airport& a, const Airport& b) { return a.code < b.code; }));
    // Published reference points and elevations (AIP), within the data set's rounding.
    const struct {
        const char* code;
        const char* iata;
        double lat, lon, altFt;
        const char* name;
    } cases[] = {
        {"KLAX", "LAX", 33.9425, -118.4081, 128, "Los Angeles International Airport"},
        {"EDKB", "", 50.7689, 7.1633, 197, "Bonn-Hangelar Airfield"},
        {"SKBO", "BOG", 4.7016, -74.1469, 8361, "El Dorado International Airport"},
        {"MMMX", "MEX", 19.4363, -99.0721, 7316, "Benito Ju\xC3\xA1rez International Airport"},
        {"KPHP", "PHP", 44.0486, -101.5994, 2207, "Philip Airport"},
        {"LMML", "MLA", 35.8575, 14.4775, 300, "Malta International Airport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto airport = findAirport(c.code);
        ASSERT_TRUE(airport);
        EXPECT_EQ(airport->iata, c.iata);
        EXPECT_NEAR(airport->latitude, c.lat, 0.02);
        EXPECT_NEAR(airport->longitude, c.lon, 0.02);
        EXPECT_NEAR(airport->altitude, c.altFt, 5.0);
        EXPECT_EQ(airportNames[c.code], c.name);
    }
    // Listed under its ICAO code where the data set has only a local identifier.
    EXPECT_TRUE(findAirport("VANM"));
    // The runways with both ends placed, each both ways: on the final to Los Angeles' 25L (its
    // threshold at 33.9375 N 118.3830 W), 3 nm out on the glide path, and 24R's 300 m north of it.
    EXPECT_GT(runwayDirectionCount(), 20000u);
    const LatLon out = destinationPoint(LatLon{33.9375, -118.3830}, 83 * degToRad, 3 * feetPerNm);
    const auto final = runwayFinalAt(out, 263 * degToRad, 95 + 1000);
    ASSERT_TRUE(final);
    EXPECT_STREQ(final->runway.ident.data(), "25L");
    EXPECT_STREQ(final->runway.airport.data(), "KLAX");
    EXPECT_NEAR(nmToMetres(final->offsetNm), 0.0, 60.0);
    // No heliports: the rooftop pad of 32CN, 1.5 nm from KLAX's reference point, would take the
    // park airport's place from KLAX for a user at many of its gates.
    EXPECT_FALSE(findAirport("32CN"));
    EXPECT_FALSE(findAirport("00A"));

    // The nearest airport within a range, searched in the band of latitudes: the same as a scan
    // of the whole list, over a grid around Los Angeles and Detroit, the band's edges included.
    const auto scanned = [](double lat, double lon, double rangeNm) {
        const Airport* best = nullptr;
        double bestNm = rangeNm;
        for (const Airport& a : airports) {
            const double d = distanceNm({lat, lon}, {a.latitude, a.longitude});
            if (d < bestNm || (d == bestNm && (!best || a.code > best->code))) {
                bestNm = d;
                best = &a;
            }
        }
        return best ? best->code : std::string();
    };
    int found = 0;
    for (const auto& [lat0, lon0] : {std::pair{33.5, -118.9}, std::pair{42.0, -84.2}})
        for (double dLat = 0; dLat <= 1.0; dLat += 0.05)
            for (double dLon = 0; dLon <= 1.0; dLon += 0.05)
                for (double rangeNm : {1.0, 5.0}) {
                    const auto nearest = nearestAirportWithin(lat0 + dLat, lon0 + dLon, rangeNm);
                    const std::string expected = scanned(lat0 + dLat, lon0 + dLon, rangeNm);
                    ASSERT_EQ(nearest ? nearest->code : std::string(), expected) << lat0 + dLat << "," << lon0 + dLon;
                    found += nearest ? 1 : 0;
                }
    EXPECT_GT(found, 300);
    forgetAirports();
    airportNames.clear();
}

// The field an arrival lands on: the airport nearest it within 5 nm, else the park airport (one
// the data base may lack). A list that tests set or extend by hand is searched whole.
TEST(AirportsDataBase, LandingFieldIsTheNearestAirportWithinFiveNm)
{
    forgetAirports();
    parkAirportElevation = 500;
    EXPECT_EQ(landingFieldElevation({50.0, 8.0}), 500); // nothing read yet
    // HIGH lies 6 nm south of LOWW.
    std::vector<Airport> list = {{"HIGH", "", 50.0, 8.0, 1200}, {"LOWW", "", 50.1, 8.0, 300}};
    list.reserve(4); // room for the airport added below without moving the list
    installAirports(std::move(list));
    const struct {
        double lat;
        double elevationFt;
    } cases[] = {
        {50.0, 1200},            // on HIGH
        {50.0 - 4.8 / 60, 1200}, // 4.8 nm from HIGH
        {50.0 - 6.0 / 60, 500},  // 6 nm from HIGH: no field near
        {50.0 + 3.5 / 60, 300},  // nearer LOWW
        {50.1 + 5.5 / 60, 500},  // 5.5 nm beyond LOWW
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(landingFieldElevation({c.lat, 8.0}), c.elevationFt) << c.lat;
    // Added by hand after the list was installed: the index made for the list does not know it.
    airports.push_back({"ADDD", "", 40.0, 8.0, 77});
    EXPECT_EQ(landingFieldElevation({40.0, 8.0}), 77);
    forgetAirports();
    parkAirportElevation = 0;
}

// An airport whose archived file cannot be fetched offers no stand, as one without a file: the
// nearest airport stays the park airport rather than losing it to a neighbour over a failed fetch.
TEST(AirportsDataBase, UnfetchableArchivedFileKeepsTheNearestAirport)
{
    // BBBB lies 1 nm, AAAA 3 nm north of the position; BBBB's file is archived, AAAA has none.
    AirportsFolder folder(R"(<airports>
      <airport code="BBBB" lat="50.0166667" lon="8" alt="0"/>
      <airport code="AAAA" lat="50.05" lon="8" alt="0"/>
    </airports>)");
    ASSERT_TRUE(readAirports());
    DOWNLOAD_SITE.setValue("http://127.0.0.1:9/"); // nothing answers there
    qtest::writeFile(myThirdpartyFolder / "BBBB.txt", "archive/thirdparty/Someone/BBBB.xml\n");
    std::string stand = "unchanged";
    EXPECT_EQ(gf_readDestApfForClosestStand("BBBB", {50.0, 8.0}, stand), 100.0);
    EXPECT_EQ(stand, "unchanged");
    EXPECT_FALSE(std::filesystem::exists("airport.xml"));
    EXPECT_EQ(closestAirport(50.0, 8.0)->code, "BBBB");
    DOWNLOAD_SITE.setValue(DOWNLOAD_SITE.defaultValue());
}
