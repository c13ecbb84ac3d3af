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

// The mark that a run went on to erase the device's flash with the settings in the file
// ("<name>.settings.erased" beside "<name>.settings.txt"). From the erase on, the device comes
// up blank (factory values, no serial number) whenever the run stops, so the file is the only
// copy of its settings: the next run must restore from it rather than save the blank device over
// it. Made just before the erase; removed with the settings file when a run has put them back.
std::string ErasedMarkPath(const std::string& settingsPath);
// True when the mark is made (or was there).
bool MarkFlashErased(const std::string& settingsPath, VexaLog* log);
// The settings file exists and carries the mark.
bool FlashErasedWithFileOnly(const std::string& settingsPath);
void RemoveErasedMark(const std::string& settingsPath);

// The serial number a settings file names; empty when it names none or cannot be read.
std::string SavedSerialNumber(const std::string& settingsPath);

// Whose settings a file holds and when they were saved, for the user and the log before a
// recovery restores them: "the settings of serial number LZR10234, saved 2026-12-13 08:06:09";
// "no settings file" when there is none.
std::string DescribeSavedSettings(const std::string& settingsPath);

}  // namespace vexa::app
