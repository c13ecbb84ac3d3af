// Record lists: the equations and user records an instrument keeps, exchanged one record at a time
// and written back in the order of their display names.

#include "device/AnswerScan.h"
#include "instrument/InstrumentLog.h"
#include "instrument/LineStops.h"
#include "instrument/SettingsText.h"
#include "instrument/Vexa_protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

using namespace vexa::instrument;
using vexa::status::kMissingArgument;
using vexa::status::kOk;

// The count answer is short: it only has to hold one number and the prompt.
constexpr int kCountTimeoutMs = 2000;
constexpr int kCountAnswerSize = 32;
constexpr int kRecordTimeoutMs = 2000;
constexpr int kSetRecordAnswerSize = 64;
// A device that does not answer the count command, or answers with no number, is still asked for
// 100 equations or 25 user records. The fetch loop in GetRecords_Serial stops at the first record
// it fails to read.
constexpr int kDefaultEquations = 100;  // assumed when the device does not tell its count
constexpr int kDefaultUserRecords = 25;
constexpr std::size_t kEquationNameChars = 20;
constexpr std::size_t kUserNameChars = 9;
// Zero-based, so UserName skips three tabs to reach it.
constexpr std::size_t kUserNameField = 3;  // the fourth tab-separated field
constexpr std::size_t kSortChars = 32;
constexpr std::size_t kSetRecordChars = 128;

// Gives the 6-bit value of one standard Base64 character. Padding '=' and every other character
// give -1.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 in whole groups of four; a group with a character outside the alphabet (or the
// padding) ends the text.
std::string DecodeBase64(std::string_view text)
{
    std::string out;
    // Only whole groups of four are read. A trailing group of one to three characters is ignored.
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        int v[4];
        int valid = 0;
        for (int k = 0; k < 4; ++k) {
            v[k] = Base64Value(text[i + static_cast<std::size_t>(k)]);
            // valid counts only the leading run of good characters. For "T=Wa" it stays at 1, so
            // the group ends the text.
            if (v[k] >= 0 && valid == k)
                ++valid;
        }
        if (valid < 2)
            break;
        // Worked example for "TWE=": T=19, W=22, E=4 and '=' gives -1, so valid is 3. The bits
        // give 0x4D and 0x61, which is the two bytes "Ma".
        const uint32_t bits = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                              (static_cast<uint32_t>(valid > 2 ? v[2] : 0) << 6) |
                              static_cast<uint32_t>(valid > 3 ? v[3] : 0);
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        if (valid > 2)
            out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (valid > 3)
            out.push_back(static_cast<char>(bits & 0xFF));
        // A short group is the padded end, so nothing after it is read.
        if (valid < 4)
            break;
    }
    return out;
}

// The display name is the raw text up to its first space, at most 20 characters. '_' becomes a
// space and '`' becomes a comma. For example, "Dew_point`x 1 2" becomes "Dew point,x".
std::string EquationName(std::string_view raw)
{
    std::string name(raw.substr(0, std::min(raw.find(' '), raw.size())).substr(0, kEquationNameChars));
    for (char& c : name) {
        if (c == '_')
            c = ' ';
        else if (c == '`')
            c = ',';
    }
    return name;
}

// The raw text is Base64. The name is the fourth tab-separated field of the decoded text, cut to 9
// characters. If the text has fewer than three tabs, the name is empty.
std::string UserName(std::string_view raw)
{
    const std::string decoded = DecodeBase64(raw);
    std::size_t start = 0;
    for (std::size_t field = 0; field < kUserNameField; ++field) {
        const std::size_t tab = decoded.find('\t', start);
        if (tab == std::string::npos)
            return {};
        start = tab + 1;
    }
    std::string_view name(decoded);
    name = name.substr(start);
    name = name.substr(0, std::min(name.find('\t'), name.size()));
    return std::string(name.substr(0, kUserNameChars));
}

// True when `a` sorts before `b`: upper-cased characters compared position by position.
bool NameBefore(std::string_view a, std::string_view b)
{
    // Only the first 32 characters count. Names that agree that far are equal, so the function
    // returns false.
    for (std::size_t i = 0; i < kSortChars; ++i) {
        // If one name is a prefix of the other, the shorter one sorts first: "ab" comes before
        // "abc". Two names of equal length that match to their end give false.
        if (i >= a.size() || i >= b.size())
            return a.size() < b.size();
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return false;
}

}  // namespace

