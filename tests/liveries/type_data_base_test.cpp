// Reading the aircraft type data base: a small scrambled document per case (the data base that
// tools/dbase/make_dbase.py makes, fetched from a download site: type_data_base_site_test.cpp).
#include "foundation/errors.h"
#include "foundation/log_capture.h"
#include "foundation/utilities.h"
#include "liveries/type_data_base.h"
#include "liveries/type_queries.h"
#include "scrambler.h"
#include "support/livery_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

using namespace qtr;
using qtest::scrambleAirl;
using qtest::scrambleAirlines;
using qtest::scrambleText;
using qtest::scrambleType;
using qtest::scrambleTypes;

namespace {

// A data base document: its top-level sections in order, each with elements and attributes.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};
struct Section {
    std::string name;
    std::vector<Element> elements;
};

std::vector<Section> requiredSections()
{
    return {
        {"aircrafts",
         {{"aircraft", {{"types", scrambleTypes({"A320", "A321", "B744", "C172", "EC35", "F16", "C25C"})}}}}},
        {"high_performance", {{"hpf", {{"types", scrambleTypes({"F16"})}}}}},
        {"heavy", {{"hvy", {{"types", scrambleTypes({"B744"})}}}}},
        {"large", {{"lar", {{"types", scrambleTypes({"A320", "A321"})}}}}},
        {"buzjet", {{"bzj", {{"types", scrambleTypes({"C25C"})}}}}},
        {"rotorcraft", {{"rot", {{"types", scrambleTypes({"EC35"})}}}}},
        {"cargo_types", {{"cargo_type", {{"types", scrambleTypes({"B744"})}}}}},
        {"ICAO_airlines", {{"ICAO", {{"codes", scrambleAirlines({"DLH", "BAW", "ZZZ", "PVT"})}}}}},
        {"cargo_operators", {{"ICAO", {{"codes", scrambleAirlines({"GEC"})}}}}},
        {"vendrakes20", {{"vendrake20", {{"arpts", "KLAX,EDDF"}}}}},
    };
}

// Builds one pugixml document with each section as its own top-level node, so the saved text has
// several root elements side by side; every successful case here shows the reader accepts that
// layout.
std::string documentText(const std::vector<Section>& sections)
{
    pugi::xml_document doc;
    for (const Section& s : sections) {
        pugi::xml_node node = doc.append_child(s.name.c_str());
        for (const Element& e : s.elements) {
            pugi::xml_node child = node.append_child(e.name.c_str());
            for (const auto& [name, value] : e.attributes)
                child.append_attribute(name.c_str()).set_value(value.c_str());
        }
    }
    std::ostringstream out;
    doc.save(out);
    return out.str();
}

// readDataBaseFile fills global tables such as validTypes, registrations and similarGroups, so
// they are cleared before and after each test; otherwise one case's types or registrations would
// leak into the next.
class DataBaseRead : public ::testing::Test {
protected:
    void SetUp() override { qtest::clearTestDataBases(); }
    void TearDown() override { qtest::clearTestDataBases(); }

    // Writes the sections as a document with several top-level elements and reads it.
    std::filesystem::path write(const std::vector<Section>& sections)
    {
        const auto path = qtest::freshFolder("dbase") / "temp2.xml";
        qtest::writeFile(path, documentText(sections));
        return path;
    }

    // Collects the log lines written under "dbase-log" while the file is read, and returns them
    // for exact comparison. It only suits readings that succeed, because it expects the file to be
    // gone afterwards. Failing cases call write and readDataBaseFile directly, since the file
    // stays after an error.
    std::vector<std::string> read(const std::vector<Section>& sections)
    {
        qtest::LogCapture log("dbase-log");
        const auto path = write(sections);
        readDataBaseFile(path);
        EXPECT_FALSE(std::filesystem::exists(path)); // removed after a complete reading
        return log.lines();
    }

