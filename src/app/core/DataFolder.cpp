#include "app/core/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace vexa {

namespace {
constexpr const char* kSubFolder = "Halvern/VexaBSL";

std::string programFolder()
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationDirPath().toStdString();
    return QDir::currentPath().toStdString();
}
}  // namespace

std::string DataFolder(const std::string& override)
{
    if (!override.empty()) {
        const QString dir = QString::fromStdString(override);
        if (QDir().mkpath(dir))
            return QDir(dir).absolutePath().toStdString();
        return programFolder();
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return programFolder();
    const QString dir = QDir(base).filePath(kSubFolder);
    if (!QDir().mkpath(dir))
        return programFolder();
    return dir.toStdString();
}

}  // namespace vexa
