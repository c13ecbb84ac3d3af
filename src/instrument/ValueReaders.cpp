// The two value readers through which every instrument setting is read.

#include "device/AnswerScan.h"
#include "instrument/InstrumentLog.h"
#include "serial/Timing.h"
#include "instrument/Vexa_protocol.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using vexa::status::kNotRecognised;
using vexa::status::kOk;

constexpr int kValueAnswerSize = 512;
constexpr int kCommandCapacity = 512;  // the command and its carriage return
constexpr int kValuePasses = 3;

}  // namespace

int Vexa_protocol::GetValueString(const char* command, int timeoutMs, char* destination, int maxChars)
{
    // destination must hold maxChars + 1 characters. It is emptied first, so a failure leaves an
    // empty string.
    if (command == nullptr || destination == nullptr || maxChars < 0)
        return vexa::status::kMissingArgument;
    destination[0] = '\0';
    char text[kCommandCapacity + 1];
    std::snprintf(text, sizeof text, "%s\r", command);
    const uint32_t start = DSTickMs();
    int result = kNotRecognised;
    bool found = false;
    // Up to three exchanges are made. A pass that gets a value stops the loop; otherwise the
    // status of the last failing pass is returned.
    for (int pass = 0; pass < kValuePasses && !found; ++pass) {
        char answer[kValueAnswerSize];
        int size = kValueAnswerSize;
        int elapsed = 0;
        const int rc = device_.DeviceCommand(text, '>', timeoutMs, answer, &size, &elapsed);
        // A negative device status is kept and the command is sent again.
        if (rc < 0) {
            result = rc;
            continue;
        }
        std::string_view a(answer, static_cast<std::size_t>(size));
        // Any answer that contains "Error" counts as not recognised and is asked again.
        if (a.find("Error") != std::string_view::npos) {
            result = kNotRecognised;
            continue;
        }
        // One leading CR and then one LF are dropped before the line is taken.
        if (!a.empty() && a.front() == '\r')
            a.remove_prefix(1);
        if (!a.empty() && a.front() == '\n')
            a.remove_prefix(1);
        // The line is cut to maxChars. With maxChars 0 the line is always empty, so every pass
        // ends not recognised.
        a = vexa::device::UntilCr(a).substr(0, static_cast<std::size_t>(maxChars));
        std::memcpy(destination, a.data(), a.size());
        destination[a.size()] = '\0';
        // A line that starts with the prompt character holds no value, so destination is emptied
        // and the command is retried.
        if (!a.empty() && a.front() == '>') {
            result = kNotRecognised;
            VP_PROGRESS("GetValueString found a leading prompt character executing command \"%s\" (%d ms)", command,
                        static_cast<int>(DSTickMs() - start));
            destination[0] = '\0';
            continue;
        }
        if (a.empty()) {
            result = kNotRecognised;
            continue;
        }
        found = true;
        result = kOk;
    }
    const int ms = static_cast<int>(DSTickMs() - start);
    if (found)
        VP_PROGRESS("GetValueString found %s \"%s\" (%d ms)", command, destination, ms);
    else
        VP_PROGRESS("GetValueString received error %d executing command \"%s\" (%d ms)", result, command, ms);
    return result;
}

int Vexa_protocol::GetValueLong(const char* command, int timeoutMs, long* value)
{
    if (command == nullptr || value == nullptr)
        return vexa::status::kMissingArgument;
    char text[kCommandCapacity + 1];
    std::snprintf(text, sizeof text, "%s\r", command);
    const uint32_t start = DSTickMs();
    int result = kNotRecognised;
    bool found = false;
    for (int pass = 0; pass < kValuePasses && !found; ++pass) {
        char answer[kValueAnswerSize];
        int size = kValueAnswerSize;
        int elapsed = 0;
        const int rc = device_.DeviceCommand(text, '>', timeoutMs, answer, &size, &elapsed);
        if (rc < 0) {
            result = rc;
            continue;
        }
        // The value is read after the first carriage return of the answer and an optional line
        // feed.
        std::string_view a = vexa::device::AfterFirstCr(std::string_view(answer, static_cast<std::size_t>(size)));
        if (!a.empty() && a.front() == '\n')
            a.remove_prefix(1);
        int32_t v = 0;
        // *value is written only when ScanInt succeeds, so on failure it keeps what it held. It
        // only ever receives an int32_t.
        if (!vexa::device::ScanInt(a, v)) {
            result = kNotRecognised;
            continue;
        }
        *value = v;
        found = true;
        result = kOk;
    }
    const int ms = static_cast<int>(DSTickMs() - start);
    if (found)
        VP_PROGRESS("GetValueLong found %s \"%ld\" (%d ms)", command, *value, ms);
    else
        VP_PROGRESS("GetValueLong received error %d executing command \"%s\" (%d ms)", result, command, ms);
    return result;
}
