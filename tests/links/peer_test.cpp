#include "links/udp_receiver.h"
#include "rtpeer.h"
#include "support/test_support.h"
#include "traffic/run/worker.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qtr;

namespace {

std::size_t fieldCount(const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; }

double epochNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// A traffic datagram of one flight with the given time stamp text (empty: none of its own).
std::string trafficLine(int flight, double lat, const std::string& stamp)
{
    return fmt::format("RTTFC,{},{:.4f},-118.4000,3000,0,0,90,250,TST{},A320,N{}TS,,,{},,,adsb_icao,3000,,-1,,,-1,,90,"
                       "0,none,A3,,,,,,,,,,,,,,0",
                       flight, lat, flight, flight, stamp);
}

struct SentTraffic {
    int play = 0;     // 0 for the first play, 1 for the loop's second
    double sentAt;    // the wall clock when it was sent
    std::string text; // as sent
};

// Plays a recording through the peer's loop (to a port nobody reads), twice, and keeps what it sent.
std::vector<SentTraffic> playTwice(const std::vector<rtpeer::RecordedDatagram>& recording, double speed)
{
    rtpeer::PlayOptions options;
    options.trafficPort = 49905;
    options.qnhPort = 49904;
    options.speed = speed;
    options.loop = true;
    std::atomic<bool> stop{false};
    std::vector<SentTraffic> sent;
    int play = 0;
    rtpeer::play(recording, options, stop, [&](const std::string& line) {
        if (line == "playing the recording again" && ++play == 2) stop = true;
        const std::string prefix = "sent traffic ";
        if (line.starts_with(prefix)) sent.push_back({play, epochNow(), line.substr(prefix.size())});
    });
    return sent;
}

} // namespace

// The peer keeps a recording's own time stamps, moved by one offset per play: the program meets
// its rules on stamps (copies, a report's place in its flight's run) as the feed set them. Stamped
// when sent, the six copies a capture holds of one report arrived with six stamps and no longer
// counted as one report.
TEST(RtPeer, APlayKeepsTheRecordingsStampsMovedByOneOffset)
{
    const double s0 = 1592423552.0;
    // Each datagram's own stamp, as the test wrote it: none for an empty field or 0.
    std::map<std::string, std::optional<double>> owns;
    const auto at = [&](double seconds, int flight, double lat, std::optional<double> stamp) {
        const std::string text = trafficLine(flight, lat, stamp ? fmt::format("{:.2f}", *stamp) : "");
        owns[text] = stamp && *stamp > 0 ? stamp : std::nullopt;
        return rtpeer::RecordedDatagram{seconds, false, text};
    };
    // Stamps running with the recording's times, as a converted capture's do: three copies of
    // one report, a flight's reports 1 and 3 s on, an old report of another flight 50 s behind
    // its run, and lines without a stamp of their own (none, or 0).
    const std::vector<rtpeer::RecordedDatagram> capture{at(0, 1, 33.90, s0),
                                                        at(0, 1, 33.90, s0),
                                                        at(0, 1, 33.90, s0),
                                                        at(0.5, 2, 33.80, s0 + 0.5),
                                                        at(1, 1, 33.91, s0 + 1),
                                                        at(2, 2, 33.81, s0 + 2 - 50),
                                                        at(2.5, 3, 33.70, std::nullopt),
                                                        at(2.75, 3, 33.71, 0.0),
                                                        at(3, 1, 33.93, s0 + 3.25)};
    // Played ten times as fast as its stamps run, and a recording whose stamps run slower than its
    // times: the loop's second play is offset anew, at the moment it starts or a second after the
    // last stamp sent, whichever is later.
    const std::vector<rtpeer::RecordedDatagram> slowStamps{at(0, 1, 33.90, s0), at(1.5, 2, 33.80, s0 + 0.25)};
    struct Case {
        const char* what;
        const std::vector<rtpeer::RecordedDatagram>* recording;
        double speed;
        bool secondPlayAtItsStart; // else a second after the first play's last stamp
    };
    const Case cases[] = {
        {"a capture played ten times as fast", &capture, 10.0, false},
        {"stamps slower than the recording", &slowStamps, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double before = epochNow();
        const std::vector<SentTraffic> sent = playTwice(*c.recording, c.speed);
        const std::size_t count = c.recording->size();
        ASSERT_EQ(sent.size(), 2 * count);
        std::map<int, double> offset, firstSentAt, lastStamp;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            const SentTraffic& s = sent[k];
            const rtpeer::RecordedDatagram& d = (*c.recording)[k % count];
            EXPECT_EQ(s.play, static_cast<int>(k / count));
            // All but the stamp is sent as recorded.
            const std::optional<double> stamp = rtpeer::trafficStamp(s.text);
            ASSERT_TRUE(stamp) << s.text;
            EXPECT_EQ(rtpeer::restampTraffic(s.text, 0), rtpeer::restampTraffic(d.text, 0));
            const std::optional<double> own = owns.at(d.text);
            if (!own) {
                // No stamp of its own: the moment it was sent.
                EXPECT_NEAR(*stamp, s.sentAt, 0.5) << s.text;
                continue;
            }
            if (!offset.contains(s.play)) {
                // Each play's first stamp is the moment it was sent (or later: never back).
                offset[s.play] = *stamp - *own;
                firstSentAt[s.play] = s.sentAt;
                EXPECT_GE(*stamp, before - 0.01);
                if (s.play == 0 || c.secondPlayAtItsStart) {
                    EXPECT_NEAR(*stamp, s.sentAt, 0.5);
                } else {
                    EXPECT_NEAR(*stamp, lastStamp[0] + 1.0, 0.011);
                }
                // The second play starts after the first play's last stamp: a loop never goes back.
                if (s.play == 1) {
                    EXPECT_GE(*stamp, lastStamp[0] + 1.0 - 0.011) << s.text;
                }
            }
            // One offset per play: copies keep one stamp and every gap between stamps is the
            // recording's, to the hundredth the stamps are written in.
            EXPECT_NEAR(*stamp - *own, offset[s.play], 0.006) << s.text;
            lastStamp[s.play] = std::max(lastStamp.contains(s.play) ? lastStamp[s.play] : 0.0, *stamp);
        }
        ASSERT_EQ(offset.size(), 2u);
        EXPECT_GT(offset[1], offset[0]);
        if (c.secondPlayAtItsStart) {
            EXPECT_NEAR(offset[1] - offset[0], firstSentAt[1] - firstSentAt[0], 0.5);
        }
    }
    // The three copies of one report went out with one stamp.
    const std::vector<SentTraffic> copies = playTwice({capture.begin(), capture.begin() + 3}, 10.0);
    ASSERT_EQ(copies.size(), 6u);
    EXPECT_EQ(copies[0].text, copies[1].text);
    EXPECT_EQ(copies[0].text, copies[2].text);
    EXPECT_NE(copies[2].text, copies[3].text); // the second play: a new offset
}

