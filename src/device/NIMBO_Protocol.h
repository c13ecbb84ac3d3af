#pragma once
// The host side of the ASCII line protocol of the maker's loggers, comm devices and instruments:
// one object is both the open serial port and the command layer. Every command is a text line
// ended by a carriage return; the device answers with text and, when ready for the next command,
// the prompt ">".
//
// Status codes: the list and their names are in device/NIMBOStatus.h.

#include "device/DeviceRecord.h"
#include "device/DeviceTables.h"
#include "serial/VexaSerial.h"

#include <array>
#include <cstdint>
#include <string>

class VexaLog;

namespace vexa::device {
struct IntSetting;
struct TextSetting;
struct VersionAnswer;

// Which way a setting goes: Read asks the logger into the record, Write sends the record's value.
enum class Direction : int { Read = 0, Write = 1 };
// ConfigureProtocol: Get copies the configuration out, Set checks and stores it.
enum class ConfigAccess : int { Get = 0, Set = 1 };
// VerCommand on an old first-generation logger: Run also reads its "show" answer, Skip leaves it.
enum class ShowStep : int { Run = 0, Skip = 1 };
// ADCcalCommand: which calibration ("-adc30" or "-adc15").
enum class AdcCalibration : int { Adc30 = 1, Adc15 = 2 };

}  // namespace vexa::device

class NIMBO_Protocol : public VexaSerial {
public:
    using DeviceRecord = vexa::device::DeviceRecord;
    template <std::size_t N>
    using TextField = vexa::device::TextField<N>;
    using Bytes5 = std::array<uint8_t, 5>;
    using Direction = vexa::device::Direction;
    using ConfigAccess = vexa::device::ConfigAccess;
    using ShowStep = vexa::device::ShowStep;
    using AdcCalibration = vexa::device::AdcCalibration;

    static constexpr int kAnswerBufferSize = 2049;
    static constexpr uint32_t kMaxTries = 12;
    static constexpr uint32_t kDefaultSerialTries = 3;
    static constexpr uint32_t kDefaultRadioTries = 5;
    static constexpr uint32_t kMaxExtraTimeoutMs = 30000;
    static constexpr int8_t kMaxEchoMode = 3;
    // Every logger setting's "get" and "set" exchange.
    static constexpr int kSettingTimeoutMs = 1500;
    static constexpr int kSettingAnswerSize = 32;

    // Exchanged whole by ConfigureProtocol.
    struct Config {
        uint8_t keepPortOpen = 0;  // connect failures and DisconnectDevice leave the port open at 9600
        uint32_t serialTries = kDefaultSerialTries;  // tries per command, direct serial link: 1..12, 0 means 3
        uint32_t radioTries = kDefaultRadioTries;    // tries per command, radio link: 1..12, 0 means 5
        uint8_t progress = 0;                        // no progress is reported in this system
        int8_t echoMode = 0;           // 0..3: bit 0 answers, bit 1 commands to a terminal echo (none here)
        uint32_t extraTimeoutMs = 0;   // 0..30000, added to every command's time-out
    };

    // What ConnectDevice connects to. A radio connect writes the name it learned back.
    struct ConnectionBlock {
        TextField<64> portName{};
        uint8_t kind = 0;       // 10 direct serial, 30 radio
        uint8_t baudIndex = 0;  // into kBaudTable; 0 means 2 (9600)
        TextField<9> deviceName{};  // for a radio login; may be empty
        TextField<24> secondText{};  // not used by this layer
        uint32_t radioChannel = 0;
        uint32_t radioSubChannel = 0;
        uint8_t configureRadio = 0;  // set the radio modem's channel and sub-channel first
    };

    explicit NIMBO_Protocol(VexaLog* log);
    ~NIMBO_Protocol();

    int Status() const { return status_; }

    // Get copies the configuration out; Set checks and stores it (-11 changes nothing).
    int ConfigureProtocol(Config* block, ConfigAccess access);
    // The same with the access as its wire number (0 get, 1 set), for callers that keep it so.
    int ConfigureProtocol(Config* block, int access) { return ConfigureProtocol(block, static_cast<ConfigAccess>(access)); }

    // The one exchange: sends `command` (with its carriage return) and collects the answer, which
    // ends early at `terminator`. The bytes the device sent, or a negative code. `answer` (may be
    // null) gets at most *answerSize - 1 characters, terminated; *answerSize becomes their count.
    // After -34 it holds the last error answer, after -31 the empty answer, otherwise "" on failure.
    int DeviceCommand(const char* command, char terminator, int timeoutMs, char* answer, int* answerSize,
                      int* elapsedMs);

