// The unpacking of a zip of text data into one file, as the downloads and the data the program
// ships with use it: the file entries one after the other, and on every failure no target at all,
// so that no caller reads a stale or half file as the data.
#include "foundation/unzip_file.h"

#include "foundation/log_capture.h"
#include "foundation/zip_damage.h"
#include "support/stop_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace qtr;
using qtest::damageFirstEntry;
using qtest::declareFirstEntryEmpty;
using qtest::declareFirstEntryUnpackedSize;
namespace fs = std::filesystem;

namespace {

// The bytes of a zip archive with these (name, content) entries in this order; a name ending
// with '/' is a folder entry.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& items)
{
    const fs::path path = qtest::freshFolder("unzip-archive") / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr) << error;
    if (archive == nullptr) return {};
    for (const auto& [name, content] : items) {
        if (name.ends_with('/')) {
            EXPECT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return qtest::readFile(path);
}

} // namespace

TEST(UnzipFile, FileEntriesInOrderOrNoTargetAtAll)
{
    const fs::path folder = qtest::freshFolder("unzip");
    const fs::path zip = folder / "data.zip";
    const std::uint64_t capBytes = 1000;
    const struct Case {
        const char* what;
        std::string archive;
        fs::path target;
        bool unpacked;
        std::string content; // empty: no target afterwards
    } cases[] = {
        {"file entries in order", zipOf({{"dir/", ""}, {"a.xml", "<a/>"}, {"dir/b.xml", "<b/>"}}), folder / "out.xml",
         true, "<a/><b/>"},
        {"folders only", zipOf({{"dir/", ""}}), folder / "out.xml", true, ""},
        {"no zip archive", "this is no zip archive", folder / "out.xml", false, ""},
        {"declared beyond the cap", zipOf({{"a.xml", std::string(capBytes + 1, 'x')}}), folder / "out.xml", false, ""},
        {"target that cannot be written", zipOf({{"a.xml", "<a/>"}}), folder / "missing" / "out.xml", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::writeFile(zip, c.archive);
        // A leftover of an interrupted run is never extended nor kept.
        if (fs::exists(c.target.parent_path())) qtest::writeFile(c.target, "leftover");
        EXPECT_EQ(gf_unzipToFile(zip, "data.zip", c.target, capBytes), c.unpacked);
        if (c.content.empty()) {
            EXPECT_FALSE(fs::exists(c.target));
        } else {
            EXPECT_EQ(qtest::readFile(c.target), c.content);
        }
        EXPECT_EQ(qtest::readFile(zip), c.archive); // the archive is left as it is
    }
}

// Every refusal, whatever stops the unpacking half way, leaves no target (a leftover included) and
// says in the log why the data is missing.
TEST(UnzipFile, RefusalsLeaveNoTargetAndSayWhy)
{
    const fs::path folder = qtest::freshFolder("unzip-refusals");
    const fs::path zip = folder / "data.zip";
    const std::uint64_t capBytes = 100000;
    const std::string part(60000, 'p');
    const std::string text = [] {
        std::string lines;
        for (int i = 0; i < 2000; ++i) lines += "<row n=\"" + std::to_string(i * 7919 % 10007) + "\"/>\n";
        return lines;
    }();
    // What else stands in the way besides the archive.
    enum class Halt { none, stopRequest, windowClose, noTargetFolder };
    const struct Case {
        const char* what;
        std::string archive;
        Halt halt;
        std::string reason; // in the marked line and the one below it
    } cases[] = {
        {"no zip archive", "this is no zip archive", Halt::none, "failed? Not a zip archive"},
        {"damaged entry", damageFirstEntry(zipOf({{"a.xml", text}})), Halt::none, "entry \"a.xml\""},
        {"declared empty, carrying data", declareFirstEntryEmpty(zipOf({{"a.xml", text}})), Halt::none,
         "failed? entry \"a.xml\" has CRC 00000000"},
        {"declared small, inflating large",
         declareFirstEntryUnpackedSize(zipOf({{"bomb.xml", std::string(1 << 20, '\0')}}), 1000), Halt::none,
         "failed? entry \"bomb.xml\" inflates beyond its declared 1000 bytes"},
        {"entries declare more together", zipOf({{"a.xml", part}, {"b.xml", part}}), Halt::none,
         "failed? entry \"b.xml\" declares 60000 bytes, more than the 100000 bytes allowed in all"},
        {"stop requested", zipOf({{"a.xml", part}}), Halt::stopRequest,
         "failed? stopped, the program is asked to stop"},
        {"window closed", zipOf({{"a.xml", part}}), Halt::windowClose, "failed? stopped, the program is asked to stop"},
        {"target that cannot be written", zipOf({{"a.xml", part}}), Halt::noTargetFolder, "failed? could not open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::writeFile(zip, c.archive);
        const fs::path target = c.halt == Halt::noTargetFolder ? folder / "missing" / "out.xml" : folder / "out.xml";
        if (c.halt != Halt::noTargetFolder) qtest::writeFile(target, "leftover");
        qtest::LogCapture log("unzip-refusal-log");
        qtr::stopRequested = c.halt == Halt::stopRequest;
        qtr::windowClosed = c.halt == Halt::windowClose;
        const bool unpacked = gf_unzipToFile(zip, "data.zip", target, capBytes);
        qtest::resetStopRequests();
        EXPECT_FALSE(unpacked);
        EXPECT_FALSE(fs::exists(target));
        const std::vector<std::string> lines = log.lines();
        const auto marked = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("===> unzipping data.zip failed?");
        });
        ASSERT_NE(marked, lines.end());
        const std::string said = *marked + (marked + 1 != lines.end() ? " " + (marked + 1)->substr(10) : "");
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
}

// A folder with files in it where the target belongs cannot be removed: the unpacking is refused
// and says so, as any other refusal, instead of throwing out of the download that asked for it,
// and the folder and its files stay as they were.
TEST(UnzipFile, AFolderInTheTargetsPlaceIsRefusedAndKept)
{
    const fs::path folder = qtest::freshFolder("unzip-folder-in-the-way");
    const fs::path zip = folder / "data.zip";
    const fs::path target = folder / "out.xml";
    qtest::writeFile(target / "kept.txt", "kept");
    for (const std::string& archive : {zipOf({{"a.xml", "<a/>"}}), std::string("this is no zip archive")}) {
        SCOPED_TRACE(archive.size());
        qtest::writeFile(zip, archive);
        qtest::LogCapture log("unzip-folder-log");
        bool unpacked = true;
        EXPECT_NO_THROW(unpacked = gf_unzipToFile(zip, "data.zip", target, 1000));
        EXPECT_FALSE(unpacked);
        EXPECT_EQ(qtest::readFile(target / "kept.txt"), "kept");
        const std::vector<std::string> lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("===> unzipping data.zip failed? cannot remove") &&
                   line.find("out.xml") != std::string::npos;
        }));
    }
}
