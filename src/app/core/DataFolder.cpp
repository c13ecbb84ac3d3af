/*
 * Picks the folder for the updater's files: a non-empty override, otherwise kSubFolder under the
 * platform's application-data base. Either is created when missing, and any failure along the way
 * falls back to the program's own folder.
 */
#include "app/core/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace vexa {

namespace {
constexpr const char* kSubFolder = "Halvern/VexaBSL";

std::string ProgramFolder()
{
    // Without an application object, applicationDirPath cannot be asked, so the working directory
    // is used instead.
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationDirPath().toStdString();
    return QDir::currentPath().toStdString();
}
}  // namespace

std::string DataFolder(const std::string& override)
{
    if (!override.empty()) {
        const QString dir = QString::fromStdString(override);
        // mkpath also succeeds for a folder that already exists. A relative override comes back
        // made absolute against the working directory.
        if (QDir().mkpath(dir))
            return QDir(dir).absolutePath().toStdString();
        // An override that cannot be created does not fall through to the application-data folder.
        return ProgramFolder();
    }
#ifdef Q_OS_WIN
    // The roaming application-data folder, where the updater has always kept its files.
    const QString base = qEnvironmentVariable("APPDATA");
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    if (base.isEmpty())
        return ProgramFolder();
    const QString dir = QDir(base).filePath(kSubFolder);
    if (!QDir().mkpath(dir))
        return ProgramFolder();
    return dir.toStdString();
}

}  // namespace vexa
