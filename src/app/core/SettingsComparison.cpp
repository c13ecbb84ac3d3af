#include "app/core/SettingsComparison.h"

#include "instrument/SettingsText.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <map>

namespace vexa::app {

namespace ins = vexa::instrument;

std::vector<SettingEntry> SettingEntries(const std::string& fileText)
{
    std::vector<SettingEntry> entries;
    for (ins::SettingsText::Entry& e : ins::SettingsText(fileText).Entries()) {
        if (e.key == ins::kFormatKey || e.key == ins::kCheckKey)
            continue;
        entries.push_back({std::move(e.key), std::move(e.value)});
    }
    return entries;
}

std::vector<SettingEntry> ReadSettingEntries(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A settings file is a few kilobytes; anything past the first megabyte is not one.
    return SettingEntries(file.read(1 << 20).toStdString());
}

std::vector<SettingDifference> CompareSettings(const std::vector<SettingEntry>& saved,
                                               const std::vector<SettingEntry>& device)
{
    // A key may stand in more than one section (a sensor behind a comm device): compare the n-th
    // occurrence of a key with the other side's n-th.
    std::map<std::string, std::vector<const std::string*>> onDevice;
    for (const SettingEntry& e : device)
        onDevice[e.key].push_back(&e.value);
    std::map<std::string, std::size_t> seen;

    std::vector<SettingDifference> differences;
    for (const SettingEntry& e : saved) {
        const std::size_t n = seen[e.key]++;
        const auto found = onDevice.find(e.key);
        if (found == onDevice.end() || n >= found->second.size())
            differences.push_back({e.key, e.value, "", true, false});
        else if (*found->second[n] != e.value)
            differences.push_back({e.key, e.value, *found->second[n], true, true});
    }
    std::map<std::string, std::size_t> extra;
    for (const SettingEntry& e : device) {
        const std::size_t n = extra[e.key]++;
        if (n >= seen[e.key])
            differences.push_back({e.key, "", e.value, false, true});
    }
    return differences;
}

std::string SerialNumberIn(const std::vector<SettingEntry>& entries)
{
    const auto sn = std::find_if(entries.begin(), entries.end(), [](const SettingEntry& e) { return e.key == "sn"; });
    return sn == entries.end() ? std::string() : sn->value;
}

}  // namespace vexa::app
