// The version-finder body rules, one row per kind of body.

#include "web/VersionBody.h"
#include "web/WebStatus.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using vexa::web::kWebUnreadableBody;
using vexa::web::ParseVersionBody;

// Pins ParseVersionBody one row per kind of body. Each row gives the expected status, the latest
// version in hundredths, the URL and the download flag. A body is a version, whitespace, then an
// http or https URL. Status 1 means the body was read, while kWebUnreadableBody leaves latest at
// 0, the URL empty and download false. A second test reparses under a locale whose decimal
// separator is a comma.
struct Row {
    std::string body;
    int status;
    int latest;
    std::string url;
    // In these rows download is true exactly when the URL ends in .exe.
    bool download;
};

TEST(VersionBodyTest, ReadsTheVersionAndUrlOrRefusesTheBody)
{
    // The expected URL is the first 999 characters of this string.
    const std::string longUrl = "http://h.example/" + std::string(1100, 'a');
    // Values below 10 are multiplied by 100 and values of 10 or more are taken as hundredths, both
    // rounded to the nearest whole number. For example, 2.999 becomes 300, 9 becomes 900, 10 stays
    // 10, 150.6 becomes 151 and .5 becomes 50, while 0.001 rounds to 0 and is refused.
    const Row rows[] = {
        {"2.14\r\nhttp://h.example/HY8LZR-214.exe", 1, 214, "http://h.example/HY8LZR-214.exe", true},
        {"214 http://h.example/info.html", 1, 214, "http://h.example/info.html", false},
        {"3\nhttps://h.example/v3.html", 1, 300, "https://h.example/v3.html", false},
        {"215 http://h.example/info.html \r\n\t", 1, 215, "http://h.example/info.html", false},  // trailing blanks go
        {"  2.14  \r\nhttp://h.example/a.exe", 1, 214, "http://h.example/a.exe", true},
        {"2.1\nhttp://h.example/a", 1, 210, "http://h.example/a", false},
        {"2.999\nhttp://h.example/a", 1, 300, "http://h.example/a", false},   // to the nearest hundredth
        {"9\nhttp://h.example/a", 1, 900, "http://h.example/a", false},       // 0 to 9 is a major version
        {"10\nhttp://h.example/a", 1, 10, "http://h.example/a", false},       // 10 and above are hundredths
        {"150.6\nhttp://h.example/a", 1, 151, "http://h.example/a", false},
        {".5\nhttp://h.example/a", 1, 50, "http://h.example/a", false},
        {"2.14\nhttp://h.example/" + std::string(1100, 'a'), 1, 214, longUrl.substr(0, 999), false},  // cut to 999
        {"", kWebUnreadableBody, 0, "", false},
        {"2.14\r\nftp://h.example/a.exe", kWebUnreadableBody, 0, "", false},  // no "http"
        {"http://h.example/a.exe", kWebUnreadableBody, 0, "", false},         // no version
        {"abc\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},
        {"2,14\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},       // "," is not the separator
        {"0\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},          // 0 or below is no version
        {"0.001\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},
        {"-2.14\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},
        {"1e2\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},
        {"99999999999999999999\nhttp://h.example/a", kWebUnreadableBody, 0, "", false},
        {"2.14\nhttpd is down", kWebUnreadableBody, 0, "", false},            // not a URL
        {"2.14\nhttp:/relative", kWebUnreadableBody, 0, "", false},
        {"2.14\nhttp://h.example/a b", kWebUnreadableBody, 0, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body.substr(0, 60));
        const vexa::web::VersionBody read = ParseVersionBody(row.body);
        EXPECT_EQ(read.status, row.status);
        EXPECT_EQ(read.latest, row.latest);
        EXPECT_EQ(read.url.toStdString(), row.url);
        EXPECT_EQ(read.download, row.download);
    }
}

TEST(VersionBodyTest, ReadsThePointWhateverTheLocale)
{
    // Where the locale's separator is ",", "2.14" is still 2.14 (and never 213).
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer setlocale returns can be overwritten by the next setlocale call, so the name is
    // copied before the locale changes.
    const std::string restore = previous != nullptr ? previous : "C";
    // Stops at the first locale that is installed. If none is, the checks still run in the current
    // locale.
    for (const char* locale : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, locale) != nullptr)
            break;
    }
    EXPECT_EQ(ParseVersionBody("2.14\r\nhttp://h.example/a.exe").latest, 214);
    EXPECT_EQ(ParseVersionBody("2.29\r\nhttp://h.example/a.exe").latest, 229);
    // Restores the saved locale so later tests in the process parse as before.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

}  // namespace
