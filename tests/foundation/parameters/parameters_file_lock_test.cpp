// The settings file held open by another program: a Windows file lock, so this runs under Wine
// only (the rest of the settings file's tests run natively too).
#include "foundation/parameters/parameters_file.h"
#include "foundation/parameters/parameter_table.h"
#include "foundation/paths.h"
#include "foundation/parameters/parameters_xml.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

using namespace qtr;
using namespace qtest;

TEST(ParametersFile, FileThatCannotBeReadNowIsLeftAlone)
{
    removeDataFiles();
    const std::string mine =
        "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"LATERAL_RANGE\" value=\"77\" />\n</parameters>\n";
    qtest::writeFile(parametersXmlPath(), mine);
    // Another program holds the file open without sharing it, for a moment.
    HANDLE held = CreateFileW(parametersXmlPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LATERAL_RANGE.setValue(55);
    loadParameters();
    EXPECT_EQ(LATERAL_RANGE.value(), 40);
    EXPECT_EQ(parametersFileProblem(),
              "parameters.xml could not be read (File was not found), default settings are used until it can");
    LATERAL_RANGE.setValue(12);
    LATERAL_RANGE.save();
    CloseHandle(held);
    // Neither moved aside nor overwritten: the next start has the user's settings again.
    EXPECT_EQ(qtest::readFile(parametersXmlPath()), mine);
    EXPECT_FALSE(std::filesystem::exists(parametersXmlPath().wstring() + L".broken"));
    loadParameters();
    EXPECT_EQ(LATERAL_RANGE.value(), 77);
    EXPECT_EQ(parametersFileProblem(), "");
}
