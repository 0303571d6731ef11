// RealTraffic's handshake reply: the edition and version it names, and replies that are no such
// thing, which leave the standard edition and never throw.
#include "foundation/indicators.h"
#include "foundation/time_text.h"
#include "links/feed.h"
#include "link_test_support.h"

#include <gtest/gtest.h>

using namespace qtr;

TEST(FeedVersionReply, EditionsAndVersionText)
{
    struct Case {
        const char* reply;
        bool professional;
        const char* text;
    };
    for (const Case& c :
         {Case{R"({ "version":"10.0.240","level": 2 })", true, "RT prof edition: 10.0.240"},
          Case{R"({"version":"9.1","level":1})", false, "RT stnd edition: 9.1"}, Case{"{}", false, "RT stnd edition: "},
          Case{R"({"level":"2","version":5})", false, "RT stnd edition: "}, Case{"[1,2]", false, ""},
          Case{"{\"version\":", false, ""}, Case{"not json at all\r\n", false, ""}, Case{"", false, ""}}) {
        SCOPED_TRACE(c.reply);
        feedProfessional = !c.professional;
        indicators.setText(indicators.feedVersionText, "old");
        EXPECT_NO_THROW(parseFeedVersion(c.reply));
        EXPECT_EQ(feedProfessional.load(), c.professional);
        EXPECT_EQ(indicators.text(indicators.feedVersionText), c.text);
    }
    feedProfessional = false;
    indicators.setText(indicators.feedVersionText, "");
}

// A reply that is no JSON goes into the log once, as an excerpt with its control bytes written
// out: a peer may send kilobytes of anything.
TEST(FeedVersionReply, AnUnreadableReplyIsLoggedAsAnExcerpt)
{
    linktest::ScopedLog log("feed-version-excerpt");
    std::string reply = "version\x01\r\n";
    reply.resize(16384, 'x');
    parseFeedVersion(reply);
    const std::string text = log.text();
    EXPECT_NE(text.find("RealTraffic version reply is not JSON: version\\x01\\x0D\\x0Axxx"), std::string::npos) << text;
    EXPECT_NE(text.find(" (16384 bytes)"), std::string::npos);
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    EXPECT_LT(text.size(), 1000u);
}

// What a connection's answer to the version request comes to: RealTraffic's object (also in
// pieces, over lines, followed by a line of something else), another JSON value or a line end
// alone are taken; a line that is no JSON, or JSON with more on its line, is refused; an answer
// that has not ended is waited for (a scalar needs its line end: "1" may go on as "12").
TEST(FeedVersionReply, WholeVersionLinesAreTakenOrRefused)
{
    const std::string rt = R"({ "version":"10.0.240","level": 2 })";
    struct Case {
        std::string received;
        VersionReply verdict;
        std::string versionLine;
    };
    for (const Case& c : {
             Case{rt, VersionReply::taken, rt},
             Case{" " + rt + " \r\n", VersionReply::taken, rt},
             Case{"{ \"version\":\"10.0.240\",\n  \"level\": 2 }", VersionReply::taken,
                  "{ \"version\":\"10.0.240\",\n  \"level\": 2 }"},
             Case{rt + "\r\n{ \"timeoffsetcontrol\": \"Simulator\" }\r\n", VersionReply::taken, rt},
             // Brackets and escaped quotes inside strings, an empty first key.
             Case{R"({"version":"10.0 {beta} \"RC\"]","level":2})", VersionReply::taken,
                  R"({"version":"10.0 {beta} \"RC\"]","level":2})"},
             Case{R"({"":"}"})", VersionReply::taken, R"({"":"}"})"},
             Case{"[1,2]", VersionReply::taken, "[1,2]"},
             Case{"\"10.0.240\"\r\n", VersionReply::taken, "\"10.0.240\""},
             Case{"7\r\n", VersionReply::taken, "7"},
             Case{"\r\n", VersionReply::taken, ""},
             Case{rt + " level 2\r\n", VersionReply::refused, ""},
             Case{"10.0.240\r\n", VersionReply::refused, ""},
             Case{"version 10 level 2\r\n", VersionReply::refused, ""},
             Case{"{]", VersionReply::refused, ""},
             Case{"{", VersionReply::incomplete, ""},
             Case{R"({"version":"}")", VersionReply::incomplete, ""},
             Case{R"({"version":"\"}")", VersionReply::incomplete, ""},
             Case{"7", VersionReply::incomplete, ""},
             Case{"x", VersionReply::incomplete, ""},
             Case{"", VersionReply::incomplete, ""},
         }) {
        SCOPED_TRACE(c.received);
        const VersionReplyRead read = lf_readVersionReply(c.received);
        EXPECT_EQ(read.verdict, c.verdict);
        EXPECT_EQ(read.versionLine, c.versionLine);
    }
    // The answer so far may be the start of a longer buffer: nothing past its end is read.
    const std::string longer = rt + "\r\n";
    EXPECT_EQ(lf_readVersionReply(std::string_view(longer).substr(0, rt.size() - 1)).verdict, VersionReply::incomplete);
}
