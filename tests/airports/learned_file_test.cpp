// Learned airport files read without a download site, so that the native build runs them too.
#include "airports/learned_file.h"
#include "airports/airport_file_format.h"
#include "foundation/log_capture.h"
#include "foundation/parameters/parameter_table.h"
#include "support/test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qtr;

namespace {

// A learned file with a complete meta block.
std::string learnedText(const std::string& parameters, const std::string& parkpositions)
{
    return "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"someone\"/><info name=\"date\" "
           "value=\"today\"/><info name=\"version\" value=\"1.0.0\"/></meta>\n<parameters>" +
           parameters + "</parameters>\n<parkpositions>" + parkpositions + "</parkpositions>\n";
}

std::vector<Stand> oneStand(const std::string& name)
{
    std::vector<Stand> list(1);
    list[0].name = name;
    return list;
}

// Reading a learned file takes its settings into the parameters; these put them back.
void resetLearnedSettings()
{
    for (IntEditParameter* p : {&MAX_LIVE, &MAX_FIT, &parking_percentage}) p->setValue(p->defaultValue());
}

} // namespace

// A learned file with more stands than an airport can have is refused whole, as an airport file
// is: its stands made by hand would otherwise all be read into the stand list.
TEST(LearnedFiles, MoreStandsThanAnAirportCanHaveAreRefused)
{
    qtest::LogCapture log("learned-too-many");
    std::string parkpositions;
    for (std::size_t i = 0; i <= maximumStands; ++i)
        parkpositions +=
            fmt::format(R"(<parkpos id="M{}" manual="true" latitude="51.47" longitude="{:.6f}" radius="20"/>)", i,
                        -0.45 + 1e-5 * static_cast<double>(i));
    qtest::writeFile("EGLL.xml", learnedText("", parkpositions));
    std::vector<Stand> list = oneStand("A1");
    bool handmade = true;
    lf_readLearned("EGLL.xml", ApfFileRecord{}, list, handmade);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "A1");
    EXPECT_FALSE(handmade);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("lf_readLearned: 94: 10001 stands, more than an airport can have (10000)") !=
               std::string::npos;
    }));
    resetLearnedSettings();
}

// A handmade learned file holds the airport's whole stand list: it replaces the stands of the
// airport file rather than adding to them, and says so for the next save.
TEST(LearnedFiles, HandmadeFileReplacesTheStandList)
{
    qtest::LogCapture log("learned-handmade");
    qtest::writeFile("EGLL.xml", learnedText(R"(<parameter name="handmade" value="yes"/>)",
                                             R"(<parkpos id="H1" latitude="51.47" longitude="-0.45" radius="20"/>
                                                <parkpos id="H2" latitude="51.48" longitude="-0.45" radius="20"/>)"));
    std::vector<Stand> list = oneStand("A1");
    bool handmade = false;
    lf_readLearned("EGLL.xml", ApfFileRecord{}, list, handmade);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "H1");
    EXPECT_EQ(list[1].name, "H2");
    EXPECT_TRUE(handmade);
    resetLearnedSettings();
}
