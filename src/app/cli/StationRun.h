#pragma once
// A station run: every device listed with --port updated at the same time, each at its own wire
// speed, each by a process of its own (`vexabsl-cli update --station-device --port P ...`), with
// this process drawing their lines, collecting their records and putting their logs together.
//
// A process per device rather than a thread: an update is a long chain of blocking serial waits
// with a Qt object tree, a log file and a clock of its own, written for one device per process.
// Apart, two updates share nothing by accident, a device whose port hangs or whose process dies
// cannot stall or take down the others, and every device sees exactly the bytes of a single run.
// The processes sleep in their serial waits, so sixteen of them cost little.

#include "app/cli/UpdateRun.h"

#include <string>

class QCommandLineParser;

namespace vexa::cli {

// A device process's own diagnostic log in the data folder, "<caption>.<port tag>.errors.txt";
// the station moves it into the diagnostic log as the device's section when the process ends.
std::string StationLogName(const app::BuildConfig& build, const std::string& port);

// Updates every port of `request` at once; the exit status (0 when every device was updated with
// its settings put back).
int RunStation(const UpdateRequest& request, const QCommandLineParser& parser);

}  // namespace vexa::cli