TEST(RtPeer, ConvertsOlderLinesIntoTheNewerFieldPositions)
{
    const auto converted = rtpeer::convertAitfcLine(
        "AITFC,10902390,33.9815,-117.9480,6200,-896,1,263,292,AAL566,A321,N509AY,PHL,LAX,1592423568");
    ASSERT_TRUE(converted);
    EXPECT_EQ(fieldCount(*converted), 42u);
    EXPECT_FALSE(rtpeer::convertAitfcLine(R"({"ICAO": "KLAX","QNH": "2996"})"));

    // The converted line reads back through the parser to the values of the capture.
    TrafficReader reader;
    reader.userLat = 33.94;
    reader.userLon = -118.40;
    reader.data = *converted;
    reader.splitFields();
    const auto report = reader.parseLine();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->flightId, 10902390u);
    EXPECT_EQ(report->callsign, "AAL566");
    EXPECT_EQ(report->type, "A321");
    EXPECT_EQ(report->registration, "N509AY");
    EXPECT_EQ(report->origin, "PHL");
    EXPECT_DOUBLE_EQ(report->position.alt, 6200);
    EXPECT_DOUBLE_EQ(report->position.verticalSpeed, -896);
    EXPECT_DOUBLE_EQ(report->position.track, 263);
    EXPECT_DOUBLE_EQ(report->position.speed, 292);
    EXPECT_DOUBLE_EQ(report->position.tas, 250); // none in the capture: the default for 6200 ft
    EXPECT_DOUBLE_EQ(report->reportTime, 1592423568);
}

TEST(RtPeer, ACaptureBecomesARecordingInTimeOrder)
{
    const std::string capture = "{\"QNH\": \"2996\"}\n"
                                "AITFC,533036617,24.4381,54.6401,0,0,1,129,32,ETD40Y,A320,A6-EIR,AUH,DMM\r\n"
                                "AITFC,11260357,33.9483,-118.4100,0,0,1,42,0,SWA962,B738,N8604K,SFO,LAX,1592423555\n"
                                "AITFC,854930,33.9404,-118.3844,0,0,1,81,20,VIV511,A20N,XA-VIQ,LAX,GDL,1592423552\n"
                                "garbage\n";
    const auto recording = rtpeer::convertCapture(capture, 0);
    ASSERT_EQ(recording.size(), 3u); // the line without a time stamp is left out
    EXPECT_TRUE(recording[0].qnh);
    EXPECT_EQ(recording[0].text, R"({"QNH":"2996"})");
    EXPECT_EQ(recording[1].at, 0.0);
    EXPECT_NE(recording[1].text.find("VIV511"), std::string::npos);
    EXPECT_EQ(recording[2].at, 3.0);

    const auto again = rtpeer::parseRecording(rtpeer::formatRecording(recording, "a comment"));
    ASSERT_EQ(again.size(), recording.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].text, recording[i].text);
        EXPECT_EQ(again[i].qnh, recording[i].qnh);
    }
    EXPECT_THROW(rtpeer::parseRecording("1.0 radio hello\n"), std::runtime_error);
    EXPECT_EQ(rtpeer::restampTraffic(recording[1].text, 1700000000.25).find(",1700000000.25,"),
              recording[1].text.find(",1592423552,"));
}

