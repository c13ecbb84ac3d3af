/*
 * Looks after the settings file's companions in its folder. An earlier run's file is kept under a
 * name dated to the second, and copies beyond the newest kKeptCopies are pruned. An empty erase
 * mark beside the file records that the device's flash was erased with its settings held only in
 * that file. KeepEarlierSettings, MarkFlashErased and RemoveErasedMark change the folder, while
 * the other functions only read it.
 */
#include "app/core/EarlierSettings.h"

#include "app/core/SettingsComparison.h"

#include "serial/Clock.h"
#include "serial/VexaLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vexa::app {

namespace {

constexpr const char* kSource = "VexaBSL frmMain";
// Kept copies beyond this many, the oldest first, are removed: the data folder must not grow with
// every run, and a copy older than the last few runs is of no device still waiting for it.
constexpr int kKeptCopies = 5;

// "<folder>/<name>.settings" of "<folder>/<name>.settings.txt".
QString Stem(const QString& path)
{
    // Exactly four characters are cut, so "a.settings.txt" gives "a.settings". Any other path is
    // used whole.
    return path.endsWith(".txt") ? path.left(path.size() - 4) : path;
}

void PruneKeptCopies(const QString& path, VexaLog* log)
{
    QDir folder = QFileInfo(path).absoluteDir();
    // The names carry the time they were kept (yyyyMMdd-HHmmss): by name is by age.
    const QString pattern = QFileInfo(Stem(path)).fileName() + ".kept-*.txt";
    // Name order is ascending, so with seven matches the loop takes the first two, the oldest, and
    // leaves five.
    QStringList kept = folder.entryList({pattern}, QDir::Files, QDir::Name);
    while (kept.size() > kKeptCopies) {
        const QString oldest = kept.takeFirst();
        // A copy that cannot be removed is still dropped from the list, so the loop ends.
        const bool removed = folder.remove(oldest);
        if (log != nullptr)
            log->LogMessage(VexaLog::kFailure, kSource, "Settings file kept by an earlier run %s %s",
                            removed ? "removed:" : "could not be removed:", oldest.toStdString().c_str());
    }
}

}  // namespace

bool KeepEarlierSettings(const std::string& settingsPath, KeepMode mode, VexaLog* log)
{
    const QString path = QString::fromStdString(settingsPath);
    if (!QFileInfo::exists(path))
        return false;
    // Whole seconds from vexa::CurrentClock, shown in local time. Two keeps in the same second
    // give the same name.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(vexa::CurrentClock().WallTime()));
    const QString kept = Stem(path) + ".kept-" + when.toString("yyyyMMdd-HHmmss") + ".txt";
    bool done = false;
    // An existing copy of that name is never overwritten. The keep then fails, and the file stays
    // where it is.
    if (!QFileInfo::exists(kept))
        done = mode == KeepMode::Copy ? QFile::copy(path, kept) : QFile::rename(path, kept);
    if (log != nullptr)
        log->LogMessage(VexaLog::kFailure, kSource, "Settings file of an earlier run %s %s",
                        done ? (mode == KeepMode::Copy ? "kept as" : "moved to") : "could not be kept as",
                        kept.toStdString().c_str());
    // Pruning follows only a successful keep.
    if (done)
        PruneKeptCopies(path, log);
    return done;
}

std::string ErasedMarkPath(const std::string& settingsPath)
{
    return (Stem(QString::fromStdString(settingsPath)) + ".erased").toStdString();
}

bool MarkFlashErased(const std::string& settingsPath, VexaLog* log)
{
    QFile mark(QString::fromStdString(ErasedMarkPath(settingsPath)));
    // An empty file: its being there is the whole message.
    const bool made = mark.exists() || (mark.open(QIODevice::WriteOnly) && mark.flush());
    mark.close();
    if (log != nullptr && !made)
        log->LogMessage(VexaLog::kFailure, kSource, "Could not mark the settings file as the device's only copy: %s",
                        mark.fileName().toStdString().c_str());
    return made;
}

bool FlashErasedWithFileOnly(const std::string& settingsPath)
{
    // A mark without its settings file gives false, so the next run saves as usual.
    return QFileInfo::exists(QString::fromStdString(settingsPath)) &&
           QFileInfo::exists(QString::fromStdString(ErasedMarkPath(settingsPath)));
}

void RemoveErasedMark(const std::string& settingsPath)
{
    QFile::remove(QString::fromStdString(ErasedMarkPath(settingsPath)));
}

std::string SavedSerialNumber(const std::string& settingsPath)
{
    return SerialNumberIn(ReadSettingEntries(settingsPath));
}

std::string DescribeSavedSettings(const std::string& settingsPath)
{
    const QFileInfo file(QString::fromStdString(settingsPath));
    // A directory at the path also reads as no settings file.
    if (!file.isFile())
        return "no settings file";
    const std::string serial = SavedSerialNumber(settingsPath);
    const QString saved = file.lastModified().toString("yyyy-MM-dd HH:mm:ss");
    return "the settings of " + (serial.empty() ? std::string("a device without a serial number")
                                                : "serial number " + serial) +
           ", saved " + saved.toStdString();
}

}  // namespace vexa::app
