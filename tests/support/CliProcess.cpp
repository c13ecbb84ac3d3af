/*
 * Runs a program with empty standard input and collects its exit code and both output streams.
 */
#include "CliProcess.h"

#include <QProcess>

namespace vexa::test {

CliRun RunProgram(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    CliRun run;
    // Past the time-out the process is killed and reaped, and the run keeps exitCode -1 and empty
    // output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

}  // namespace vexa::test
