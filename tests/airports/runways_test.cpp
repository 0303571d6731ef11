#include "airports/airports_db.h"
#include "airports/runways.h"
#include "foundation/geometry.h"
#include "foundation/log_capture.h"
#include "foundation/paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace qtr;

namespace {

// A program folder whose airports file is the given text; the data base forgotten afterwards.
class AirportsFile {
public:
    explicit AirportsFile(const std::string& xml) : folder_(qtest::freshFolder("runways")), cwd_(folder_)
    {
        forgetAirports();
        qtest::writeFile(folder_ / "input" / "airports_msfs.xml", xml);
    }
    ~AirportsFile() { forgetAirports(); }

private:
    std::filesystem::path folder_;
    qtest::ScopedCwd cwd_;
};

std::string identOf(const std::optional<RunwayFinal>& final)
{
    return final ? std::string(final->runway.ident.data()) : std::string("none");
}

} // namespace

// The runways are read with their airports, both landing directions of each; a runway element
// that is broken is said in the log and left out, and neither its airport nor the other runways
// are lost. A file without runways reads as before.
TEST(Runways, AreReadWithTheirAirportsAndABrokenOneIsLeftOut)
{
    qtest::LogCapture log("runways");
    AirportsFile file(R"(<airports>
  <airport code="KAAA" lat="40.0" lon="-74.0" alt="20">
    <runway><end ident="09" lat="40.0" lon="-74.01" heading="90.0" alt="18" displaced="300"/><end ident="27" lat="40.0" lon="-73.99" heading="270.0"/></runway>
    <runway><end ident="18" lat="40.01" lon="-74.0" heading="180.0"/><end ident="36" lat="nowhere" lon="-74.0" heading="0.0"/></runway>
    <runway><end ident="13" lat="40.01" lon="-74.0" heading="40.0"/><end ident="31" lat="40.0" lon="-73.99" heading="220.0"/></runway>
    <runway><end ident="04" lat="40.0" lon="-74.0" heading="45.0"/></runway>
  </airport>
  <airport code="KBBB" lat="41.0" lon="-74.0" alt="100"/>
  <airport code="KCCC" lat="91.0" lon="-74.0" alt="100">
    <runway><end ident="09" lat="41.0" lon="-74.01" heading="90.0"/><end ident="27" lat="41.0" lon="-73.99" heading="270.0"/></runway>
  </airport>
</airports>)");
    ASSERT_TRUE(readAirports());
    EXPECT_EQ(airports.size(), 2u);
    ASSERT_EQ(runwayDirectionCount(), 2u);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("a runway of airport \"KAAA\" skipped") != std::string::npos;
                            }),
              3);
    // Landing on 09: its threshold 300 ft in from its end, its end's elevation; 27 at the airport's.
    const LatLon east = destinationPoint(LatLon{40.0, -74.01}, 270 * degToRad, 2 * feetPerNm);
    const auto on09 = runwayFinalAt(east, 90 * degToRad, 20 + 600);
    ASSERT_EQ(identOf(on09), "09");
    EXPECT_NEAR(on09->runway.elevation, 18, 1e-9);
    EXPECT_NEAR(nmToMetres(on09->toThresholdNm), 2 * 1852 + 300 * 0.3048, 2.0);
    EXPECT_STREQ(on09->runway.airport.data(), "KAAA");
    const LatLon west = destinationPoint(LatLon{40.0, -73.99}, 90 * degToRad, 2 * feetPerNm);
    const auto on27 = runwayFinalAt(west, 270 * degToRad, 20 + 600);
    ASSERT_EQ(identOf(on27), "27");
    EXPECT_NEAR(on27->runway.elevation, 20, 1e-9);
}