    // Radio link: the name of the device listening. 1, -33, -22 or another failure.
    int QueryCommand(TextField<9>* name);
    // "login NAME" (or "login" without a name). 1, -54, -30 or an exchange failure.
    int LoginCommand(const char* name);
    // 909 carriage returns 55 ms apart: wakes a logger sleeping behind a radio link. 1.
    int SendWake();
    // 1 for a usable device name, else -50..-56.
    int CheckDeviceName(const char* text) const;

    // Identifies the logger and its firmware version into the device record.
    int VerCommand(ShowStep show);
    // Identification of an old first-generation logger through "show"; with `name` only its name.
    int ParseShowCommand(TextField<9>* name);
    // Capability word and data capacity from logger type and version. 1.
    int UpdateCapabilities();
    // Asks the device to change its baud rate; the caller follows with DSHostBaud.
    int SetBaudCommand(int rate);

    // The radio modem in AT command mode. Flags: 0x400 channel, 0x800 sub-channel, 0x1000 version;
    // in: what to handle, out: what succeeded.
    int Rq2Config(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction, uint32_t* flags);

    // Lends the open port to the loader host, which reaches a sensor's loader through a comm
    // device's bridge on this line. The port stays this object's: the borrower gives it back
    // (BSLRelease) before this object disconnects, closes or reopens it. Null members when closed.
    vexa::PortLoan LendPort() const;

    int DeviceLogin(TextField<9>* name, const char* secondText, uint8_t* baudIndex);
    int ConnectDevice(ConnectionBlock* block);
    int DisconnectDevice();

    // Logger settings: Read asks the logger into the field, Write sends the field to it.
    // 1, -1 when the logger lacks the capability (nothing is sent), or a negative code.
    int NameCommand(TextField<9>* name, Direction direction);
    int SNCommand(TextField<16>* serialNumber, Direction direction);
    int TraitCommand(uint32_t* trait, Direction direction);
    int WakeCommand(int32_t* interval, Direction direction);
    int PortsCommand(Bytes5* ports, Direction direction);
    int PADCCommand(int32_t* hertz, Direction direction);
    int DeviceIDCommand(TextField<9>* id, Direction direction);
    int DataParameterCommand(int32_t* value, Direction direction);
    int RmodeCommand(int32_t* mode, Direction direction);
    int MSRadioCommand(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction, uint32_t* flags);
    int DepthCommand(Bytes5* depths, Direction direction);
    int SiteCommand(TextField<26>* site, Direction direction);
    int LatitudeCommand(double* degrees, Direction direction);
    int LongitudeCommand(double* degrees, Direction direction);
    int TimeZoneCommand(int32_t* quarterHours, Direction direction);
    int APNCommand(TextField<36>* apn, Direction direction);
    int APNUserCommand(TextField<36>* user, Direction direction);
    int APNPasswdCommand(TextField<36>* password, Direction direction);
    int HostCommand(TextField<64>* host, Direction direction);
    int AuthKeyCommand(TextField<33>* key, Direction direction);
    int IPPortCommand(int32_t* port, Direction direction);
    int ReportCommand(int32_t* mode, Direction direction);
    int VexaBuildCommand(TextField<17>* build, Direction direction);
    // One first and one second factor per port.
    int ADCcalCommand(AdcCalibration which, Bytes5* first, Bytes5* second, Direction direction);

    // Reads or writes the settings of *mask; *mask becomes the settings handled.
    int DeviceSettings(DeviceRecord* record, uint32_t* mask, Direction direction);
    // The same with the direction as its number (0 read, 1 write; another gives -11).
    int DeviceSettings(DeviceRecord* record, uint32_t* mask, int direction)
    {
        return DeviceSettings(record, mask, static_cast<Direction>(direction));
    }
    // The logger clock in seconds since 2000-01-01 00:00:00 local time. Writing with no seconds
    // (or 0) sets the computer's time and hands it back.
    int DeviceTime(int64_t* seconds, Direction direction);
    int DeviceTime(int64_t* seconds, int direction) { return DeviceTime(seconds, static_cast<Direction>(direction)); }
    // Erases the logger's data after checking that it is still the device of the record.
    int EraseData();

