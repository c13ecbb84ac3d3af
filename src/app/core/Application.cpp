#include "app/core/Application.h"

#include "app/core/DataFolder.h"
#include "app/core/PortDoctor.h"
#include "app/core/SensorTypeMenu.h"
#include "app/core/UpdateUi.h"
#include "loader/CarriedImage.h"
#include "loader/BSLStatus.h"
#include "serial/StatusCodes.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>

#ifndef VEXA_VERSION
#define VEXA_VERSION ""
#endif

namespace vexa::app {

namespace {

constexpr const char* kSource = "VexaBSL frmMain";
constexpr const char* kProtocolVersion = "1.7.10";

// The maker's contact block at the end of the help text.
constexpr const char* kContact =
    "Halvern Devices, Inc\n"
    "2200 Ridgeline Drive\n"
    "Boulder, CO 80301 USA\n"
    "Phone: +1 303 555 0142\n"
    "Toll free: +1 800 555 0199\n"
    "Fax: +1 303 555 0143\n"
    "support@halverndevices.com\n"
    "https://www.halverndevices.com\n";
constexpr const char* kRightsNotice = "\xC2\xA9 2008-2026 Halvern Devices, Inc. All rights reserved.";

std::string BaseName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

std::string PortTag(const std::string& port)
{
    std::string tag = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
    if (const std::size_t slash = tag.rfind('\\'); slash != std::string::npos)
        tag = tag.substr(slash + 1);  // \\.\COM12 -> COM12
    for (char& c : tag) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain)
            c = '_';
    }
    return tag.empty() ? "port" : tag;
}

std::string ProgramVersion()
{
    const std::string version = VEXA_VERSION;
    return version.empty() ? "Unknown" : version;
}

void ApplySwitches(AppState& state, const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "-factory") {
            state.factoryMode = true;
            state.overrideMode = true;
        } else if (argument == "-rep") {
            state.overrideMode = true;
        }
    }
}

AppState Application::InitialState(const Setup& setup, SavedPort& saved)
{
    AppState state;
    ApplySwitches(state, setup.arguments);
    if (setup.readUserSettings)
        saved = LoadUserSettings(state);
    if (saved.present)
        state.commPortName = saved.name;
    state.dataFolder = DataFolder(setup.dataFolder);
    return state;
}

Application::Application(UpdateUi& ui, Setup setup)
    : ui_(ui), carried_(setup.build), state_(InitialState(setup, saved_)),
      logPath_(QDir(QString::fromStdString(state_.dataFolder))
                   .filePath(QString::fromStdString(setup.logFileName.empty() ? ErrorLogName(setup.build)
                                                                              : setup.logFileName))
                   .toStdString()),
      log_(logPath_, state_.verbose ? VexaLog::kVerbose : VexaLog::kFailure), protocol_(&log_),
      host_(&log_, setup.carriedImage != nullptr ? *setup.carriedImage
                   : setup.build.image != nullptr ? *setup.build.image
                                                  : vexa::kCarriedImage),
      enumerator_(&log_), driver_(protocol_, host_, ui, &log_, state_.dataFolder, setup.build)
{
    versionFinderPath_ = setup.build.versionFinderPath;
    driver_.SetSettingsTag(setup.settingsTag);
}

std::string Application::ConstructionErrorText(int status, const std::string& caption)
{
    std::string text;
    if (status == status::kOutOfMemory)
        text = "The " + caption + " ran out of memory while allocating internal buffers.\n\n";
    else if (status == status::kCarriedImageDamaged)
        // "firware": the maker's own spelling, kept on purpose.
        text = "The internal firware file for this " + caption + " is corrupt.\n\n";
    else
        text = "The " + caption + " got an unexpected error starting up.\n[Error: " + std::to_string(status) + "]\n\n";
    return text + "Please restart this application and try again.";
}

void Application::ReportConstructionError()
{
    TellUser(ui_, &log_, ConstructionErrorText(ConstructorError(), Caption()), "Application Launch Error",
             DialogKind::Error);
    log_.LogMessage(VexaLog::kFailure, kSource, "HostBSL class got an constructor error (%d)", ConstructorError());
}