    // Appends the extra sections after the required ones, so each case only has to spell out what
    // it adds.
    static std::vector<Section> with(std::vector<Section> extra)
    {
        std::vector<Section> all = requiredSections();
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
};

TEST_F(DataBaseRead, SectionsInAnyOrderBetweenOtherElements)
{
    std::vector<Section> sections =
        with({Section{"similar_types", {{"similar", {{"types", scrambleTypes({"A321", "A320"})}}}}},
              Section{"unrelated", {{"x", {{"types", "A320"}}}}}});
    // After the reversal the unrelated and similar_types sections come first and aircrafts comes
    // last, so sections must be found by name, not position. The unrelated element's plain "A320"
    // adds nothing to any table.
    std::reverse(sections.begin(), sections.end());
    read(sections);
    EXPECT_EQ(validTypes, (OrderedSet{"A320", "A321", "B744", "C172", "C25C", "EC35", "F16"}));
    EXPECT_EQ(categoryOfType("A321"), categoryLarge);
    EXPECT_EQ(categoryOfType("C25C"), categoryBuzjets);
    EXPECT_EQ(icaoAirlines, (OrderedSet{"BAW", "DLH", "PVT", "ZZZ"}));
    EXPECT_EQ(cargoOperators, (OrderedSet{"GEC"}));
    EXPECT_EQ(vendrakeAirports, (OrderedSet{"EDDF", "KLAX"}));
    // The group is sorted after unscrambling.
    ASSERT_EQ(similarGroups.size(), 1u);
    EXPECT_EQ(similarGroups[0], (std::vector<std::string>{"A320", "A321"}));
}

TEST_F(DataBaseRead, RequiredSectionsWithoutValueStopTheReading)
{
    struct Case {
        std::string dropped;
        std::string text;
    };
    // Dropping any one of these sections makes the reading throw. The message has code 61, names
    // the section, element and attribute, and ends with a space.
    const Case cases[] = {{"aircrafts", "61: In an xml file section aircrafts aircraft types is empty "},
                          {"cargo_types", "61: In an xml file section cargo_types cargo_type types is empty "},
                          {"cargo_operators", "61: In an xml file section cargo_operators ICAO codes is empty "},
                          {"vendrakes20", "61: In an xml file section vendrakes20 vendrake20 arpts is empty "}};
    for (const Case& c : cases) {
        qtest::clearTestDataBases();
        std::vector<Section> sections = requiredSections();
        std::erase_if(sections, [&](const Section& s) { return s.name == c.dropped; });
        const auto path = write(sections);
        try {
            readDataBaseFile(path);
            ADD_FAILURE() << c.dropped;
        } catch (const UserErrorException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        // Unlike a complete reading, a failed one leaves the document file in place.
        EXPECT_TRUE(std::filesystem::exists(path)) << "kept after an error";
    }
    // An empty list attribute counts as no value; no later section is read.
    qtest::clearTestDataBases();
    std::vector<Section> sections = requiredSections();
    // Blanks the type list of aircrafts, the first section. The reading stops there, so the heavy
    // section further down never fills heavyTypeSet.
    sections[0].elements[0].attributes[0].second = "";
    EXPECT_THROW(readDataBaseFile(write(sections)), UserErrorException);
    EXPECT_TRUE(heavyTypeSet.empty());
}

TEST_F(DataBaseRead, NotXml)
{
    const auto path = qtest::freshFolder("dbase") / "temp2.xml";
    // The closing tag does not match the open ones, so the XML parse fails. This is error 60,
    // checked only by its opening quote and the "not read because of" phrase, not by the rest of
    // its text.
    qtest::writeFile(path, "<aircrafts><aircraft types=\"x\"></large>");
    try {
        readDataBaseFile(path);
        ADD_FAILURE();
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("60: \"", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("not read because of"), std::string::npos);
    }
}

TEST_F(DataBaseRead, WingspansFixesAndPublishers)
{
    // Wingspans are given in metres and stored as half spans in nautical miles. A second entry for
    // a type is ignored, but the global maximum still tracks the largest span read. Unknown types
    // and missing, zero or negative spans are logged and skipped.
    const auto lines = read(with({
        {"wingspans",
         {{"wingspan", {{"type", scrambleType("A320")}, {"meters", "40"}}},
          {"wingspan", {{"type", scrambleType("A320")}, {"meters", "50"}}}, // the first stays, the max rises
          {"wingspan", {{"type", scrambleType("B744")}, {"meters", "64.44"}}},
          {"wingspan", {{"type", scrambleType("XXXX")}, {"meters", "9"}}},
          {"wingspan", {{"type", scrambleType("C172")}, {"meters", "-3"}}},
          // No span at all: an aircraft of no size would pass every distance test of its type.
          {"wingspan", {{"type", scrambleType("A321")}, {"meters", "0"}}},
          {"wingspan", {{"type", scrambleType("EC35")}}}}},
        {"fixes",
         {{"fx", {{"wro", "A32N"}, {"cor", "A320"}}},
          {"fx", {{"wro", "A32N"}, {"cor", "A321"}}},
          {"fx", {{"wro", "B74F"}, {"cor", ""}}},
          {"fx", {{"wro", "B77F"}, {"cor", "B77L"}}}}},
        {"publishers",
         {{"pub", {{"names", "Orbx,orbx"}}}, {"pub", {{"names", "Orbx,orbx"}}}, {"pub", {{"names", "Aerosoft,,AS"}}}}},
    }));
    // 40 m / 2 = 20 m, and 20 / 1852 = 0.0107991... nautical miles. The later 50 m entry for A320
    // did not replace it.
    EXPECT_DOUBLE_EQ(typeHalfWingSpans.at("A320"), 0.010799136069114472); // 20 m
    // The maximum comes from B744, 64.44 / 2 / 1852, the largest span read.
    EXPECT_DOUBLE_EQ(maxHalfWingSpan, 64.44 * 0.5 / 1852);
    EXPECT_EQ(typeHalfWingSpans.count("C172"), 0u);
    EXPECT_EQ(typeHalfWingSpans.count("A321"), 0u);
    EXPECT_EQ(typeHalfWingSpans.count("EC35"), 0u);
    // The average of each category; 0 for a category without spans (not 0 / 0).
    EXPECT_DOUBLE_EQ(categoryHalfWingSpans[categoryLarge], 0.010799136069114472);
    // Light has C172 as its only type and C172's span was rejected, so its average is 0 rather
    // than a division by zero.
    EXPECT_DOUBLE_EQ(categoryHalfWingSpans[categoryLight], 0.0);
    // A321 has no span of its own, so it falls back to the Large average. That average is A320's
    // span, the only one in its category.
    EXPECT_DOUBLE_EQ(wingspanOfType("A321"), 0.010799136069114472);
    EXPECT_DOUBLE_EQ(wingspanOfType("C172"), 0.0);
    // Only the first A32N fix survives. Fixes whose target is empty or not a valid type, such as
    // B77L, are dropped with a log line.
    EXPECT_EQ(typeFixes, (FnvMap<std::string>{{"A32N", "A320"}}));
    // Repeated groups collapse to one and the groups come back sorted. The empty name between the
    // two commas of "Aerosoft,,AS" is kept as a member.
    EXPECT_EQ(publisherGroups, (std::vector<std::vector<std::string>>{{"Aerosoft", "", "AS"}, {"Orbx", "orbx"}}));
    // The log follows section order: wingspan problems first, then fixes. Publishers produce no
    // lines, even for the duplicate group.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "===> wingspan model XXXX is no valid model, skipped",
                         "===> wingspan model C172 has no valid span \"-3\", skipped",
                         "===> wingspan model A321 has no valid span \"0\", skipped",
                         "===> wingspan model EC35 has no valid span \"\", skipped",
                         "===> wrong part of fix: \"A32N\", already exists, skipped",
                         "===> wrong fix B74F->, the latter is not a valid model",
                         "===> wrong fix B77F->B77L, the latter is not a valid model",
                     }));
}

