// What the main window shows between runs and of the status line: a restart shows the indicators
// of a program that has just started, and a change of the status line asks the window to repaint
// its band, so that a cleared error does not stay on the screen.
#include "foundation/indicators.h"

#include "foundation/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qtr;

namespace {

std::vector<Band> repaints; // the bands the window was asked to repaint, on the test's thread

void recordRepaint(Band band) { repaints.push_back(band); }

// Stands in for the window's repaint for its lifetime, then puts the hooks back as they were.
class RepaintRecorder {
public:
    RepaintRecorder() : saved_(windowHooks())
    {
        repaints.clear();
        setWindowHooks(recordRepaint, saved_.second);
    }
    ~RepaintRecorder() { setWindowHooks(saved_.first, saved_.second); }

private:
    std::pair<RepaintHook, WindowRequestHook> saved_;
};

} // namespace

TEST(Indicators, ARestartShowsTheIndicatorsOfAFreshStart)
{
    RepaintRecorder window;
    Indicators start;
    // What a run leaves behind.
    indicators.setText(indicators.parkAirportText, "EDDF Frankfurt");
    indicators.setText(indicators.qualityText, "good");
    indicators.notRunning = false;
    indicators.feedConnected = true;
    indicators.parkAirportLoaded = true;
    indicators.simConnected = true;
    indicators.flightLoaded = true;
    indicators.aircraftKnown = false;
    indicators.hMarkFlag = true;
    indicators.staticMarker = true;
    indicators.reservedStandOk = true;
    indicators.parkingBusy = true;
    indicators.qnh = 1013;
    indicators.maxPark = 60;
    indicators.averageFitStatic = 1.5f;
    indicators.averageFitLive = 2.5f;
    indicators.parkWeek = 3;
    indicators.cycleCount = 40;
    indicators.updateCount = 7;
    indicators.liveCount = 12;
    indicators.parkedLiveCount = 4;
    indicators.parkedStaticCount = 30;
    indicators.standCount = 200;
    indicators.trafficLamp = 1;
    indicators.weatherLamp = 2;
    indicators.resetIndicators();

    EXPECT_EQ(indicators.text(indicators.parkAirportText), "");
    EXPECT_EQ(indicators.text(indicators.qualityText), "");
    const auto number = [](const auto& value) { return static_cast<double>(value.load()); };
    const struct {
        const char* name;
        double now, atStart;
    } values[] = {
        {"notRunning", number(indicators.notRunning), number(start.notRunning)},
        {"feedConnected", number(indicators.feedConnected), number(start.feedConnected)},
        {"parkAirportLoaded", number(indicators.parkAirportLoaded), number(start.parkAirportLoaded)},
        {"simConnected", number(indicators.simConnected), number(start.simConnected)},
        {"flightLoaded", number(indicators.flightLoaded), number(start.flightLoaded)},
        {"aircraftKnown", number(indicators.aircraftKnown), number(start.aircraftKnown)},
        {"hMarkFlag", number(indicators.hMarkFlag), number(start.hMarkFlag)},
        {"staticMarker", number(indicators.staticMarker), number(start.staticMarker)},
        {"reservedStandOk", number(indicators.reservedStandOk), number(start.reservedStandOk)},
        {"parkingBusy", number(indicators.parkingBusy), number(start.parkingBusy)},
        {"qnh", number(indicators.qnh), number(start.qnh)},
        {"maxPark", number(indicators.maxPark), number(start.maxPark)},
        {"averageFitStatic", number(indicators.averageFitStatic), number(start.averageFitStatic)},
        {"averageFitLive", number(indicators.averageFitLive), number(start.averageFitLive)},
        {"parkWeek", number(indicators.parkWeek), number(start.parkWeek)},
        {"cycleCount", number(indicators.cycleCount), number(start.cycleCount)},
        {"updateCount", number(indicators.updateCount), number(start.updateCount)},
        {"liveCount", number(indicators.liveCount), number(start.liveCount)},
        {"parkedLiveCount", number(indicators.parkedLiveCount), number(start.parkedLiveCount)},
        {"parkedStaticCount", number(indicators.parkedStaticCount), number(start.parkedStaticCount)},
        {"standCount", number(indicators.standCount), number(start.standCount)},
        {"trafficLamp", number(indicators.trafficLamp), number(start.trafficLamp)},
        {"weatherLamp", number(indicators.weatherLamp), number(start.weatherLamp)},
    };
    for (const auto& v : values) EXPECT_EQ(v.now, v.atStart) << v.name;
    EXPECT_EQ(repaints, std::vector<Band>{Band::whole});
}

TEST(Indicators, AClearedErrorLeavesTheScreen)
{
    RepaintRecorder window;
    setError("41: broken");
    repaints.clear();
    clearError();
    EXPECT_EQ(indicators.errorLine(), "");
    EXPECT_EQ(repaints, std::vector<Band>{Band::status});
    // Status texts show again.
    setStatus("again", false);
    EXPECT_EQ(indicators.statusLine(), "again");
    clearStatus();
}

// The log hears of a status text only when the caller asks for it: a status set on every pass or
// a cleared line would otherwise fill the log with repeats and empty lines.
TEST(Indicators, StatusReachesTheLogOnlyWhenAsked)
{
    RepaintRecorder window;
    clearError();
    qtest::LogCapture log("status-log");
    setStatus("passing by", false);
    setStatus("worth a line", true);
    clearStatus();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"worth a line"});
}
