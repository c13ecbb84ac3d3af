#pragma once
// The commands of vexabsl-cli. Each takes its own arguments (after the command word) and returns
// the process exit status: 0 on success, 1 when the run failed, 2 when it was called wrongly.

#include <QStringList>

#include <optional>
#include <string>

class QCommandLineParser;

namespace vexa::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(const QStringList& args);  // args[0] is "vexabsl-cli <name>"
};

// Parses a command's arguments (args[0] is "vexabsl-cli <name>"). `--help` prints the command's
// help, a wrong option prints the error and a hint: both end the command with the returned exit
// status. Nothing when the command goes on.
std::optional<int> ParseCommandLine(QCommandLineParser& parser, const QStringList& args);
// Why a --data-dir value cannot hold the diagnostic log and settings file (a file in its place, a
// folder that cannot be made or written), or nothing when it can; makes the folder when it is missing.
// ParseCommandLine asks it for every command that takes --data-dir.
std::optional<std::string> DataDirMisuse(const QString& dir);
// "vexabsl-cli <name>: <text>" on stderr with a hint at --help; returns kExitUsage.
int UsageError(const QStringList& args, const std::string& text);

int RunPorts(const QStringList& args);
int RunLoader(const QStringList& args);
int RunLogger(const QStringList& args);
int RunDump(const QStringList& args);
int RunIdentify(const QStringList& args);
int RunSettings(const QStringList& args);
int RunUpdate(const QStringList& args);
int RunUpdateSensor(const QStringList& args);
int RunCheckVersion(const QStringList& args);
int RunDoctor(const QStringList& args);
int RunFeedback(const QStringList& args);

}  // namespace vexa::cli