int Application::EnumeratePorts()
{
    std::vector<CommPortEntry> list(AppState::kPortListCapacity);
    int count = AppState::kPortListCapacity;
    if (CommPortEnum(&enumerator_, list.data(), &count, state_.findAllPorts) < 1)
        count = 0;
    list.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (const std::string& path : portsByPath_) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const CommPortEntry& e) { return e.name == path; });
        if (!listed)
            list.push_back({path, path, 0});
    }
    state_.ports = std::move(list);
    return static_cast<int>(state_.ports.size());
}

void Application::AddPortByPath(const std::string& path)
{
    if (std::find(portsByPath_.begin(), portsByPath_.end(), path) == portsByPath_.end())
        portsByPath_.push_back(path);
    EnumeratePorts();
    for (std::size_t i = 0; i < state_.ports.size(); ++i) {
        if (state_.ports[i].name == path) {
            state_.selectedPortIndex = static_cast<int>(i);
            state_.commPortName = path;
        }
    }
}

bool Application::SelectStartPort()
{
    state_.selectedPortIndex = 0;
    if (saved_.present) {
        for (std::size_t i = 0; i < state_.ports.size(); ++i) {
            if (state_.ports[i].name == saved_.name) {
                state_.selectedPortIndex = static_cast<int>(i);
                break;
            }
        }
    }
    if (state_.ports.empty()) {
        state_.commPortName.clear();
        return false;
    }
    state_.commPortName = state_.ports[static_cast<std::size_t>(state_.selectedPortIndex)].name;
    return true;
}

bool Application::PickPort(int index)
{
    state_.selectedPortIndex = index;
    if (index < 0 || index >= static_cast<int>(state_.ports.size()))
        return false;  // "No Comm Ports Found": no name, Start stays as it was
    state_.commPortName = state_.ports[static_cast<std::size_t>(index)].name;
    return !state_.commPortName.empty();
}

bool Application::ShowsEraseWarning() const
{
    return DeviceTypeAt(carried_.instrumentType).behaviour.warn && !state_.overrideMode && !state_.factoryMode;
}

void Application::WarnOfDataErase()
{
    const std::string name = vexa::app::InstrumentName(carried_);
    TellUser(ui_, &log_,
             "WARNING: The " + Caption() + " will erase all measurement data\n stored in your " + name +
                 ".\n\n Please download any data you want to save before continuing.",
             "Data Erase Warning", DialogKind::Warning);
}

void Application::ChooseSensorType(int code)
{
    state_.sensorType = code;
    driver_.SelectSensorType(code);
    if (const SensorTypeItem* item = SensorTypeItemFor(code))
        versionFinderPath_ = std::string(item->versionFinderPath);
}

std::string Application::DiagnosePort()
{
    const int loaderBaud = static_cast<int>(LoaderProfileFor(carried_.instrumentType, carried_.sensorType).loaderBaud);
    return Diagnose(state_.commPortName, loaderBaud, log_, protocol_, host_).text;
}

int Application::RunUpdate()
{
    UpdateOptions options;
    options.portName = state_.commPortName;
    for (const CommPortEntry& entry : state_.ports) {
        if (entry.name == state_.commPortName)
            options.portDisplay = entry.description;
    }
    options.factoryMode = state_.factoryMode;
    options.overrideMode = state_.overrideMode;
    options.replaceSerial = state_.replaceSerial;
    options.newSerial = state_.newSerial;
    options.keepData = state_.keepData;
    options.verifySettings = state_.verifySettings;
    options.sensorType = state_.sensorType;
    driver_.SelectSensorType(state_.sensorType);
    return driver_.Run(options);
}

bool Application::MayClose()
{
    if (driver_.Busy()) {
        const std::string name = InstrumentName();
        TellUser(ui_, &log_,
                 "The " + Caption() + " is updating your " + name + "!\nThis process should NOT be interrupted.\n\n" +
                     "Your " + name + " may be unusable or have missing settings\n" +
                     "until you complete the firmware update process.\n\n" + "Click OK to continue updating your " +
                     name + ".\n",
                 "Don't Quit Now!", DialogKind::Warning);
        return false;
    }
    driver_.Progress().SetContinue(false);
    return true;
}

