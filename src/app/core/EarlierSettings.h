#pragma once
// A settings file still in the data folder when a run is about to save is what an earlier failed
// run saved, perhaps the only copy of a device's settings (that run may have stopped after the new
// firmware came up blank). It is kept beside the file under a dated name,
// "<name>.settings.kept-20260305-090703.txt", before this run's save writes the file again.

#include <string>

class VexaLog;

namespace vexa::app {

enum class KeepMode {
    Copy,  // the file stays where it is too
    Move,  // the file is gone from its place: a restore can only read what this run saves
};

// Nothing when there is no file. True when there was one and it is kept.
bool KeepEarlierSettings(const std::string& settingsPath, KeepMode mode, VexaLog* log);

}  // namespace vexa::app
