#pragma once
// A fresh directory per test, removed afterwards.

#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace vexa::test {

class TempDir {
public:
    std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    std::string root() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);

}  // namespace vexa::test
