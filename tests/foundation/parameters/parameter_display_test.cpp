// What the core asks of a setting's control goes to the window's hooks: the control and the value
// as the user reads it, and for an edit's text a repaint of the parameter band.
#include "foundation/indicators.h"
#include "foundation/parameters/parameter_display.h"
#include "foundation/parameters/parameter_table.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qtr;

namespace {

std::vector<std::string> asked; // what the window was asked, in order, on the test's thread

void showText(const ParameterControl& control, const std::string& text)
{
    asked.push_back(fmt::format("text {} {}", control.id, text));
}
void showCheck(const ParameterControl& control, bool checked)
{
    asked.push_back(fmt::format("check {} {}", control.id, checked));
}
void clearEdit(std::uint16_t controlId) { asked.push_back(fmt::format("clear {}", controlId)); }
void enable(const ParameterControl& control, bool on) { asked.push_back(fmt::format("enable {} {}", control.id, on)); }
void repaint(Band band) { asked.push_back(band == Band::parameters ? "repaint parameters" : "repaint another band"); }

} // namespace

TEST(ParameterDisplay, EachCallReachesTheWindowWithItsControlAndValue)
{
    const auto hooksBefore = windowHooks();
    setWindowHooks(repaint, hooksBefore.second);
    setParameterDisplayHooks({showText, showCheck, clearEdit, enable});
    asked.clear();
    MAX_LIVE.setValue(120);
    MAX_FIT_FL.setValue(2.5f);
    BLOCK_CALLSIGN.setValue("DLH4AB");
    WEEK.setValue(true);

    showIntParameter(MAX_LIVE);
    showFloatParameter(MAX_FIT_FL);
    showTextParameter(BLOCK_CALLSIGN);
    showCheckBoxParameter(WEEK);
    clearEditText(BLOCK_CALLSIGN.id);
    gf_enableControl(LATERAL_RANGE, false);
    EXPECT_EQ(asked, (std::vector<std::string>{fmt::format("text {} 120", MAX_LIVE.id), "repaint parameters",
                                               fmt::format("text {} 2.5", MAX_FIT_FL.id), "repaint parameters",
                                               fmt::format("text {} DLH4AB", BLOCK_CALLSIGN.id), "repaint parameters",
                                               fmt::format("check {} true", WEEK.id),
                                               fmt::format("clear {}", BLOCK_CALLSIGN.id),
                                               fmt::format("enable {} false", LATERAL_RANGE.id)}));

    setParameterDisplayHooks({});
    setWindowHooks(hooksBefore.first, hooksBefore.second);
    resetParametersToDefaults();
}
