#include "serial/CommPortEnum.h"

#include "serial/PlatformPort.h"
#include "serial/PortInventory.h"
#include "serial/StatusCodes.h"
#include "serial/VexaLog.h"
#include "serial/VexaSerial.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kBusyMark = " (busy)";
constexpr std::string_view kPlainPort = " Communications Port";

// Drivers append the port to their friendly name ("USB Serial Port (COM3)"); the list shows it already.
constexpr std::string_view kPortSuffix = "(COM";

// The maker's USB cable adapter: its driver calls it "Halvern USB ...", its product id is 8414 and
// its USB serial number starts "HALVERN_UXA", optionally followed by the "[label]" of the cable.
constexpr std::string_view kAdapterDriverText = "Halvern USB";
constexpr std::string_view kAdapterProductId = "PID_8414\\";
constexpr std::string_view kAdapterSerialText = "HALVERN_UXA";
constexpr std::string_view kAdapterName = "Halvern UXA";

// The radio modems sold with the loggers keep the modem maker's driver name.
constexpr std::string_view kRadioModemTexts[] = {"MaxStream PKG-U", "Digi PKG-U"};
constexpr std::string_view kRadioModemName = "Halvern USB Rq2";

// A probed port that fails to open with one of these exists, but something holds it or it is stuck.
constexpr int kExistsButBusy[] = {
    vexa::PlatformError::AccessDenied,
    vexa::PlatformError::GeneralFailure,
    vexa::PlatformError::SharingViolation,
    vexa::PlatformError::SemaphoreTimeout,
};

// A port on its way into the list; the description is cut to the entry's capacity at the end.
struct FoundPort {
    std::string name;
    int number = 0;
    std::string description;
    bool busy = false;
};

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The trailing decimal number of a port name ("COM3", "/dev/ttyUSB0", "/dev/pts/5"). Nothing when the
// name has none, would not fit an entry (a cut name opens nothing), or the number overflows.
std::optional<int> PortNumber(std::string_view name)
{
    if (name.empty() || name.size() > CommPortEntry::kNameCapacity)
        return std::nullopt;
    const std::size_t digits = name.find_last_not_of("0123456789") + 1;  // npos + 1 == 0: all digits
    if (digits == name.size())
        return std::nullopt;
    int number = 0;
    const auto [end, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), number);
    if (ec != std::errc{} || end != name.data() + name.size())
        return std::nullopt;
    return number;
}

// The friendly name without the port the driver appended, and without the blanks before it.
std::string WithoutPortSuffix(std::string friendlyName)
{
    const std::size_t suffix = friendlyName.find(kPortSuffix);
    if (suffix != std::string::npos)
        friendlyName.erase(suffix);
    const std::size_t last = friendlyName.find_last_not_of(" \t");
    friendlyName.erase(last == std::string::npos ? 0 : last + 1);
    return friendlyName;
}

// For the maker's USB adapter, the label of the cable ("" when it has none); nothing for other ports.
std::optional<std::string> AdapterLabel(std::string_view friendlyName, std::string_view instanceId)
{
    if (!Contains(friendlyName, kAdapterDriverText))
        return std::nullopt;
    const std::size_t productId = instanceId.find(kAdapterProductId);
    if (productId == std::string_view::npos)
        return std::nullopt;
    const std::string_view afterProductId = instanceId.substr(productId + kAdapterProductId.size());
    if (!Contains(afterProductId, kAdapterSerialText))
        return std::nullopt;
    const std::size_t label = afterProductId.find('[');
    return std::string(label == std::string_view::npos ? std::string_view{} : afterProductId.substr(label));
}

bool IsRadioModem(std::string_view description)
{
    return std::any_of(std::begin(kRadioModemTexts), std::end(kRadioModemTexts),
                       [description](std::string_view text) { return Contains(description, text); });
}

std::string PlainDescription(const std::string& name)
{
    return name + std::string(kPlainPort);
}

// The list text of an installed port. Renames the maker's adapter in the device registry on the way.
std::string Describe(const vexa::InstalledPort& port, vexa::PortInventory& inventory)
{
    const std::string friendlyName = WithoutPortSuffix(port.friendlyName);
    std::string description;
    if (friendlyName.empty()) {
        description = PlainDescription(port.name);
    } else if (const std::optional<std::string> label = AdapterLabel(friendlyName, port.instanceId)) {
        const std::string adapter = label->empty() ? std::string(kAdapterName)
                                                   : std::string(kAdapterName) + " " + *label;
        description = port.name + " " + adapter;
        inventory.RenameInDeviceRegistry(port, adapter + " (" + port.name + ")");
    } else {
        description = port.name + " " + friendlyName;
    }
    if (IsRadioModem(description))
        description = port.name + " " + std::string(kRadioModemName);
    return description;
}

