#pragma once
// The updater's application core, shared by the window and the command line: it owns, in the
// order the window creates them at start-up, the diagnostic log, the instrument protocol object,
// the loader host engine, the bare serial port that enumerates ports, the application state and
// the run driver. Front ends show what it decides and pass the user's choices in; every box goes
// through the one UI interface and is logged.

#include "app/core/AppState.h"
#include "app/core/BuildConfig.h"
#include "app/core/RunDriver.h"
#include "app/core/UserSettings.h"
#include "instrument/Vexa_protocol.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "serial/VexaSerial.h"

#include <string>
#include <vector>

namespace vexa {
struct CarriedImage;
}

namespace vexa::app {

class UpdateUi;

class Application {
public:
    struct Setup {
        BuildConfig build = kBuild;
        std::vector<std::string> arguments;  // the program's arguments after its name ("-factory", "-rep")
        std::string dataFolder;              // empty: the user's data folder
        bool readUserSettings = true;        // the per-user store (the command line leaves it alone)
        const vexa::CarriedImage* carriedImage = nullptr;  // null: the build's own (tests give a damaged one)
        std::string settingsTag;             // station mode: the port's tag in the settings file's name
        std::string logFileName;             // empty: the build's "<caption>.errors.txt"
    };

    Application(UpdateUi& ui, Setup setup);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The loader host engine's construction status: 0, or a negative code.
    int ConstructorError() const { return host_.ConstructorError(); }
    // The "Application Launch Error" box and its log line; the front end then ends the program.
    void ReportConstructionError();
    static std::string ConstructionErrorText(int status, const std::string& caption);

    // Enumerates the serial ports (16 at most, with the find-all flag) into the state, then the
    // ports given by path. The count; a failed enumeration counts as none.
    int EnumeratePorts();
    // A port the enumeration cannot list (a pseudo-terminal, /dev/serial/by-id/...): it joins the
    // list from now on and is chosen.
    void AddPortByPath(const std::string& path);
    // Start-up choice of port: the saved one when still listed, else the first. False when the
    // list is empty (the comm port name is then empty).
    bool SelectStartPort();
    // The user picked entry `index`; false when it names no port (Start stays disabled).
    bool PickPort(int index);

    // The data-erase warning at start: when the build's type erases data and no service mode is on.
    bool ShowsEraseWarning() const;
    void WarnOfDataErase();

    // The sensor variant's choice of sensor type (0: the build's): the name of every text and of
    // the settings file follows it, and the version check asks for the chosen type's page when
    // it has a menu item; the loader profile stays the build's.
    void ChooseSensorType(int code);

    // Help's port diagnosis of the chosen port: what stands in the way, and what answers on it.
    std::string DiagnosePort();

    // One update with the state's choices. The sequence's result.
    int RunUpdate();
    bool Busy() const { return driver_.Busy(); }
    // The close guard: false while a run goes on (after telling the user so); otherwise the
    // progress callback's continue flag is cleared and the program may close.
    bool MayClose();

    // "Open Firmware File...": 1, or the loader's code after the "File Error" box.
    int OpenFirmwareFile(const std::string& path);
    // "Dump Firmware Image...": 1, or the code after the "Error" box.
    int DumpFirmwareImage(const std::string& path);
    void ShowHelp();
    void ShowAbout();
    std::string HelpText() const;
    std::string AboutTitle() const;
    // The Help menu's item: it keeps the build's name when a firmware file is loaded.
    std::string AboutMenuCaption() const;
    std::string AboutText() const;

    // What the front ends show.
    std::string InstrumentName() const { return driver_.Name(); }
    std::string Caption() const { return WindowCaption(carried_); }
    std::string ImageTitle() const { return host_.ImageName(); }
    std::string SettingsPath() const { return driver_.SettingsPath(); }
    // What the last run did beyond its result (the settings not all put back, ...).
    const UpdateOutcome& Outcome() const { return driver_.Outcome(); }
    const std::string& LogPath() const { return logPath_; }

    // The version check's inputs: the carried firmware's version in hundredths, the build's file on
    // the maker's server, and the product named in its texts ("Hygrel 8 LZR Firmware Updater").
    int CarriedVersion() const { return carried_.carriedVersion; }
    const std::string& VersionFinderPath() const { return versionFinderPath_; }
    std::string ProductText() const { return InstrumentName() + " Firmware Updater"; }

    // The build's own configuration (a loaded firmware file does not change it).
    const BuildConfig& Build() const { return carried_; }
    AppState& State() { return state_; }
    const AppState& State() const { return state_; }
    const SavedPort& Saved() const { return saved_; }
    VexaLog& Log() { return log_; }
    Vexa_protocol& Protocol() { return protocol_; }
    VexaBSLHost& Host() { return host_; }
    RunDriver& Driver() { return driver_; }
    const RunDriver& Driver() const { return driver_; }

private:
    static AppState InitialState(const Setup& setup, SavedPort& saved);

    UpdateUi& ui_;
    BuildConfig carried_;  // the build's own configuration: the caption keeps its name
    SavedPort saved_;
    AppState state_;
    std::string logPath_;
    std::vector<std::string> portsByPath_;
    std::string versionFinderPath_;
    VexaLog log_;
    Vexa_protocol protocol_;
    VexaBSLHost host_;
    VexaSerial enumerator_;
    RunDriver driver_;
};

// A port as a file-name word: "/dev/ttyUSB0" -> "ttyUSB0", "/dev/pts/5" -> "pts_5", "COM3" -> "COM3".
std::string PortTag(const std::string& port);

// The program's own version, set once in the build; "Unknown" when the build gave none.
std::string ProgramVersion();

}  // namespace vexa::app