// Fills each record's display name from its raw text. An empty list returns kNothingDone and
// leaves it untouched.
int Vexa_protocol::ExtractNames(RecordList* list, RecordKind kind)
{
    if (list == nullptr)
        return kMissingArgument;
    if (RecordWord(kind) == nullptr)
        return vexa::dp::kUnknownRecordKind;
    if (list->empty())
        return vexa::dp::kNothingDone;
    for (Record& r : *list)
        Store(r.name, kind == kEquations ? EquationName(TextOf(r.raw)) : UserName(TextOf(r.raw)));
    return kOk;
}

// Names must be extracted first, because the order compares display names and not raw text.
int Vexa_protocol::AlphabetizeRecords(RecordList* list, RecordKind kind)
{
    const int rc = ExtractNames(list, kind);
    if (rc <= 0)
        return rc;
    // Stable: records of equal names keep their order, so a list written back reads back the same.
    std::stable_sort(list->begin(), list->end(),
                     [](const Record& a, const Record& b) { return NameBefore(TextOf(a.name), TextOf(b.name)); });
    return kOk;
}

// Replaces the list with the device's records. It asks for the count first, then fetches each
// record by index.
int Vexa_protocol::GetRecords_Serial(RecordList* list, RecordKind kind)
{
    if (list == nullptr)
        return kMissingArgument;
    const char* word = RecordWord(kind);
    if (word == nullptr) {
        VP_PROGRESS("GetRecords_Serial found an unexpected record type \"%d\"", static_cast<int>(kind));
        return vexa::dp::kUnknownRecordKind;
    }
    if (!list->empty()) {
        VP_VERBOSE("GetRecords_Serial found a non-null \"%s\" set", word);
        list->clear();
    }
    const std::string countCommand = std::string("get -") + word + "\r";
    char answer[kCountAnswerSize];
    int size = kCountAnswerSize;
    int elapsed = 0;
    int count = kind == kEquations ? kDefaultEquations : kDefaultUserRecords;
    const int rc = device_.DeviceCommand(countCommand.c_str(), '>', kCountTimeoutMs, answer, &size, &elapsed);
    int32_t told = 0;
    // The device's count is clamped to 0..100. A reported 250 becomes 100, and -3 becomes 0, which
    // returns kNothingDone.
    if (rc >= 0 && vexa::device::ScanInt(std::string_view(answer, static_cast<std::size_t>(size)), told))
        count = std::clamp<int32_t>(told, 0, static_cast<int32_t>(kMaxRecords));
    if (count == 0) {
        VP_PROGRESS("GetRecords_Serial found no \"%s\" records in instrument", word);
        return vexa::dp::kNothingDone;
    }
    VP_PROGRESS("GetRecords_Serial instrument reports %d \"%s\" records", count, word);
    try {
        // Reserving once means the push_back calls in the loop cannot fail part way.
        list->reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        VP_FAIL("GetRecords_Serial couldn't allocate memory for %d records", count);
        return vexa::status::kOutOfMemory;
    }
    // The first record that cannot be read ends the loop, and the records before it are kept. kOk
    // is returned even when fewer than count came back. The closing log line shows how many were
    // received.
    for (int i = 0; i < count; ++i) {
        char command[32];
        std::snprintf(command, sizeof command, "get -%s %d", word, i);
        Record r;
        // GetValueString is given one less than the slot's size, so the record leaves room for its
        // terminator and is at most 100 characters.
        if (GetValueString(command, kRecordTimeoutMs, r.raw.data(), static_cast<int>(r.raw.size() - 1)) < 0)
            break;
        list->push_back(r);
    }
    VP_PROGRESS("GetRecords_Serial retrieved %d of %d \"%s\" records", static_cast<int>(list->size()), count, word);
    return kOk;
}

