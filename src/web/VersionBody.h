#pragma once
// The version-finder file as the server sends it: the latest version, a separator, then a URL.
// "2.14\r\nhttp://.../HY8LZR-214.exe", "214 http://.../info.html", "3\nhttps://...".

#include <QString>

#include <string_view>

namespace vexa::web {

inline constexpr int kMaxUrlLength = 999;

struct VersionBody {
    int status = 0;      // 1, or kWebUnreadableBody
    int latest = 0;      // hundredths (214 is 2.14); above 0 when read
    QString url;         // an absolute http or https URL, at most 999 characters
    bool download = false;  // the URL holds ".exe": a direct download, else an information page
};

// Reads a body. The version is everything before the character in front of the first "http",
// white space trimmed: a whole number of hundredths of 10 or more ("214"), or a decimal number
// with "." as its separator whatever the locale ("2.14", "3"), which is taken as a major version
// below 100 and rounded to the nearest hundredth. The URL runs from that "http" to the end, cut to
// 999 characters, trailing white space removed. Anything else - no "http", a version that is
// not a number or not above 0, a URL that is not an absolute http(s) URL - is kWebUnreadableBody,
// with nothing else filled in. No side effects.
VersionBody ParseVersionBody(std::string_view body);

}  // namespace vexa::web