// The runway final an aeroplane is on: near the runway's extended centre line, heading along it,
// no higher than the glide path there and some; parallel runways are told apart by which one it
// is lined up with. Two runways 09L/09R 300 m apart, 3,000 m long, at 100 ft.
TEST(Runways, TheFinalAnAeroplaneIsOn)
{
    forgetRunways();
    const LatLon left{40.0027, -74.0}, right{40.0, -74.0};
    std::vector<LandingDirection> list;
    for (const auto& [threshold, idents] :
         {std::pair{left, std::pair{"09L", "27R"}}, std::pair{right, std::pair{"09R", "27L"}}}) {
        const LatLon farEnd = destinationPoint(threshold, 90 * degToRad, 3000 / 0.3048);
        std::string why;
        const auto both = landingDirections("KAAA", RunwayEnd{idents.first, threshold, 90, 100, 0},
                                            RunwayEnd{idents.second, farEnd, 270, 100, 0}, why);
        ASSERT_TRUE(both) << why;
        list.insert(list.end(), both->begin(), both->end());
    }
    installRunways(list);
    // West of 09R's threshold (east of 27L's far end where negative), north of its centre line.
    const auto final = [&](double outNm, double northM, double headingDeg, double aboveFt) {
        const LatLon out = destinationPoint(right, 270 * degToRad, outNm * feetPerNm);
        return identOf(runwayFinalAt(destinationPoint(out, 0, northM / 0.3048), headingDeg * degToRad, 100 + aboveFt));
    };
    const struct {
        const char* name;
        double outNm, northM, headingDeg, aboveFt;
        const char* expected;
    } cases[] = {
        {"on the glide path, 3 nm out", 3, 0, 90, 1000, "09R"},
        {"below it, 4 nm out", 4, 0, 90, 400, "09R"},
        {"lined up with the other runway", 3, 300, 90, 1000, "09L"},
        {"between them, nearer the left", 3, 200, 90, 1000, "09L"},
        {"25 degrees off the course", 2, 0, 65, 600, "09R"},
        {"35 degrees off the course", 2, 0, 55, 600, "none"},
        {"the other way", 2, 0, 270, 600, "none"},
        {"above the glide path and its margin", 2, 0, 90, 1100, "none"},
        {"beyond the final's reach", 5.5, 0, 90, 1500, "none"},
        {"a kilometre beside the line 3 nm out", 3, -1000, 90, 1000, "none"},
        {"over the first half of the runway", -0.6, 0, 90, 60, "09R"},
        {"over its second half, 780 m short of the far end", -1.2, 0, 90, 60, "none"},
        {"over the far end, landing the other way", -1.5, 0, 270, 60, "27L"},
    };
    for (const auto& c : cases) EXPECT_EQ(final(c.outNm, c.northM, c.headingDeg, c.aboveFt), c.expected) << c.name;
    // The touchdown point lies on the centre line 1,000 ft past the threshold.
    const auto on = runwayFinalAt(destinationPoint(right, 270 * degToRad, feetPerNm), 90 * degToRad, 400);
    ASSERT_TRUE(on);
    EXPECT_NEAR(nmToMetres(on->toTouchdownNm), 1852 + 304.8, 1.0);
    EXPECT_NEAR(nmToMetres(distanceNm(on->touchdown, destinationPoint(right, 90 * degToRad, 1000))), 0.0, 0.5);
    forgetRunways();
    EXPECT_EQ(final(3, 0, 90, 1000), "none");
}

// Over a long runway's second half an airliner in its flare still lands, with a braked landing
// roll's length of runway left (the feed froze UAE529 at 40 ft over Dubai's 30L, 1,290 m short of
// its far end); higher it passes low over the runway, and nearer the far end there is no room to
// stop. A runway of 4,000 m at 100 ft.
TEST(Runways, OverTheSecondHalfOnlyAFlareWithRoomToStopLands)
{
    forgetRunways();
    const LatLon threshold{25.0, 55.0};
    std::string why;
    const auto both =
        landingDirections("KAAA", RunwayEnd{"09", threshold, 90, 100, 0},
                          RunwayEnd{"27", destinationPoint(threshold, 90 * degToRad, 4000 / 0.3048), 270, 100, 0}, why);
    ASSERT_TRUE(both) << why;
    installRunways({both->begin(), both->end()});
    const struct {
        const char* name;
        double pastM, aboveFt;
        const char* expected;
    } cases[] = {
        {"in the flare, 2,300 m left", 1700, 60, "09"},
        {"at the flare's top, 1,100 m left", 2900, 100, "09"},
        {"above the flare", 2100, 160, "none"},
        {"in the flare, 900 m left", 3100, 40, "none"},
    };
    for (const auto& c : cases) {
        const auto on =
            runwayFinalAt(destinationPoint(threshold, 90 * degToRad, c.pastM / 0.3048), 90 * degToRad, 100 + c.aboveFt);
        EXPECT_EQ(identOf(on), c.expected) << c.name;
    }
    forgetRunways();
}
