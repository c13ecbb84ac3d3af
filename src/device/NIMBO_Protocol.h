#pragma once
// The host side of the ASCII line protocol of the maker's loggers, comm devices and instruments:
// one object is both the open serial port and the command layer. Every command is a text line
// ended by a carriage return; the device answers with text and, when ready for the next command,
// the prompt ">".
//
// Status codes (serial-layer codes and negated platform codes pass through unchanged):
//    1   success (DeviceCommand returns the byte count instead)
//   -1   capability missing; baud change on old firmware; "OK" missing when leaving AT mode;
//        DeviceSettings did nothing although asked; ADC calibration read but not valid
//   -10  missing argument, unknown connection kind
//   -11  parameter out of range; ParseShowCommand on new firmware; negative interval or rate;
//        malformed authentication key
//   -12  trait written without its capability; radio parameters written over a radio link
//   -13  connection kind not supported; a version below 1.10 in ParseShowCommand
//   -20  nothing listening, or the host could not change its baud rate
//   -21  every attempt silent; the logger stopped answering and a new login failed
//   -22  a silent attempt; no answer to the query
//   -23  the radio modem did not enter AT mode or configure; radio read on a logger without radio
//   -30  answer not recognised, or without the success text or a readable value
//   -31  empty answer (carriage return, carriage return, ">"), or an empty value
//   -32  own command heard back (echo), or a one-character answer to "get -ver"
//   -33  a relay must be active
//   -34  the device answered "ERROR", "Unsupported" or "?"
//   -35  partly done: some settings (or radio modem items) failed, others succeeded
//   -36  the name read got an empty answer (an uninitialised logger)
//   -37  EraseData: the identity is unreadable or different
//   -45  the logger reports that no radio is fitted
//   -50 -51 -52 -53 -54 -56  device-name rules (control or delete character, forbidden
//        punctuation, reserved word, empty, longer than 8, non-ASCII)
//   -65  EraseData: the data memory is broken or did not answer
//   -80  the firmware loader answered ("+" answer); -81 the same ("$" answer, twice)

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
}  // namespace vexa::device

class NIMBO_Protocol : public VexaSerial {
public:
    using DeviceRecord = vexa::device::DeviceRecord;
    template <std::size_t N>
    using TextField = vexa::device::TextField<N>;
    using Bytes5 = std::array<uint8_t, 5>;

    static constexpr int kAnswerBufferSize = 2049;
    static constexpr uint32_t kMaxTries = 12;
    static constexpr uint32_t kDefaultSerialTries = 3;
    static constexpr uint32_t kDefaultRadioTries = 5;
    static constexpr uint32_t kMaxExtraTimeoutMs = 30000;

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

    // set 0 copies the configuration out; set 1 checks and stores it (-11 changes nothing).
    int ConfigureProtocol(Config* block, int set);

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
    int VerCommand(int skipShow);
    // Identification of an old first-generation logger through "show"; with `name` only its name.
    int ParseShowCommand(TextField<9>* name);
    // Capability word and data capacity from logger type and version. 1.
    int UpdateCapabilities();
    // Asks the device to change its baud rate; the caller follows with DSHostBaud.
    int SetBaudCommand(int rate);

    // The radio modem in AT command mode. Flags: 0x400 channel, 0x800 sub-channel, 0x1000 version;
    // in: what to handle, out: what succeeded.
    int Rq2Config(int32_t* channel, int32_t* subChannel, TextField<9>* version, int set, uint32_t* flags);

    int DeviceLogin(TextField<9>* name, const char* secondText, uint8_t* baudIndex);
    int ConnectDevice(ConnectionBlock* block);
    int DisconnectDevice();

    // Logger settings: direction 0 reads the logger into the field, 1 writes the field to it.
    // 1, -1 when the logger lacks the capability (nothing is sent), or a negative code.
    int NameCommand(TextField<9>* name, int direction);
    int SNCommand(TextField<16>* serialNumber, int direction);
    int TraitCommand(uint32_t* trait, int direction);
    int WakeCommand(int32_t* interval, int direction);
    int PortsCommand(Bytes5* ports, int direction);
    int PADCCommand(int32_t* hertz, int direction);
    int DeviceIDCommand(TextField<9>* id, int direction);
    int DataParameterCommand(int32_t* value, int direction);
    int RmodeCommand(int32_t* mode, int direction);
    int MSRadioCommand(int32_t* channel, int32_t* subChannel, TextField<9>* version, int direction, uint32_t* flags);
    int DepthCommand(Bytes5* depths, int direction);
    int SiteCommand(TextField<26>* site, int direction);
    int LatitudeCommand(double* degrees, int direction);
    int LongitudeCommand(double* degrees, int direction);
    int TimeZoneCommand(int32_t* quarterHours, int direction);
    int APNCommand(TextField<36>* apn, int direction);
    int APNUserCommand(TextField<36>* user, int direction);
    int APNPasswdCommand(TextField<36>* password, int direction);
    int HostCommand(TextField<64>* host, int direction);
    int AuthKeyCommand(TextField<33>* key, int direction);
    int IPPortCommand(int32_t* port, int direction);
    int ReportCommand(int32_t* mode, int direction);
    int VexaBuildCommand(TextField<17>* build, int direction);
    // which: 1 "-adc30", 2 "-adc15"; one first and one second factor per port.
    int ADCcalCommand(int which, Bytes5* first, Bytes5* second, int direction);

    // Reads (0) or writes (1) the settings of *mask; *mask becomes the settings handled.
    int DeviceSettings(DeviceRecord* record, uint32_t* mask, int direction);
    // The logger clock in seconds since 2000-01-01 00:00:00 local time. Writing with no seconds
    // (or 0) sets the computer's time and hands it back.
    int DeviceTime(int64_t* seconds, int direction);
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
    using IntSetting = vexa::device::IntSetting;
    using TextSetting = vexa::device::TextSetting;

    // DeviceCommand into a string of at most size - 1 characters.
    int Exchange(const char* command, char terminator, int timeoutMs, int size, std::string& answer, int& elapsedMs);
    int IntCommand(const IntSetting& s, int32_t* field, int direction);
    int TextCommand(const TextSetting& s, char* field, std::size_t capacity, int direction);
    bool WriteSucceeded(const std::string& answer, bool okOrPrompt) const;
    bool Capable(uint32_t needs, bool needsCellModem) const;
    int FiveValues(const char* name, const char* get, const char* setPrefix, bool capable, uint8_t missingValue,
                   Bytes5* values, int direction);
    int PositionCommand(bool latitude, double* degrees, int direction);
    int RunSetting(uint32_t bit, int direction);
    void ClearIdentification();
    void ClearRecord();
    bool OverRadio() const { return connection_.kind == vexa::device::ConnectionKind::Radio; }
    int MSRadioWrite(int32_t* channel, int32_t* subChannel, uint32_t flags, uint32_t& succeeded, uint32_t& failed);
    int MSRadioRead(int32_t* channel, int32_t* subChannel, TextField<9>* version, uint32_t flags,
                    uint32_t& succeeded, uint32_t& failed);
    int SettingsStep(uint32_t& working, uint32_t& done, int direction, bool& stop);

    int status_ = 1;
    Config config_;
    DeviceRecord record_;
    ConnectionBlock connection_;
    uint32_t tries_ = kDefaultSerialTries;
    int resetCount_ = 0;
    std::array<char, kAnswerBufferSize> answer_{};  // the last raw answer, terminated
};
