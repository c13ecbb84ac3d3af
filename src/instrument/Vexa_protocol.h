#pragma once
// The per-instrument layer above the device command layer: connects to whatever instrument or
// logger is on the chosen port, identifies it against the device-type table, decides whether it
// may be updated, logs into instruments that need an access code, captures and restores the
// device's settings (through a settings file that outlives an interrupted run), and runs the
// small checks around a firmware transfer: self-test, battery, data erase, clock.
//
// Status codes (codes of the layers below pass through unchanged):
//    1   success (some operations return a positive count or value)
//    0   nothing done (no bits requested, an empty record list)
//   -1   the device reports corrupt program code
//   -10  missing argument (port name, record, path, list, output)
//   -11  unknown record kind
//   -12  the device refused the serial number
//   -13  not available for this device type
//   -20  nothing answered on the port
//   -25  access-code login failed
//   -30  answer not recognised; settings file of another type; computer clock unreadable
//   -35  some settings could not be read or written
//   -36  the logger reports it is not initialised
//   -60  no memory for records or file text (also: a settings file far too large to be one)
//   -65  the device reports a broken data memory ("DataFlash FAIL")
//   -80, -81  the firmware loader is listening instead of the application
//   -102, -105, -106  settings file not found, access denied, bad handle
//   -120 device type not supported or firmware too old to update

#include "instrument/InstrumentSettings.h"
#include "device/NIMBO_Protocol.h"
#include "instrument/TypeRecord.h"
#include "sdi12/VexaSDI12.h"

#include <cstdint>
#include <string>
#include <string_view>

class VexaLog;

class Vexa_protocol {
public:
    using TypeRecord = vexa::TypeRecord;
    using InstrumentSettings = vexa::instrument::InstrumentSettings;
    using RecordList = vexa::instrument::RecordList;

    static constexpr int kVersionTextSize = 21;
    static constexpr int kSerialNumberChars = 15;

    explicit Vexa_protocol(VexaLog* log);
    ~Vexa_protocol() = default;
    Vexa_protocol(const Vexa_protocol&) = delete;
    Vexa_protocol& operator=(const Vexa_protocol&) = delete;

    // Connection and identification.
    // `baudIndex` as the command layer's (2 = 9600); `serialTries` 0 means 3.
    int DPConnect(const char* portName, uint8_t baudIndex, uint32_t serialTries, TypeRecord* record);
    int AccessCodeLogin();
    int DPDisconnect(bool sendLogout);
    int IdentifyType(const char* versionText, TypeRecord* record) const;
    static void FillTypeRecord(unsigned code, uint32_t version, TypeRecord* record);

    // Checks and maintenance.
    int DPCheckFirmware(int checkMode);
    int DPCheckBattery(int* percent);
    int DPEraseData();
    int DPSetTime();
    // The first line of the answer to `command` (sent with a carriage return), at most `maxChars`
    // characters into `destination` (which holds maxChars + 1).
    int GetValueString(const char* command, int timeoutMs, char* destination, int maxChars);
    int GetValueLong(const char* command, int timeoutMs, long* value);

    // Settings capture and restore.
    int DPSaveInfo(const char* path);
    int DPRestoreInfo(const char* path, const char* newSerialNumber);
    int GetInstInfo(uint32_t bits);
    int SetInstInfo(uint32_t bits);
    int SendSetCommand(const char* text);
    int GetRecords_Serial(RecordList* list, int kind);
    int SetRecords_Serial(RecordList* list, int kind);
    int GetRecords_File(RecordList* list, int kind, std::string_view fileText);
    int AlphabetizeRecords(RecordList* list, int kind);
    int ExtractNames(RecordList* list, int kind);
    int WriteInfoFile(const char* path);
    int ReadInfoFile(const char* path);

    // The digital-sensor sequence works on the sensor behind the comm device it connected to: it
    // makes the settings save and restore take the digital-sensor path.
    void SetDeviceTypeCode(uint8_t code) { typeCode_ = code; }

    // Forgets what an earlier run captured (logger record, settings, records), so that a restore
    // reads the settings file rather than another device's settings held in memory.
    void ClearCapture();

    // State.
    bool Connected() const { return connected_ != 0; }
    uint8_t TypeCode() const { return typeCode_; }
    const TypeRecord& Type() const { return typeRecord_; }
    std::string_view VersionText() const { return vexa::instrument::TextOf(versionText_); }
    int32_t VersionNumber() const { return versionNumber_; }
    NIMBO_Protocol& Device() { return device_; }
    VexaSDI12& Sdi() { return sdi_; }
    const NIMBO_Protocol::DeviceRecord& LoggerRecord() const { return loggerRecord_; }
    const InstrumentSettings& Settings() const { return settings_; }
    InstrumentSettings& Settings() { return settings_; }
    uint32_t SettingsFlags() const { return settingsFlags_; }
    const RecordList& Records(int kind) const { return kind == vexa::instrument::kEquations ? equations_ : users_; }
    bool Captured() const { return captured_ != 0; }
    uint32_t SavedFlags() const { return savedFlags_; }

private:
    // One "set" exchange; 1 when the device answered "OK".
    int SetExchange(const char* command, int timeoutMs, int attempts, int& elapsed);
    int ReadSetting(uint32_t bit);
    int WriteSetting(uint32_t bit);
    int ReadSerialNumber();
    int WriteText(const char* what, const char* format, std::string_view value);
    int WriteNumber(const char* what, const char* format, long value);
    int SaveCapture(uint32_t& flags);
    int RestoreLogger(const char* newSerialNumber);
    int RestoreInstrument(const char* newSerialNumber);
    void ClearSettings();
    RecordList* ListOf(int kind) { return kind == vexa::instrument::kEquations ? &equations_ : &users_; }

    NIMBO_Protocol device_;
    VexaSDI12 sdi_;
    NIMBO_Protocol::DeviceRecord loggerRecord_{};
    int8_t loggerType_ = 0;
    int32_t versionNumber_ = 0;
    uint8_t connected_ = 0;
    vexa::instrument::Text<kVersionTextSize - 1> versionText_{};
    uint8_t typeCode_ = 0;
    TypeRecord typeRecord_{};
    InstrumentSettings settings_{};
    uint32_t settingsFlags_ = 0;
    RecordList equations_;
    RecordList users_;
    uint8_t captured_ = 0;
    uint32_t savedFlags_ = 0;
    VexaLog* log_ = nullptr;
};
