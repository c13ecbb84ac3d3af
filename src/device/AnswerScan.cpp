/*
 * Reads numbers, words, text settings, dates and version answers out of logger answers held as
 * string_views. The small scanners report how many characters they took, so the multi-field
 * readers chain them: they cut the consumed prefix off and scan the rest. ClassifyVersionAnswer
 * turns one "get -ver" exchange into a verdict and status code, and it passes answers with a "."
 * to ScanVersionLine. The calendar functions convert between UTC fields and seconds since 1970 by
 * whole-day arithmetic on 400-year cycles.
 */
#include "device/AnswerScan.h"

#include "device/DeviceTables.h"
#include "serial/StatusCodes.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace vexa::device {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters taken from `text` to reach `rest`.
std::size_t Taken(std::string_view text, std::string_view rest)
{
    // Valid because `rest` is always a suffix of `text`, so the difference is the length of the
    // consumed prefix.
    return text.size() - rest.size();
}

// "Label: value": the text from `skip` characters after the label, or nothing when the label is
// missing or the answer ends before that.
bool AfterLabel(std::string_view answer, std::string_view label, std::size_t skip, std::string_view& rest)
{
    // `skip` is the label's length plus the one blank after it ("Version:" has 8 characters, skip
    // 9). A label too close to the end gives false rather than an out-of-range substr.
    const std::size_t at = answer.find(label);
    if (at == std::string_view::npos || at + skip > answer.size())
        return false;
    rest = answer.substr(at + skip);
    return true;
}

}  // namespace

std::string_view SkipSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return text.substr(i);
}

std::string_view AfterFirstCr(std::string_view text)
{
    const std::size_t cr = text.find('\r');
    return cr == std::string_view::npos ? text : text.substr(cr + 1);
}

std::string_view UntilCr(std::string_view text)
{
    // find gives npos when there is no carriage return; min caps it at the size, so the whole text
    // is kept.
    return text.substr(0, std::min(text.find('\r'), text.size()));
}

bool ScanInt(std::string_view text, int32_t& value, std::size_t* used)
{
    std::string_view s = SkipSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !IsDigit(s[0]))
        return false;
    int64_t v = 0;
    std::size_t i = 0;
    // Stops at the first non-digit. Leading zeros are accepted, so "07" reads as 7.
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Checked on each digit against INT32_MAX + 1, so a long digit run cannot overflow the
        // 64-bit sum while "-2147483648" still passes; a positive 2147483648 is rejected below.
        if (v > int64_t{INT32_MAX} + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int32_t>(v);
    if (used != nullptr)
        *used = Taken(text, s.substr(i));
    return true;
}

bool ScanUnsigned(std::string_view text, uint32_t& value, std::size_t* used)
{
    const std::string_view s = SkipSpace(text);
    uint32_t v = 0;
    // from_chars takes neither '+' nor '-' for an unsigned type and reports values above
    // UINT32_MAX as out of range; both cases give false.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc())
        return false;
    value = v;
    if (used != nullptr)
        *used = Taken(text, s) + static_cast<std::size_t>(end - s.data());
    return true;
}

bool ScanHex(std::string_view text, uint32_t& value)
{
    const std::string_view s = SkipSpace(text);
    uint32_t v = 0;
    // A "0x" prefix is not understood: "0x1F" reads as 0 and stops at the 'x'.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc())
        return false;
    value = v;
    return true;
}