    // -1 trait unknown, 1 fitted, 0 not.
    int HasRadio() const;
    int HasCellModem() const;

    const DeviceRecord& Record() const { return record_; }
    const Config& Configuration() const { return config_; }
    const ConnectionBlock& Connection() const { return connection_; }
    uint8_t ConnectionKind() const { return connection_.kind; }
    uint32_t CurrentTries() const { return tries_; }
    int ResetCount() const { return resetCount_; }

private:
    // What one send of DeviceCommand came to.
    struct Attempt {
        int result;    // the byte count, or a code
        int received;  // bytes of the answer
        bool heard;    // not silence
        bool again;    // worth another attempt
    };
    Attempt CommandAttempt(const char* command, char terminator, int waitMs);
    bool VerAnswerEnds(const vexa::device::VersionAnswer& answer, int& result, ShowStep show, uint32_t start,
                       const std::string& text, int elapsed);
    void StoreVersion(const vexa::device::VersionAnswer& answer);
    void StoreOldFirmware(ShowStep show, uint32_t start);
    int RadioLogin(TextField<9>* name, uint8_t* baudIndex);
    int SerialLogin(uint8_t* baudIndex);
    // What Rq2Config did in AT mode: the flags that worked, and a count of what did not.
    struct ModemItems {
        uint32_t succeeded = 0;
        unsigned failures = 0;
    };
    void ModemWrite(const int32_t* channel, const int32_t* subChannel, uint32_t wanted, ModemItems& items);
    void ModemRead(int32_t* channel, int32_t* subChannel, TextField<9>* version, uint32_t wanted, ModemItems& items);
    int RadioOverRadio(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction,
                       uint32_t* flags);
    int RadioOfOldLogger(int32_t* channel, int32_t* subChannel, TextField<9>* version, Direction direction,
                         uint32_t* flags);
    int RadioVersionRead(TextField<9>* version, uint32_t& succeeded, uint32_t& failed);
    // DeviceSettings' state between passes.
    struct SettingsPass {
        uint32_t working = 0;       // settings still to handle
        uint32_t done = 0;          // settings handled successfully
        int overall = 1;            // the result so far
        int last = 1;               // the last setting's result
        uint32_t previous = 0;      // working before the last pass: unchanged means stuck
        uint32_t savedWorking = 0;  // restored after a new login, so the same setting is asked again
        int savedOverall = 1;
        uint32_t retries = 0;       // logins again since the last setting that answered
    };
    bool NextSettingsPass(SettingsPass& pass);
    int DeviceTimeWrite(int64_t* seconds);
    int DeviceTimeRead(int64_t* seconds);

    using IntSetting = vexa::device::IntSetting;
    using TextSetting = vexa::device::TextSetting;

    // DeviceCommand into a string of at most size - 1 characters.
    int Exchange(const char* command, char terminator, int timeoutMs, int size, std::string& answer, int& elapsedMs);
    int IntCommand(const IntSetting& s, int32_t* field, Direction direction);
    int TextCommand(const TextSetting& s, char* field, std::size_t capacity, Direction direction);
    bool WriteSucceeded(const std::string& answer, bool okOrPrompt) const;
    bool Capable(uint32_t needs, bool needsCellModem) const;
    int FiveValues(const char* name, const char* get, const char* setPrefix, bool capable, uint8_t missingValue,
                   Bytes5* values, Direction direction);
    enum class Axis { Latitude, Longitude };
    int PositionCommand(Axis axis, double* degrees, Direction direction);
    int RunSetting(uint32_t bit, Direction direction);
    void ClearIdentification();
    void ClearRecord();
    bool OverRadio() const { return connection_.kind == vexa::device::ConnectionKind::Radio; }
    int MSRadioWrite(int32_t* channel, int32_t* subChannel, uint32_t flags, uint32_t& succeeded, uint32_t& failed);
    int MSRadioRead(int32_t* channel, int32_t* subChannel, TextField<9>* version, uint32_t flags,
                    uint32_t& succeeded, uint32_t& failed);
    int SettingsStep(uint32_t& working, uint32_t& done, Direction direction, bool& stop);

    int status_ = 1;
    Config config_;
    DeviceRecord record_;
    ConnectionBlock connection_;
    uint32_t tries_ = kDefaultSerialTries;
    int resetCount_ = 0;
    std::array<char, kAnswerBufferSize> answer_{};  // the last raw answer, terminated
};