TEST_F(DataBaseRead, RegistrationsAndABadRecordAmongThem)
{
    // Six records and three kept. A second D-AIZZ is logged and the first one, with airline DLH,
    // wins. "DLHX" fails to unscramble as an airline. A 26-character registration runs past the
    // unscrambling key and fails with an array subscript error. Each bad record is logged and
    // skipped without stopping the section.
    const auto lines = read(with({
        {"thirdparties20", {{"thirdpartie20", {{"pub", "Orbx"}, {"arpts", "EGLC12,YBBN40"}}}}},
        {"dbase",
         {{"db", {{"reg", scrambleText("D-AIZZ")}, {"airl", scrambleAirl("DLH")}, {"type", scrambleType("A320")}}},
          {"db", {{"reg", scrambleText("D-AIZZ")}, {"airl", scrambleAirl("BAW")}}},
          {"db",
           {{"reg", scrambleText("G-ABCD")},
            {"airl", scrambleAirl("BAW")},
            {"type", scrambleType("B738")},
            {"opr", scrambleAirl("SHT")},
            {"cargo", "yes"}}},
          {"db", {{"reg", scrambleText("N1234")}, {"airl", "DLHX"}}},             // no 6-letter airline: skipped
          {"db", {{"reg", std::string(26, 'A')}, {"airl", scrambleAirl("DLH")}}}, // beyond the key: skipped
          {"db", {{"reg", scrambleText("HB-JLA")}, {"airl", scrambleAirl("SWR")}, {"type", scrambleType("A320")}}}}},
    }));
    ASSERT_EQ(thirdPartyAirports20.size(), 1u);
    EXPECT_EQ(thirdPartyAirports20[0].airports, (std::vector<std::string>{"EGLC12", "YBBN40"}));
    // D-AIZZ, G-ABCD and HB-JLA; the duplicate and the two bad records add nothing.
    EXPECT_EQ(registrations.size(), 3u);
    const RegistrationInfo& gabcd = registrations.at("G-ABCD");
    EXPECT_EQ(gabcd.airline, "BAW");
    EXPECT_EQ(gabcd.operatorCode, "SHT");
    EXPECT_TRUE(gabcd.cargo);
    EXPECT_EQ(registrations.at("D-AIZZ").airline, "DLH");
    // HB-JLA comes after both failing records, so a record error does not end the reading of the
    // dbase section.
    EXPECT_EQ(registrations.at("HB-JLA").type, "A320"); // read after the bad records
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "===> regcode D-AIZZ already exists");
    // The log line starts with the record itself, followed by the unscrambling error.
    EXPECT_EQ(lines[1].rfind("===> dbase record \"", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("decrypt airl \"DLHX\" error"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("invalid array<T, N> subscript"), std::string::npos) << lines[2];
}

// A fetched data base that fails half-read is cleared before the shipped copy is read: nothing of
// any section may stay.
TEST_F(DataBaseRead, AClearLeavesNothingOfAReading)
{
    // Fills every optional section, including both third-party lists and a registration, so the
    // clear below is tested against each table.
    read(with({
        {"similar_types", {{"similar", {{"types", scrambleTypes({"A320", "A321"})}}}}},
        {"publishers", {{"pub", {{"names", "Orbx,orbx"}}}}},
        {"wingspans", {{"wingspan", {{"type", scrambleType("A320")}, {"meters", "35"}}}}},
        {"fixes", {{"fx", {{"wro", "A32N"}, {"cor", "A320"}}}}},
        {"thirdparties20", {{"thirdpartie20", {{"pub", "Orbx"}, {"arpts", "EGLC12"}}}}},
        {"thirdparties24", {{"thirdpartie24", {{"pub", "Orbx"}, {"arpts", "YBBN40"}}}}},
        {"dbase", {{"db", {{"reg", scrambleText("D-AIZZ")}, {"airl", scrambleAirl("DLH")}}}}},
    }));
    ASSERT_FALSE(thirdPartyAirports24.empty());
    ASSERT_FALSE(registrations.empty());
    clearTypeDataBase();
    // Comparing with a default-constructed TypeDataBase checks every table at once, not only the
    // ones this test inspected.
    EXPECT_TRUE(typeDataBase == TypeDataBase{});
    // The clear also empties validTypes, so a type from the earlier reading is no longer
    // recognised.
    EXPECT_FALSE(isValidType("A320"));
}

// The add-on package's airport list may be empty: nothing has to be invented to fill it. The
// section itself stays required (see above).
TEST_F(DataBaseRead, AnEmptyAddOnAirportListIsAnAnswer)
{
    // Keeps the vendrakes20 section but gives it an empty airport list, unlike the earlier case
    // that dropped the section entirely.
    std::vector<Section> sections = requiredSections();
    for (Section& s : sections)
        if (s.name == "vendrakes20") s.elements = {{"vendrake20", {{"arpts", ""}}}};
    // An empty list is accepted without any log line or error, while a missing section stops the
    // reading.
    EXPECT_TRUE(read(sections).empty());
    EXPECT_TRUE(vendrakeAirports.empty());
    EXPECT_TRUE(isValidType("A320")); // the reading went on past the section
}

} // namespace