bool ScanDouble(std::string_view text, double& value)
{
    std::string_view s = SkipSpace(text);
    // from_chars rejects a leading '+', so it is dropped here; from_chars handles '-' itself.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    double v = 0;
    // Fixed format takes no exponent, so "1e5" reads as 1. from_chars can still parse "inf" and
    // "nan", which isfinite turns away.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

int ScanInts(std::string_view text, int32_t* values, int max)
{
    int count = 0;
    while (count < max) {
        std::size_t used = 0;
        // ScanInt skips leading white space itself, so any blanks or line ends separate the
        // numbers. Scanning stops at the first text that is no number, and entries from `count` on
        // are not written.
        if (!ScanInt(text, values[count], &used))
            break;
        text.remove_prefix(used);
        ++count;
    }
    return count;
}

int ScanUnsigneds(std::string_view text, uint32_t* values, int max)
{
    int count = 0;
    while (count < max) {
        std::size_t used = 0;
        if (!ScanUnsigned(text, values[count], &used))
            break;
        text.remove_prefix(used);
        ++count;
    }
    return count;
}

std::string_view ScanWord(std::string_view text, std::size_t max)
{
    const std::string_view s = SkipSpace(text);
    std::size_t n = 0;
    // A zero byte also ends the word, as white space does.
    while (n < s.size() && n < max && !IsSpace(s[n]) && s[n] != '\0')
        ++n;
    return s.substr(0, n);
}

TextValue ScanTextValue(std::string_view answer, std::size_t width, bool afterCr, std::string& value)
{
    std::string_view s = afterCr ? AfterFirstCr(answer) : SkipSpace(answer);
    // A leading prompt means the logger gave no value, and `value` is left untouched. With
    // `afterCr`, white space is not skipped before this check.
    if (!s.empty() && s[0] == '>')
        return TextValue::Prompt;
    s = UntilCr(s);
    value.assign(s.substr(0, std::min(s.size(), width)));
    return value.empty() ? TextValue::Empty : TextValue::Found;
}

int ScanVersionLine(std::string_view line, VersionLine& version)
{
    // Passing the line's own size as the limit means the word has no length limit.
    const std::string_view word = ScanWord(line, line.size());
    if (word.empty())
        return 0;
    version.word.clear();
    for (char c : word)
        version.word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // The rest starts right after the word and must begin with white space, or only the word
    // counts. "ZR30 2.14": ScanInt takes " 2" (used 2), leaving ".14".
    std::string_view rest = line.substr(static_cast<std::size_t>(word.data() - line.data()) + word.size());
    if (rest.empty() || !IsSpace(rest[0]))
        return 1;
    int32_t major = 0;
    std::size_t used = 0;
    if (!ScanInt(rest, major, &used) || major < 0 || major > 9999)
        return 1;
    rest.remove_prefix(used);
    // The first digit after the point is needed for a version (3 fields); without it the count
    // stays 2.
    if (rest.size() < 2 || rest[0] != '.' || !IsDigit(rest[1]))
        return 2;
    const int first = rest[1] - '0';
    const bool hasSecond = rest.size() > 2 && IsDigit(rest[2]);
    // A missing second digit counts as 0, so "1.2" gives 1*100 + 2*10 + 0 = 120, not 102.
    const int second = hasSecond ? rest[2] - '0' : 0;
    version.number = major * 100 + first * 10 + second;
    return hasSecond ? 4 : 3;
}

namespace {

constexpr std::size_t kVersionTextWidth = 20;
constexpr std::size_t kShortestLoaderAnswer = 4;  // "+" and what the loader prints after it

std::string_view SkipCrs(std::string_view text)
{
    while (!text.empty() && text.front() == '\r')
        text.remove_prefix(1);
    return text;
}

VersionAnswer Verdict(VersionVerdict verdict, int status)
{
    VersionAnswer v;
    v.verdict = verdict;
    v.status = status;
    return v;
}

// An answer with a "." in it: the version line after the leading carriage returns.
VersionAnswer ClassifyVersionLine(std::string_view answer)
{
    // Leading carriage returns are dropped, and the line must then end with one, or the answer
    // counts as cut off.
    const std::string_view s = SkipCrs(answer);
    const std::size_t cr = s.find('\r');
    if (cr == std::string_view::npos)
        return Verdict(VersionVerdict::CutOff, status::kNotRecognised);
    // At most 20 characters of the line are read and kept.
    const std::string_view line = s.substr(0, std::min(cr, kVersionTextWidth));
    VersionLine version;
    if (ScanVersionLine(line, version) < 3)
        return Verdict(VersionVerdict::Unreadable, status::kNotRecognised);
    VersionAnswer v = Verdict(VersionVerdict::Version, status::kOk);
    v.versionText.assign(line);
    v.versionNumber = version.number;
    v.loggerType = LoggerTypeOfModelWord(version.word);
    return v;
}

}  // namespace

VersionAnswer ClassifyVersionAnswer(int rc, std::string_view answer)
{
    using namespace vexa::status;
    // Checked first: a '>' as the second character marks an echo, whatever the rest holds.
    if (answer.size() >= 2 && answer[1] == '>')
        return Verdict(VersionVerdict::Relay, kEcho);
    if (answer == "\r" || answer == ">")
        return Verdict(VersionVerdict::Empty, kNotRecognised);
    // An error answer still tells who is on the line.
    const bool answered = rc > 0 || rc == kDeviceError;
    // The order matters: '.' wins over '+', which wins over '$', so an answer holding a version
    // line and a '+' is a version.
    if (answered && answer.find('.') != std::string_view::npos)
        return ClassifyVersionLine(answer);
    if (answered && answer.find('+') != std::string_view::npos) {
        const std::string_view s = SkipCrs(answer);
        // The '+' must come first after the carriage returns, with at least 4 characters: "\r+ab"
        // leaves "+ab", 3 characters, which is Plus.
        if (s.size() >= kShortestLoaderAnswer && s.front() == '+')
            return Verdict(VersionVerdict::LoaderRunning, kLoaderRunning);
        return Verdict(VersionVerdict::Plus, kNotRecognised);
    }
    if (answered && answer.find('$') != std::string_view::npos)
        return Verdict(VersionVerdict::LoaderWaiting, kLoaderWaiting);
    // Reached only when the answer had none of the markers.
    if (rc == kDeviceError)
        return Verdict(VersionVerdict::Refused, kDeviceError);
    if (rc > 0)
        return Verdict(VersionVerdict::Undecipherable, kNotRecognised);
    if (rc == kNoAnswer)
        return Verdict(VersionVerdict::Silent, kNoAnswer);
    // Any other rc that is not positive ends as Failed, with rc itself as the status.
    return Verdict(VersionVerdict::Failed, rc);
}

bool ScanVersionNumber(std::string_view text, int32_t& number)
{
    int32_t major = 0;
    std::size_t used = 0;
    if (!ScanInt(text, major, &used) || major < 0 || major > 9999)
        return false;
    const std::string_view rest = text.substr(used);
    // Unlike ScanVersionLine, both digits after the point are required: "2.14" gives 214, but
    // "1.2" fails.
    if (rest.size() < 3 || rest[0] != '.' || !IsDigit(rest[1]) || !IsDigit(rest[2]))
        return false;
    number = major * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    return true;
}

ShowAnswer ScanShowAnswer(std::string_view answer)
{
    ShowAnswer show;
    std::string_view rest;
    // Each field that fails sets its own bit, so an answer with none of the labels gives
    // 1+2+4+8+16 = 31. A field that fails keeps its default, because ScanInt writes only on
    // success.
    if (!ScanShowName(answer, show.name))
        show.failures |= 1;
    if (AfterLabel(answer, "Version:", 9, rest)) {
        // The word is kept as the version text even when no number can be read from it.
        const std::string_view text = ScanWord(rest, 20);
        show.versionText.assign(text);
        if (!ScanVersionNumber(text, show.versionNumber))
            show.failures |= 2;
    } else {
        show.failures |= 2;
    }
    if (!AfterLabel(answer, "Radio:", 7, rest) || !ScanInt(rest, show.radio))
        show.failures |= 4;
    if (!AfterLabel(answer, "Wake:", 6, rest) || !ScanInt(rest, show.wakeInterval))
        show.failures |= 8;
    if (!AfterLabel(answer, "Resets:", 8, rest) || !ScanInt(rest, show.resets))
        show.failures |= 16;
    return show;
}

bool ScanShowName(std::string_view answer, std::string& name)
{
    std::string_view rest;
    if (!AfterLabel(answer, "ID:", 4, rest))
        return false;
    const std::string_view word = ScanWord(rest, 8);
    if (word.empty())
        return false;
    name.assign(word);
    return true;
}

bool ScanCivilTime(std::string_view text, CivilTime& time)
{
    constexpr std::string_view kLabel = "Date\\Time:";
    std::string_view s = text;
    // The label is optional; without it, scanning starts at the beginning of `text`.
    if (const std::size_t at = s.find(kLabel); at != std::string_view::npos)
        s.remove_prefix(at + kLabel.size());
    int* const fields[6] = {&time.year, &time.month, &time.day, &time.hour, &time.minute, &time.second};
    const char separators[6] = {'-', '-', ' ', ':', ':', '\0'};
    for (int i = 0; i < 6; ++i) {
        int32_t v = 0;
        std::size_t used = 0;
        if (!ScanInt(s, v, &used))
            return false;
        *fields[i] = v;
        s.remove_prefix(used);
        // Nothing is required after the seconds, so trailing text is ignored.
        if (separators[i] == '\0')
            break;
        // For "2026-3-5 9:07:03", the day 5 is followed by " 9", which the next ScanInt reads as
        // the hour.
        if (separators[i] == ' ')
            continue;  // white space before the time is skipped by the number itself
        // A separator must follow its number directly: "2026 -3" fails.
        if (s.empty() || s[0] != separators[i])
            return false;
        s.remove_prefix(1);
    }
    return true;
}

bool ValidCivilTime(const CivilTime& t)
{
    constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 2000 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1)
        return false;
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    // February's table entry is 29, cut to 28 outside leap years: 2100 is not a leap year, 2000
    // is.
    const int days = t.month == 2 && !leap ? 28 : kDays[t.month - 1];
    return t.day <= days && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
           t.second < 60;
}

int64_t SecondsOfCivil(const CivilTime& t)
{
    // Days from 1970-01-01 of a proleptic Gregorian date.
    const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
    // Years start in March here, so the leap day falls at the end of a counted year. 146097 is the
    // number of days in 400 Gregorian years, and the division rounds down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (t.month + 9) % 12;
    // Gives the days before month mp in a March-first year; January (mp 10) gives 306. Tracing
    // 1970-01-01: y 1969, era 4, yoe 369, doe 135080, and 584388 + 135080 - 719468 = 0.
    const int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime CivilOfSeconds(int64_t seconds)
{
    int64_t days = seconds / 86400;
    int64_t rem = seconds % 86400;
    // Division truncates toward zero, so a negative remainder is moved into 0..86399 by borrowing
    // a day: -1 becomes day -1 at 86399 seconds, 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the era's leap days so that yoe lands in 0..399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Converts March-first months back to calendar months. January and February belong to the next
    // calendar year, hence the +1 to the year below.
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    CivilTime t;
    t.year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem % 3600 / 60);
    t.second = static_cast<int>(rem % 60);
    return t;
}

}  // namespace vexa::device