// Cuts `text` to at most `max` bytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, std::size_t max)
{
    if (text.size() <= max)
        return;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.erase(end);
}

// The description as the entry stores it. The busy mark always stays whole: the text before it gives way.
std::string EntryDescription(std::string description, bool busy)
{
    if (!busy) {
        CutUtf8(description, CommPortEntry::kDescriptionCapacity);
        return description;
    }
    CutUtf8(description, CommPortEntry::kDescriptionCapacity - kBusyMark.size());
    return description.append(kBusyMark);
}

// Opens the port exclusively and closes it again at once: 1, or the negated platform error code.
int TryOpen(const std::string& name)
{
    std::unique_ptr<vexa::PlatformPort> port = vexa::MakePlatformPort(name);
    if (!port)
        return -vexa::PlatformError::FileNotFound;
    const int rc = port->Open(name);
    if (rc >= 0)
        port->Close();
    return rc;
}

std::vector<FoundPort> ListInstalledPorts(vexa::PortInventory& inventory, std::size_t capacity)
{
    std::vector<FoundPort> found;
    for (const vexa::InstalledPort& port : inventory.InstalledPorts()) {
        if (found.size() == capacity)
            break;
        if (const std::optional<int> number = PortNumber(port.name))
            found.push_back({port.name, *number, Describe(port, inventory), false});
    }
    return found;
}

// Appends the standard ports that exist but were not listed, until the list is full.
void ProbeStandardPorts(vexa::PortInventory& inventory, std::vector<FoundPort>& found, std::size_t capacity)
{
    for (const std::string& name : inventory.ProbeNames()) {
        if (found.size() >= capacity)
            return;
        const std::optional<int> number = PortNumber(name);
        const bool listed = std::any_of(found.begin(), found.end(),
                                        [&name](const FoundPort& port) { return port.name == name; });
        if (!number || listed)
            continue;
        const int rc = TryOpen(name);
        const bool busy = rc < 0;
        if (busy && std::find(std::begin(kExistsButBusy), std::end(kExistsButBusy), -rc) == std::end(kExistsButBusy))
            continue;  // no such port
        found.push_back({name, *number, PlainDescription(name), busy});
    }
}

const char* LogSource(const VexaSerial* port)
{
    return port != nullptr && port->PortName()[0] != '\0' ? port->PortName() : "VexaSerial";
}

}  // namespace

int CommPortEnum(const VexaSerial* portForLog, CommPortEntry* list, int* count, bool findAll)
{
    VexaLog* log = portForLog != nullptr ? portForLog->Log() : nullptr;
    if (list == nullptr || count == nullptr) {
        if (log != nullptr)
            log->LogMessage(VexaLog::kFailure, LogSource(portForLog),
                            "CommPortEnum called without a port list or count");
        return vexa::status::kMissingArgument;
    }
    if (*count <= 0) {
        if (log != nullptr)
            log->LogMessage(VexaLog::kFailure, LogSource(portForLog),
                            "CommPortEnum called with a port list capacity of %d", *count);
        return vexa::status::kOutOfRange;
    }
    const auto capacity = static_cast<std::size_t>(*count);
    std::fill_n(list, capacity, CommPortEntry{});

    try {
        vexa::PortInventory& inventory = vexa::CurrentPortInventory();
        std::vector<FoundPort> found = ListInstalledPorts(inventory, capacity);
        std::stable_sort(found.begin(), found.end(),
                         [](const FoundPort& a, const FoundPort& b) { return a.number < b.number; });
        for (FoundPort& port : found)
            port.busy = TryOpen(port.name) < 0;
        if (findAll)
            ProbeStandardPorts(inventory, found, capacity);

        for (std::size_t i = 0; i < found.size(); ++i)
            list[i] = {found[i].name, EntryDescription(std::move(found[i].description), found[i].busy),
                       found[i].number};
        *count = static_cast<int>(found.size());
        return vexa::status::kOk;
    } catch (const std::bad_alloc&) {
        if (log != nullptr)
            log->LogMessage(VexaLog::kFailure, LogSource(portForLog), "CommPortEnum failed to allocate the port list");
        return vexa::status::kOutOfMemory;
    }
}
