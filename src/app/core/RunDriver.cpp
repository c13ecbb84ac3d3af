#include "app/core/RunDriver.h"

#include "serial/Timing.h"
#include "app/core/DigitalSensorUpdate.h"
#include "app/core/EarlierSettings.h"
#include "app/core/InstrumentUpdate.h"
#include "app/core/UpdateStatus.h"
#include "app/core/UpdateUi.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "instrument/Vexa_protocol.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QString>

#include <memory>

namespace vexa::app {

namespace {

std::unique_ptr<UpdateSequence> SequenceOf(const BuildConfig& build, Vexa_protocol& protocol, VexaBSLHost& host,
                                           UpdateUi& ui, UpdateProgress& progress, VexaLog* log)
{
    if (build.variant == Variant::Sensor)
        return std::make_unique<DigitalSensorUpdate>(protocol, host, ui, progress, log, build);
    return std::make_unique<InstrumentUpdate>(protocol, host, ui, progress, log, build);
}

}  // namespace

RunDriver::RunDriver(Vexa_protocol& protocol, VexaBSLHost& host, UpdateUi& ui, VexaLog* log, std::string dataFolder,
                     const BuildConfig& build)
    : protocol_(protocol), host_(host), ui_(ui), log_(log), dataFolder_(std::move(dataFolder)), build_(build),
      name_(InstrumentName(build)), progress_(ui, build)
{
    host_.SetProgressCallback([this](uint32_t total, uint32_t done, int phase, char letter) {
        return progress_.OnTransfer(total, done, phase, letter);
    });
}

void RunDriver::SetBuild(const BuildConfig& build)
{
    build_ = build;
    name_ = CurrentName();
    progress_.SetBuild(build);
}

void RunDriver::SelectSensorType(int sensorType)
{
    selectedSensorType_ = sensorType;
    name_ = CurrentName();
}

std::string RunDriver::CurrentName() const
{
    if (build_.variant == Variant::Sensor && selectedSensorType_ != 0)
        return SensorTypeDisplayName(selectedSensorType_);
    return InstrumentName(build_);
}

std::string RunDriver::SettingsPath() const
{
    return QDir(QString::fromStdString(dataFolder_)).filePath(QString::fromStdString(name_ + (settingsTag_.empty() ? "" : "." + settingsTag_) + ".settings.txt")).toStdString();
}

int RunDriver::Run(const UpdateOptions& options)
{
    busy_ = true;
    progress_.SetContinue(true);
    progress_.Set(0);
    ui_.BusyCursor(true);
    ui_.ShowInstruction("Do NOT disconnect " + InstructionName(build_, name_) + " until finished.");
    const std::string settingsPath = SettingsPath();
    protocol_.ClearCapture();
    record_ = TypeRecord{};
    outcome_ = {};
    elapsedSeconds_ = 0;
    ui_.ShowStep("Connecting to " + name_ + "...");
    const uint32_t startMs = DSTickMs();

    options_ = options;
    if (options_.sensorType == 0)
        options_.sensorType = selectedSensorType_;
    // One run per settings file at a time, across processes: a second updater for a device of the
    // same type would otherwise save over the file the first one restores from. A lock left by a
    // process that died is taken over.
    QLockFile lock(QString::fromStdString(settingsPath + ".lock"));
    lock.setStaleLockTime(0);
    int result = update_status::kSettingsFileBusy;
    if (lock.tryLock(0)) {
        const std::unique_ptr<UpdateSequence> sequence = SequenceOf(build_, protocol_, host_, ui_, progress_, log_);
        result = sequence->Run(options_, settingsPath, record_);
        outcome_ = sequence->Outcome();
        outcome_.settingsSaved = ReadSettingEntries(settingsPath);  // before a success removes the file
    } else {
        TellUser(ui_, log_,
                 "Another " + WindowCaption(build_) + " is updating a " + name_ + " and using its settings file:\n" +
                     settingsPath + "\n\nWait until it has finished, then try again.\n\n[Error " +
                     std::to_string(update_status::kSettingsFileBusy) + "]",
                 "Settings Error", DialogKind::Error);
    }
    if (result < 0)
        Failed();
    else
        Succeeded(startMs);
    ui_.BusyCursor(false);
    busy_ = false;
    return result;
}

void RunDriver::Failed()
{
    ui_.HideStep();
    progress_.Set(0);
    host_.BSLDisconnect();
    protocol_.DPDisconnect(Vexa_protocol::Logout::Skip);
    ui_.ShowInstruction("Connect " + InstructionName(build_, name_) + " to computer comm port.");
}

void RunDriver::Succeeded(uint32_t startMs)
{
    elapsedSeconds_ = static_cast<int>((DSTickMs() - startMs) / 1000);
    std::string title;
    std::string text;
    if (record_.closingNote != 0 && InstrumentUpdate::ClosingNote(record_, title, text))
        TellUser(ui_, log_, text, title, DialogKind::Warning);
    progress_.Set(kBarDone);
    ui_.ShowStep("Successfully updated firmware in " + std::to_string(elapsedSeconds_) + " seconds.");
    ui_.InformationBeep();
    ui_.LetMessagesThrough();
    if (log_ != nullptr)
        log_->LogMessage(VexaLog::kFailure, "VexaBSL Host", "Finished updating device in %d seconds", elapsedSeconds_);
    // Settings that did not all go back stay in their file for another try.
    if (outcome_.restoreFailed) {
        if (log_ != nullptr)
            log_->LogMessage(VexaLog::kFailure, "VexaBSL Host", "Keeping the settings file %s: the restore failed",
                             SettingsPath().c_str());
    } else if (outcome_.verifyFailed) {
        // The settings went back but do not read back as saved (or could not be read): the file
        // stays for the user to compare. The device is not blank, so the erased mark goes: the
        // next run saves afresh, and its save keeps this file aside under a dated name first.
        if (log_ != nullptr)
            log_->LogMessage(VexaLog::kFailure, "VexaBSL Host",
                             "Keeping the settings file %s: the settings check found differences or failed",
                             SettingsPath().c_str());
        RemoveErasedMark(SettingsPath());
    } else {
        QFile::remove(QString::fromStdString(SettingsPath()));
        RemoveErasedMark(SettingsPath());
    }
    ui_.ShowInstruction("You may disconnect your " + InstructionName(build_, name_) + " now.");
}

}  // namespace vexa::app
