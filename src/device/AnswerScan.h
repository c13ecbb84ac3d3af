#pragma once
// Reading values out of a logger's answers. Answers are outside input: every function here stays
// within the text it is given, and a number that does not fit is no number.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::device {

// Skips blanks, tabs, carriage returns and line feeds.
std::string_view skipSpace(std::string_view text);
// The text after the first carriage return, or all of it when there is none.
std::string_view afterFirstCr(std::string_view text);
// The text up to the first carriage return (or the end).
std::string_view untilCr(std::string_view text);

// A decimal integer with an optional sign, after white space. False when there is none or it does
// not fit. `used` (optional) gets the characters taken, white space included.
bool scanInt(std::string_view text, int32_t& value, std::size_t* used = nullptr);
// A decimal number without sign that fits 32 bits.
bool scanUnsigned(std::string_view text, uint32_t& value, std::size_t* used = nullptr);
// A hexadecimal number (upper or lower case digits) that fits 32 bits, after white space.
bool scanHex(std::string_view text, uint32_t& value);
// A finite decimal number with an optional sign, after white space.
bool scanDouble(std::string_view text, double& value);
// Up to `max` integers separated by white space, as "%d %d ..." would: the count found.
int scanInts(std::string_view text, int32_t* values, int max);
int scanUnsigneds(std::string_view text, uint32_t* values, int max);

// One word (non-white characters) after white space, at most `max` characters of it.
std::string_view scanWord(std::string_view text, std::size_t max);

// A text setting's value: white space skipped (or, with `afterCr`, from after the first carriage
// return), then the characters up to the next carriage return, at most `width` of them.
enum class TextValue { Found, Empty, Prompt };
TextValue scanTextValue(std::string_view answer, std::size_t width, bool afterCr, std::string& value);

// The first line of a "get -ver" answer: model word, blank, major version, ".", one digit, and an
// optional second digit ("ZR30 2.14" gives 214, "ZR30 1.2" gives 120).
struct VersionLine {
    std::string word;  // upper-cased
    int32_t number = 0;
};
// The count of fields found (word, major, first digit, second digit); three or more is a version.
int scanVersionLine(std::string_view line, VersionLine& version);
// "%d.%1d%1d": a version number on its own (the labelled form of old firmware).
bool scanVersionNumber(std::string_view text, int32_t& number);

// What "show\r" tells about an old first-generation logger, with the failures counted in bits:
// 1 name, 2 version, 4 radio, 8 wake interval, 16 reset count.
struct ShowAnswer {
    std::string name;         // up to 8 characters
    std::string versionText;  // up to 20 characters
    int32_t versionNumber = 0;
    int32_t radio = 0;
    int32_t wakeInterval = 0;
    int32_t resets = 0;
    unsigned failures = 0;
};
ShowAnswer scanShowAnswer(std::string_view answer);
// Only the name of a "show\r" answer; false when there is none.
bool scanShowName(std::string_view answer, std::string& name);

// A date and time as the logger prints it, "2026-3-5 9:07:03", after an optional "Date\Time:".
struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool scanCivilTime(std::string_view text, CivilTime& time);
// False for a date that does not exist, a time outside the day, or a year before 2000.
bool validCivilTime(const CivilTime& time);
// Seconds from 1970-01-01 of the calendar fields read as UTC.
int64_t secondsOfCivil(const CivilTime& time);
CivilTime civilOfSeconds(int64_t seconds);

}  // namespace vexa::device
