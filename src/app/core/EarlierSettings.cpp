#include "app/core/EarlierSettings.h"

#include "serial/Clock.h"
#include "serial/VexaLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vexa::app {

namespace {
constexpr const char* kSource = "VexaBSL frmMain";
}  // namespace

bool KeepEarlierSettings(const std::string& settingsPath, KeepMode mode, VexaLog* log)
{
    const QString path = QString::fromStdString(settingsPath);
    if (!QFileInfo::exists(path))
        return false;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(vexa::CurrentClock().WallTime()));
    QString kept = path;
    if (kept.endsWith(".txt"))
        kept.chop(4);
    kept += ".kept-" + when.toString("yyyyMMdd-HHmmss") + ".txt";
    bool done = false;
    if (!QFileInfo::exists(kept))
        done = mode == KeepMode::Copy ? QFile::copy(path, kept) : QFile::rename(path, kept);
    if (log != nullptr)
        log->LogMessage(VexaLog::kFailure, kSource, "Settings file of an earlier run %s %s",
                        done ? (mode == KeepMode::Copy ? "kept as" : "moved to") : "could not be kept as",
                        kept.toStdString().c_str());
    return done;
}

}  // namespace vexa::app