int Application::OpenFirmwareFile(const std::string& path)
{
    const std::string file = BaseName(path);
    const int rc = host_.BSLLoadTIFile(path.c_str());
    if (rc < 0) {
        std::string text;
        if (rc == bsl::kNotTIText)
            text = "The file \"" + file + "\" is not a valid firmware file.\nPlease choose a new firmware file to open.";
        else if (rc == status::kOutOfMemory)
            text = "The " + Caption() + " ran out of memory opening \"" + file +
                   "\".\nPlease restart this application and try again.";
        else
            text = "The " + Caption() + " could not opening \"" + file + "\".\nPlease try again.\nError " +
                   std::to_string(rc);
        TellUser(ui_, &log_, text, "File Error", DialogKind::Error);
        return rc;
    }
    driver_.SetBuild(ForLoadedImage(carried_, host_.ImageDeviceType(), host_.ImageVersion(), host_.ImageLength()));
    ui_.InformationBeep();
    return status::kOk;
}

int Application::DumpFirmwareImage(const std::string& path)
{
    const int rc = host_.BSLWriteTIFile(path.c_str());
    if (rc < 0)
        TellUser(ui_, &log_, "Error saving firmware image: " + std::to_string(rc), "Error", DialogKind::Warning);
    return rc < 0 ? rc : status::kOk;
}

std::string Application::HelpText() const
{
    const std::string name = InstrumentName();
    std::string text = "The " + Caption() + " replaces the firmware that operates your " + name + ".\n" +
                       "Following the simple steps will help ensure a successful update.\n\n";
    if (DeviceTypeAt(carried_.instrumentType).behaviour.warn)
        text += "WARNING: Updating the firmware in your " + name + " will erase any stored measurement data.\n" +
                "Please download any measurement data stored in your" + " " + name + " that you want to save.\n\n";
    text += "Before beginning these steps, please make sure your instrument is powered on.\n\n";
    if (carried_.variant == Variant::Sensor)
        text += "Step 1. Connect your Readix and " + name + " to an available serial communication port " +
                "\non your computer.\n\n";
    else
        text += "Step 1. Connect your " + name + " to an available serial communication port " + "on your computer.\n\n";
    text += "Step 2. Select the correct serial port from the Comm Port control.\n\n";
    text += "Step 3. Click the \"Start\" button. The updater shows progress in the Status area.\n\n";
    text += "WARNING: Do not disconnect your " + name + " from the computer while the updater is running.\n" +
            "An incomplete firmware update could leave your " + name + " unusable.\n\n";
    text += "WARNING: Do not quit the " + name + " Firmware Updater while the updater is running.\n" +
            "An incomplete firmware update could leave your " + name + " unusable.\n\n";
    text += "Step 4. Once the update is complete, you can disconnect your " + name + " from the computer.\n";
    text += "Please verify your " + name + " configuration is correct. " + "Enjoy using the updated firmware version.\n\n";
    text += "If you have trouble with this " + name + " Firmware Updater, Please contact Halvern or\n" +
            "an authorized Halvern Distributor for help:\n\n";
    return text + kContact;
}

void Application::ShowHelp()
{
    TellUser(ui_, &log_, HelpText(), "Help", DialogKind::Custom);
}

std::string Application::AboutTitle() const
{
    return "About " + InstrumentName() + " Firmware Updater";
}

std::string Application::AboutMenuCaption() const
{
    return "About " + vexa::app::InstrumentName(carried_) + " Firmware Updater";
}

std::string Application::AboutText() const
{
    return std::string("Halvern Panora Firmware Updater for Windows\n\n") + "VexaBSL Engine version " + ProgramVersion() +
           "\nCommunication Protocol version " + kProtocolVersion + "\n\n" + kRightsNotice;
}

void Application::ShowAbout()
{
    TellUser(ui_, &log_, AboutText(), AboutTitle(), DialogKind::Information);
}

}  // namespace vexa::app
