/*
 * Parses the version-finder body into a VersionBody. ParseVersionBody splits the text at the first
 * "http" and hands the part before it to ReadVersion, which accepts whole hundredths or a decimal
 * version. The rest is checked as an absolute http or https URL. Any failed step returns a record
 * holding only kWebUnreadableBody.
 */
#include "web/VersionBody.h"

#include "web/WebStatus.h"

#include <QUrl>

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <system_error>

namespace vexa::web {

namespace {

// Every byte up to and including a space counts as blank, so CR, LF and tab are trimmed; bytes at
// 0x80 and above are not, because of the unsigned cast.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s)
{
    s = TrimRight(s);
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, with at most one "." among or before them.
bool IsPlainDecimal(std::string_view s)
{
    bool digit = false;
    bool point = false;
    for (char c : s) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Empty text and a lone "." contain no digit and fail.
    return digit;
}

// The version in hundredths, or nothing when the text is not a version above 0.
std::optional<int> ReadVersion(std::string_view text)
{
    if (!IsPlainDecimal(text))
        return std::nullopt;
    int whole = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    // A whole number of 10 or more is already in hundredths, so "214" gives 214. "3" is below 10
    // and goes on to be read as a major version.
    if (ec == std::errc() && end == text.data() + text.size() && whole >= 10)
        return whole;
    // A major version ("3", "2.14"), or a fraction of hundredths. from_chars reads "." whatever
    // the locale.
    double number = 0;
    const auto [dEnd, dEc] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (dEc != std::errc() || dEnd != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    // Below 100 the number is treated as a version and scaled: "2.14" gives 214 and "3" gives 300.
    // "150.5" is not scaled and rounds to 151.
    if (number < 100)
        number *= 100;
    // This stops values that would not fit in an int after rounding.
    if (number >= static_cast<double>(INT_MAX))
        return std::nullopt;
    const long rounded = std::lround(number);
    // "0" and "0.004" (0.4 hundredths) both round to 0 and are refused.
    if (rounded <= 0)
        return std::nullopt;
    return static_cast<int>(rounded);
}

bool IsOpenableUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.isRelative() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace

VersionBody ParseVersionBody(std::string_view body)
{
    VersionBody unreadable;
    unreadable.status = kWebUnreadableBody;

    const std::size_t at = body.find("http");
    if (at == std::string_view::npos)
        return unreadable;
    // The character in front of "http" separates the two.
    const std::string_view versionText = Trim(body.substr(0, at > 0 ? at - 1 : 0));
    // The 999 limit counts bytes of the UTF-8 text, not characters.
    const std::string_view urlText = TrimRight(body.substr(at, kMaxUrlLength));

    const std::optional<int> latest = ReadVersion(versionText);
    if (!latest)
        return unreadable;
    const QString url = QString::fromUtf8(urlText.data(), static_cast<qsizetype>(urlText.size()));
    if (!IsOpenableUrl(url))
        return unreadable;

    VersionBody read;
    read.status = 1;
    read.latest = *latest;
    read.url = url;
    // ".exe" anywhere in the URL, the query included, marks it as a download.
    read.download = url.contains(".exe");
    return read;
}

}  // namespace vexa::web
