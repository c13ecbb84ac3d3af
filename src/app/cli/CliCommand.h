#pragma once
// The commands of vexabsl-cli. Each takes its own arguments (after the command word) and returns
// the process exit status: 0 on success, 1 on failure.

#include <QStringList>

#include <string>

namespace vexa::cli {

struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(const QStringList& args);  // args[0] is "vexabsl-cli <name>"
};

int runPorts(const QStringList& args);
int runLoader(const QStringList& args);
int runLogger(const QStringList& args);
int runDump(const QStringList& args);
int runIdentify(const QStringList& args);
int runSettings(const QStringList& args);
int runUpdate(const QStringList& args);

}  // namespace vexa::cli
