/*
 * Simulates an instrument's application firmware on top of the LoaderDevice base. Each received
 * line is matched against a fixed command set, and the reply is sent after the loader's answer
 * delay. The state is a settings table, user and equation record lists, a login flag, an
 * erased-data flag and a seconds value. onApplicationStart blanks that state and sets the version
 * and the self-test result. onApplicationLine handles the commands that work at any time, then
 * refuses the rest unless open() holds. It then tries records, then settings, and answers ERROR
 * otherwise.
 */
#include "sim/instrument/InstrumentDevice.h"

#include "devicetypes/DeviceTypes.h"

#include <cstdlib>

namespace vexa::sim {

namespace {

constexpr const char* kAccessLogin = "login *5970";

// rfind starting at position 0 can only match at the start, so this is true exactly when text
// begins with prefix.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A record index of at most three digits; -1 for anything else.
int recordIndex(const std::string& text)
{
    if (text.empty() || text.size() > 3)
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    return std::atoi(text.c_str());
}

}  // namespace

InstrumentDevice::InstrumentDevice(Options options) : LoaderDevice(options.loader), options_(std::move(options)) {}

std::string InstrumentDevice::name() const
{
    // The model word comes from the device-type table entry for typeCode.
    return std::string("instrument ") + vexa::DeviceTypeAt(options_.typeCode).modelWord;
}

void InstrumentDevice::onApplicationStart()
{
    // Keys are kept; "-sn" is emptied and every other value becomes "0".
    for (auto& [option, value] : options_.settings)
        value = option == "-sn" ? std::string() : std::string("0");
    options_.users.clear();
    options_.equations.clear();
    loggedIn_ = false;
    // An empty versionAfterUpdate keeps the current version.
    if (!options_.versionAfterUpdate.empty())
        options_.version = options_.versionAfterUpdate;
    // The self-test answer follows whether the base reports the flash as corrupt after the update.
    options_.selfTest = flashCorrupt() ? SelfTest::Corrupt : SelfTest::Good;
}

void InstrumentDevice::answer(const std::string& text)
{
    send(text, options().loader.answerDelayMs);
}

bool InstrumentDevice::onApplicationLine(const std::string& line)
{
    // An empty line is accepted with no reply and is not recorded in lines_.
    if (line.empty())
        return true;  // a bare line end: nothing to answer
    // Every non-empty line is recorded, whether or not it is later rejected.
    lines_.push_back(line);
    if (line == "get -ver") {
        answerValue(std::string(vexa::DeviceTypeAt(options_.typeCode).modelWord) + " " + options_.version);
        return true;
    }
    if (line == kAccessLogin) {
        // Without an access code the login fails; Silent gives no reply and leaves loggedIn_
        // unchanged.
        if (!options_.accessCode) {
            answer("\rERROR\r>");
            return true;
        }
        if (options_.loginAnswer == LoginAnswer::Silent)
            return true;  // firmware that does not know the code
        loggedIn_ = true;
        answer(options_.loginAnswer == LoginAnswer::Ok ? "\rOK\r>" : "\r5970\r>");
        return true;
    }
    if (line == "logout") {
        loggedIn_ = false;
        answer("\rOK\r>");
        return true;
    }
    if (line == "post" || line == "post -init") {
        switch (options_.selfTest) {
        case SelfTest::Good:
            answer("\rCode Good!\r>");
            break;
        case SelfTest::Corrupt:
            answer("\rCode Corrupt!\r>");
            break;
        case SelfTest::Garbled:
            answer("\rself test running\r>");
            break;
        }
        return true;
    }
    if (line == "get -batt") {
        answerValue(std::to_string(options_.battery));
        return true;
    }
    if (line == "yes") {
        // "yes" sets the erased flag only when the data flash is not marked broken.
        if (options_.brokenDataFlash) {
            answer("\rDataFlash FAIL\r>");
        } else {
            dataErased_ = true;
            answer("\rOK\r>");
        }
        return true;
    }
    if (startsWith(line, "set -sec ")) {
        // "set -sec " is nine characters, so atoll reads what follows: "set -sec 3600" stores
        // 3600, and non-numeric text stores 0.
        seconds_ = std::atoll(line.c_str() + 9);
        answer("\rOK\r>");
        return true;
    }
    // Every command above answers whether or not open() holds; everything below needs it.
    if (!open()) {
        answer("\rERROR\r>");
        return true;
    }
    // Answered only for the Hygrel 8 type code; other types fall through to the setting table.
    if (line == "set -sensor 0" && options_.typeCode == vexa::kHygrel8Type) {
        answer("\rOK\r>");
        return true;
    }
    if (recordCommand(line) || settingCommand(line))
        return true;
    answer("\rERROR\r>");
    return true;
}

bool InstrumentDevice::recordCommand(const std::string& line)
{
    std::vector<std::string>* list = nullptr;
    std::string word;
    // Clears the whole list; the other list is untouched.
    if (line == "reset -users" || line == "reset -eqn") {
        (line == "reset -users" ? options_.users : options_.equations).clear();
        answer("\rOK\r>");
        return true;
    }
    for (const char* w : {"user", "eqn"}) {
        const std::string get = std::string("get -") + w;
        const std::string set = std::string("set -") + w + " ";
        // Matches "get -user", "get -user N" and "set -user N ..." (and the eqn forms), choosing
        // which list to use.
        if (line == get || startsWith(line, get + " ") || startsWith(line, set)) {
            list = w[0] == 'u' ? &options_.users : &options_.equations;
            word = w;
        }
    }
    if (list == nullptr)
        return false;
    // A bare get returns the record count, or ERROR when recordCountFails is set.
    if (line == "get -" + word) {
        if (options_.recordCountFails)
            answer("\rERROR\r>");
        else
            answerValue(std::to_string(list->size()));
        return true;
    }
    const bool isSet = line[0] == 's';
    // "get -" or "set -" is five characters, plus the word and a space: "set -user 2 abc" leaves
    // rest "2 abc".
    const std::string rest = line.substr(5 + word.size() + 1);
    const std::size_t blank = rest.find(' ');
    const int index = recordIndex(rest.substr(0, blank));
    // A get needs an index below the count; a set needs text after the index and an index at most
    // the count. With two users, "set -user 2 x" appends and "set -user 3 x" is an ERROR.
    if (index < 0 || (!isSet && static_cast<std::size_t>(index) >= list->size()) ||
        (isSet && (blank == std::string::npos || static_cast<std::size_t>(index) > list->size()))) {
        answer("\rERROR\r>");
        return true;
    }
    if (!isSet) {
        answerValue((*list)[static_cast<std::size_t>(index)]);
        return true;
    }
    // The text may be empty: "set -user 0 " stores "".
    const std::string text = rest.substr(blank + 1);
    if (static_cast<std::size_t>(index) == list->size())
        list->push_back(text);
    else
        (*list)[static_cast<std::size_t>(index)] = text;
    answer("\rOK\r>");
    return true;
}

bool InstrumentDevice::settingCommand(const std::string& line)
{
    // A get looks up everything after "get " as the key; an unknown key answers Unsupported.
    const bool isGet = startsWith(line, "get ");
    if (!isGet && !startsWith(line, "set "))
        return false;
    const std::string rest = line.substr(4);
    auto& table = options_.settings;
    if (isGet) {
        auto it = table.find(rest);
        if (it == table.end())
            answer("\rUnsupported\r>");
        else
            answerValue(it->second);
        return true;
    }
    // "set -cal 3 TEXT" names its option with the number; "set -x TEXT" with the first word.
    const std::size_t first = rest.find(' ');
    std::string option = rest.substr(0, first);
    std::string value = first == std::string::npos ? std::string() : rest.substr(first + 1);
    // Numbered keys such as "-cal 3" are held whole, so the first two words are tried as a key
    // when the first word alone is not one.
    if (first != std::string::npos) {
        const std::size_t second = rest.find(' ', first + 1);
        const std::string numbered = rest.substr(0, second);
        if (table.count(numbered) != 0 && table.count(option) == 0) {
            option = numbered;
            value = second == std::string::npos ? std::string() : rest.substr(second + 1);
        } else if (table.count(option) == 0 && recordIndex(rest.substr(first + 1, second - first - 1)) >= 0 &&
                   second != std::string::npos && option == "-cal") {
            // Only "-cal" takes this path, and only with a number of up to three digits followed
            // by text.
            option = numbered;  // a calibration record the device did not hold yet
            value = rest.substr(second + 1);
        }
    }
    auto it = table.find(option);
    // An unknown option is refused unless it is a "-cal N" record, which the assignment below then
    // adds.
    if (it == table.end() && option.rfind("-cal ", 0) != 0) {
        answer("\rUnsupported\r>");
        return true;
    }
    // The ignored option is answered OK but keeps its value.
    if (option == options_.ignoredSet) {
        answer("\rOK\r>");
        return true;
    }
    // operator[] inserts a new "-cal N" key; an existing key is overwritten.
    table[option] = value;
    answer("\rOK\r>");
    return true;
}

}  // namespace vexa::sim
