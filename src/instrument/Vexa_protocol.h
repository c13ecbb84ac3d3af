#pragma once
// The per-instrument layer above the device command layer: connects to whatever instrument or
// logger is on the chosen port, identifies it against the device-type table, decides whether it
// may be updated, logs into instruments that need an access code, captures and restores the
// device's settings (through a settings file that outlives an interrupted run), and runs the
// small checks around a firmware transfer: self-test, battery, data erase, clock.
// Its status codes are listed and named in instrument/DPStatus.h.

#include "instrument/InstrumentSettings.h"
#include "device/NIMBO_Protocol.h"
#include "instrument/DPStatus.h"
#include "instrument/TypeRecord.h"
#include "sdi12/VexaSDI12.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class VexaLog;

namespace vexa::instrument {
class SettingsText;
}

class Vexa_protocol {
public:
    using TypeRecord = vexa::TypeRecord;
    using InstrumentSettings = vexa::instrument::InstrumentSettings;
    using RecordList = vexa::instrument::RecordList;
    using RecordKind = vexa::instrument::RecordKind;
    using SelfTestMode = vexa::SelfTestMode;
    // Whether DPDisconnect logs out of a device that needed the access code.
    enum class Logout : uint8_t { Skip, Send };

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
    int DPDisconnect(Logout logout);
    int IdentifyType(const char* versionText, TypeRecord* record) const;
    static void FillTypeRecord(unsigned code, uint32_t version, TypeRecord* record);

    // Checks and maintenance.
    int DPCheckFirmware(SelfTestMode mode);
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
    int GetRecords_Serial(RecordList* list, RecordKind kind);
    int SetRecords_Serial(RecordList* list, RecordKind kind);
    int GetRecords_File(RecordList* list, RecordKind kind, std::string_view fileText);
    int AlphabetizeRecords(RecordList* list, RecordKind kind);
    int ExtractNames(RecordList* list, RecordKind kind);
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
    const RecordList& Records(RecordKind kind) const
    {
        return kind == vexa::instrument::kEquations ? equations_ : users_;
    }
    bool Captured() const { return captured_ != 0; }
    uint32_t SavedFlags() const { return savedFlags_; }

private:
    // One "set" exchange; 1 when the device answered "OK".
    int SetExchange(const char* command, int timeoutMs, int attempts, int& elapsed);
    // One instrument setting each, by its bit; and the settings read or written apart.
    int ReadSetting(uint32_t bit);
    int ReadText(const char* command, char* slot, std::size_t slotSize, std::size_t chars);
    int ReadSerialNumber();
    int ReadLaser();
    int ReadCalibration();
    int ReadP();
    int WriteSetting(uint32_t bit);
    int WriteText(const char* what, const char* option, std::string_view value);
    int WriteNumber(const char* what, const char* option, long value);
    int WriteSerialNumber();
    int WriteLaser();
    int WriteCalibration();
    int WriteP();
    int WriteRecords(RecordKind kind);
    int SaveCapture(uint32_t& flags);
    void ZeroHygrel8SensorType();
    int RestoreLogger(const char* newSerialNumber);
    int RestoreInstrument(const char* newSerialNumber);
    void ClearSettings();
    // The settings file: its whole text, and reading it back by section.
    std::string SettingsFileText() const;
    int ReadSettingsFileText(const char* path, std::string& text);
    int ReadLoggerFile(const vexa::instrument::SettingsText& file, std::optional<uint32_t> saved);
    int ReadSensorFile(const vexa::instrument::SettingsText& file);
    int ReadInstrumentFile(const vexa::instrument::SettingsText& file, std::string_view text,
                           std::optional<uint32_t> saved);
    uint32_t ReadRecordLists(std::string_view text, uint32_t wanted, bool flagsSaved);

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
