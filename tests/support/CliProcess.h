#pragma once
// A program of ours run as a user runs it, for the end-to-end tests: nothing on its standard input
// (no terminal to ask), its output kept, killed when it outlives the bound.

#include <QString>
#include <QStringList>

#include <string>

namespace vexa::test {

struct CliRun {
    int exitCode = -1;  // -1 when it had to be killed
    std::string out;
    std::string err;
};

CliRun RunProgram(const QString& program, const QStringList& args, int timeoutMs = 180000);

}  // namespace vexa::test
