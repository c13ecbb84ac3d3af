#pragma once
// Reading values out of a logger's answers. Answers are outside input: every function here stays
// within the text it is given, and a number that does not fit is no number.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::device {

// Skips blanks, tabs, carriage returns and line feeds.
std::string_view SkipSpace(std::string_view text);
// The text after the first carriage return, or all of it when there is none.
std::string_view AfterFirstCr(std::string_view text);
// The text up to the first carriage return (or the end).
std::string_view UntilCr(std::string_view text);

// A decimal integer with an optional sign, after white space. False when there is none or it does
// not fit. `used` (optional) gets the characters taken, white space included.
bool ScanInt(std::string_view text, int32_t& value, std::size_t* used = nullptr);
// A decimal number without sign that fits 32 bits.
bool ScanUnsigned(std::string_view text, uint32_t& value, std::size_t* used = nullptr);
// A hexadecimal number (upper or lower case digits) that fits 32 bits, after white space.
bool ScanHex(std::string_view text, uint32_t& value);
// A finite decimal number with an optional sign, after white space.
bool ScanDouble(std::string_view text, double& value);
// Up to `max` integers separated by white space, as "%d %d ..." would: the count found.
int ScanInts(std::string_view text, int32_t* values, int max);
int ScanUnsigneds(std::string_view text, uint32_t* values, int max);

// One word (non-white characters) after white space, at most `max` characters of it.
std::string_view ScanWord(std::string_view text, std::size_t max);

// A text setting's value: white space skipped (or, with `afterCr`, from after the first carriage
// return), then the characters up to the next carriage return, at most `width` of them.
enum class TextValue { Found, Empty, Prompt };
TextValue ScanTextValue(std::string_view answer, std::size_t width, bool afterCr, std::string& value);

// The first line of a "get -ver" answer: model word, blank, major version, ".", one digit, and an
// optional second digit ("ZR30 2.14" gives 214, "ZR30 1.2" gives 120).
struct VersionLine {
    std::string word;  // upper-cased
    int32_t number = 0;
};
// The count of fields found (word, major, first digit, second digit); three or more is a version.
int ScanVersionLine(std::string_view line, VersionLine& version);
// What one answer to "get -ver" says, by itself: no port, no pause, no memory of earlier answers.
// `rc` is the exchange's result (the byte count or a code) and `answer` the text it kept.
enum class VersionVerdict {
    Relay,           // one character and a prompt: something repeats what it hears (-32)
    Empty,           // a bare carriage return or prompt: a device still waking (-30)
    Version,         // a version line: model word, blank, major "." digit [digit] (1)
    CutOff,          // a "." but the line has no end: cut short (-30)
    Unreadable,      // a "." line that is no version (-30)
    LoaderRunning,   // "+" and at least three more characters: the firmware loader is connected (-80)
    Plus,            // some other "+" answer (-30)
    LoaderWaiting,   // "$": the firmware loader waits for a connection (-81)
    Refused,         // an error answer with none of the above: "get -ver" is unknown to it (-34)
    Undecipherable,  // any other answer (-30)
    Silent,          // no answer at all (-21)
    Failed,          // another failure of the exchange: its code
};
struct VersionAnswer {
    VersionVerdict verdict = VersionVerdict::Failed;
    int status = 0;             // the code this answer alone stands for
    std::string versionText;    // Version: the line, at most 20 characters
    int32_t versionNumber = 0;  // Version: 2.14 is 214
    int8_t loggerType = 0;      // Version: by the model word; Unknown for a word not in the list
};
VersionAnswer ClassifyVersionAnswer(int rc, std::string_view answer);

// "%d.%1d%1d": a version number on its own (the labelled form of old firmware).
bool ScanVersionNumber(std::string_view text, int32_t& number);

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
ShowAnswer ScanShowAnswer(std::string_view answer);
// Only the name of a "show\r" answer; false when there is none.
bool ScanShowName(std::string_view answer, std::string& name);

// A date and time as the logger prints it, "2026-3-5 9:07:03", after an optional "Date\Time:".
struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool ScanCivilTime(std::string_view text, CivilTime& time);
// False for a date that does not exist, a time outside the day, or a year before 2000.
bool ValidCivilTime(const CivilTime& time);
// Seconds from 1970-01-01 of the calendar fields read as UTC.
int64_t SecondsOfCivil(const CivilTime& time);
CivilTime CivilOfSeconds(int64_t seconds);

}  // namespace vexa::device