// Captures that carry the time only in front of each line ("<epoch> : AITFC,..." without the
// report's own time stamp) convert with that time; a capture without any traffic with a time, or a
// recording that cannot be written, is an error rather than an empty or missing file.
TEST(RtPeer, ConvertsCapturesWithReceiveTimesAndFailsWhenNothingIsWritten)
{
    const auto recording =
        rtpeer::convertCapture("1552343969.68 : AITFC,1,24.4381,54.6401,0,0,1,129,32,ETD40Y,A320,A6-EIR,AUH,DMM\n"
                               "1552343971.18 : AITFC,2,25.2468,55.3790,0,0,1,120,33,UAE705,B77W,A6-END,DXB,SEZ\n",
                               0);
    ASSERT_EQ(recording.size(), 2u);
    EXPECT_EQ(recording[0].at, 0.0);
    EXPECT_NEAR(recording[1].at, 1.5, 1e-9);
    EXPECT_NE(recording[1].text.find(",1552343971.18,"), std::string::npos);

    const auto folder = qtest::freshFolder("rtpeer_convert");
    const std::string realCapture = QM_SOURCE_DIR "/../shared/realdata/realtraffic/aitfc_MMMX_1_timestamped.txt";
    EXPECT_EQ(rtpeer::convertCaptureFile(realCapture, (folder / "mmmx.rec").string(), 0), 44u);
    EXPECT_EQ(rtpeer::loadRecording((folder / "mmmx.rec").string()).size(), 44u);

    qtest::writeFile(folder / "weather_only.txt", "1552343969.68 : {\"ICAO\": \"MMMX\", \"QNH\": \"3001\"}\n");
    struct Case {
        const char* what;
        std::filesystem::path capture, recording;
    };
    const Case cases[] = {
        {"no traffic in the capture", folder / "weather_only.txt", folder / "weather.rec"},
        {"no such output folder", realCapture, folder / "missing" / "mmmx.rec"},
        {"no such capture", folder / "missing.txt", folder / "none.rec"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(rtpeer::convertCaptureFile(c.capture.string(), c.recording.string(), 0), std::runtime_error)
            << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.recording)) << c.what;
    }
}

// A converted capture carries each report's own time stamp, as the capture wrote it, and plays
// its reports at the times those stamps lie apart.
TEST(RtPeer, AConvertedCaptureKeepsItsOwnStamps)
{
    const std::string capture =
        qtest::readFile(QM_SOURCE_DIR "/../shared/realdata/realtraffic/whole/aitfc_KLAX_20200617_2152.csv");
    std::multiset<std::string> stamps;
    std::istringstream lines(capture);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.starts_with("AITFC,")) continue;
        stamps.insert(line.substr(line.rfind(',') + 1));
    }
    const auto recording = rtpeer::convertCapture(capture, 0);
    std::multiset<std::string> converted;
    double first = 0;
    for (const auto& d : recording) {
        if (d.qnh) continue;
        const std::size_t at14 = [&] {
            std::size_t p = 0;
            for (int k = 0; k < 14; ++k) p = d.text.find(',', p) + 1;
            return p;
        }();
        const std::string stamp = d.text.substr(at14, d.text.find(',', at14) - at14);
        converted.insert(stamp);
        if (converted.size() == 1) first = std::stod(stamp) - d.at;
        EXPECT_NEAR(std::stod(stamp) - d.at, first, 0.006) << d.text;
    }
    EXPECT_GT(stamps.size(), 3000u);
    EXPECT_EQ(converted, stamps);
}

TEST(RtPeer, TheRecordingOfTheRepoLoadsAndParses)
{
    const auto recording = rtpeer::loadRecording(QM_SOURCE_DIR "/tools/rtpeer/recordings/klax_20200617.rec");
    ASSERT_GT(recording.size(), 100u);
    TrafficReader reader;
    reader.userLat = 33.94;
    reader.userLon = -118.40;
    reader.parkAirportSet = true;
    reader.parkLat = 33.9425;
    reader.parkLon = -118.4081;
    std::size_t accepted = 0, traffic = 0, untyped = 0;
    for (const auto& d : recording) {
        if (d.qnh) continue;
        ++traffic;
        reader.data = d.text;
        reader.splitFields();
        if (const auto report = reader.parseLine()) {
            ++accepted;
            if (report->type.empty()) ++untyped;
        }
    }
    // Most aircraft of the capture are wanted. Lines without a type are passed on too: the
    // traffic manager moves a live flight on with them, or finds the type by the registration.
    EXPECT_GT(accepted, traffic / 2);
    EXPECT_GT(untyped, 0u);
}