// Writes the records back under the indexes 0, 1, 2 and so on, in list order.
int Vexa_protocol::SetRecords_Serial(RecordList* list, RecordKind kind)
{
    if (list == nullptr)
        return kMissingArgument;
    const char* word = RecordWord(kind);
    if (word == nullptr)
        return vexa::dp::kUnknownRecordKind;
    if (list->empty()) {
        VP_PROGRESS("SetRecords_Serial found an empty \"%s\" set", word);
        return vexa::dp::kNothingDone;
    }
    // Display names are filled in before anything is sent.
    AlphabetizeRecords(list, kind);
    int written = 0;
    int sent = 0;
    int index = 0;
    for (const Record& r : *list) {
        const std::string_view raw = TextOf(r.raw);
        // An empty raw text ends the list. The records after it are not sent.
        if (raw.empty())
            break;
        // A record that ValueIsSafe rejects is skipped without taking an index, so the next record
        // is written under that number.
        if (!ValueIsSafe(raw))
            continue;
        std::string command = std::string("set -") + word + " " + std::to_string(index) + " " + std::string(raw);
        // The command is cut to 128 characters before the carriage return is added. A long record
        // is therefore sent shortened.
        command = command.substr(0, kSetRecordChars) + "\r";
        char answer[kSetRecordAnswerSize];
        int size = kSetRecordAnswerSize;
        int elapsed = 0;
        const int rc = device_.DeviceCommand(command.c_str(), '>', kRecordTimeoutMs, answer, &size, &elapsed);
        ++sent;
        // A write counts only if the answer contains "OK". A refused record still uses up its
        // index.
        if (rc >= 0 && std::strstr(answer, "OK") != nullptr) {
            ++written;
            VP_VERBOSE("SetRecords_Serial set \"%s\" %d to \"%s\" (%d ms)", word, index, std::string(raw).c_str(), elapsed);
        }
        // A refused record leaves the others to go on; a line that is gone takes every one after it.
        if (StopsWriting(rc)) {
            VP_FAIL("SetRecords_Serial stopped at \"%s\" %d of %d with error %d (%d ms)", word, index,
                    static_cast<int>(list->size()), rc, elapsed);
            return rc;
        }
        ++index;
    }
    VP_PROGRESS("SetRecords_Serial retrieved %d of %d \"%s\" records", written, static_cast<int>(list->size()), word);
    // A record the device refused is not on it: the restore must not count as whole, or the settings
    // file (its only copy) would be removed.
    if (written < sent) {
        VP_FAIL("SetRecords_Serial: the device refused %d of %d \"%s\" records", sent - written, sent, word);
        return vexa::dp::kSomeSettingsMissing;
    }
    return kOk;
}

// Rebuilds the list from saved settings text. It looks up keys made by RecordKey for indexes 0, 1
// and so on.
int Vexa_protocol::GetRecords_File(RecordList* list, RecordKind kind, std::string_view fileText)
{
    if (list == nullptr)
        return kMissingArgument;
    const char* word = RecordWord(kind);
    if (word == nullptr)
        return vexa::dp::kUnknownRecordKind;
    list->clear();
    const SettingsText file(fileText);
    int count = 0;
    // Counting stops at the first missing index, or at 100. If keys 0, 1 and 3 exist, the count is
    // 2.
    while (count < static_cast<int>(kMaxRecords) && file.Has(RecordKey(word, count)))
        ++count;
    if (count == 0) {
        VP_PROGRESS("GetRecords_File found no \"%s\" records in instrument", word);
        return vexa::dp::kNothingDone;
    }
    try {
        list->reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        VP_FAIL("GetRecords_File couldn't allocate memory for %d records", count);
        return vexa::status::kOutOfMemory;
    }
    for (int i = 0; i < count; ++i) {
        const std::string value = file.Value(RecordKey(word, i)).value_or(std::string());
        // An empty value ends the list, the same way an empty record ends SetRecords_Serial.
        if (value.empty())
            break;
        Record r;
        // Store cuts the value to the 100 characters a record holds.
        Store(r.raw, value);
        VP_VERBOSE("GetRecords_File found \"%s\" %d as \"%s\"", word, i, TextOf(r.raw).data());
        list->push_back(r);
    }
    VP_PROGRESS("GetRecords_File retrieved %d of %d \"%s\" records", static_cast<int>(list->size()), count, word);
    return kOk;
}
