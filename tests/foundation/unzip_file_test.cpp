// The unpacking of a zip of text data into one file, as the downloads and the data the program
// ships with use it: the file entries one after the other, and on every failure no target at all,
// so that no caller reads a stale or half file as the data.
#include "foundation/unzip_file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace qtr;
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
