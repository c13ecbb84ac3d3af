#pragma once
// One SDI-12 digital sensor behind a comm device (a NIMBO comm device or a Readix reader) on a
// serial port: the device passes SDI-12 text commands through to the sensor and its replies, ended
// by a carriage return, back. All commands go to the wildcard address "?" (the one sensor on the
// line answers) except the address change, which goes to "0".
//
// Status codes: the list and their names are in sdi12/SDIStatus.h.

#include "device/DeviceRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class NIMBO_Protocol;
class VexaLog;

class VexaSDI12 {
public:
    template <std::size_t N>
    using TextField = vexa::device::TextField<N>;

    static constexpr uint32_t kDefaultTimeoutMs = 2000;  // for the carriage return of a reply
    static constexpr uint32_t kDefaultAttempts = 5;      // per exchange and per write
    static constexpr int kReplyCapacity = 256;           // bytes of one reply
    static constexpr int kSensorNameSize = 32;           // SensorName's buffer, terminator included
    static constexpr std::size_t kCalibrationCapacity = 512;

    // Neither is owned; `log` may be null. `device` is used only as the open serial port.
    VexaSDI12(VexaLog* log, NIMBO_Protocol* device);
    ~VexaSDI12() = default;
    VexaSDI12(const VexaSDI12&) = delete;
    VexaSDI12& operator=(const VexaSDI12&) = delete;

    // One exchange with its wake character and "?!" recovery. The bytes received, or a negative
    // code. `reply` (may be null) gets at most *replySize - 1 characters, terminated, and
    // *replySize their count; on failure it is emptied. *elapsedMs gets the time spent.
    int SDISendCommand(const char* command, char* reply, int* replySize, int* elapsedMs);

    // The firmware version from the identification (also fills address and info).
    int SDIGetSensorVersion();
    int SDISetSensorAddress(char address);
    // 1, 0 for a sensor without calibration, or a negative code.
    int SDIGetSensorCalibration();
    // Old X4 form to the current one, below version 340. 1, 0 from 340 on, -30 when not convertible.
    int SDIConvertCalibration();
    // Writes X5 (`x5`, or calX4 when null), then Xb and Xg where the type has them.
    int SDISetSensorCalibration(const char* x5);
    int SDIGetSensorSN();
    int SDISetSensorSN();
    int SDIGetSensorType();
    // `type`: a type code, or a family code 260..264 resolved against the sensor's type.
    int SDISetSensorType(uint32_t type);
    // Starts the sensor's loader and opens the comm device's bridge to it. 1 or -112.
    int SDIInvokeVexaBSL();
    // 1 good, -66 corrupt, -1 no verdict, or an exchange failure.
    int SDICheckBinary();
    int SDISaveSensorInfo();
    int SDIRestoreSensorInfo();

    // The display name of a type code into `name` (kSensorNameSize bytes). 1, or -10 without a buffer.
    static int SensorName(uint32_t code, char* name, int capacity = kSensorNameSize);
    static std::string SensorName(uint32_t code);

    // The saved description of the sensor.
    char Address() const { return address_; }
    std::string_view Info() const { return vexa::device::TextOf(info_); }
    std::string_view CalX4() const { return vexa::device::TextOf(calX4_); }
    std::string_view CalXa() const { return vexa::device::TextOf(calXa_); }
    std::string_view CalXg() const { return vexa::device::TextOf(calXg_); }
    bool HasXg() const { return hasXg_; }
    std::string_view SerialNumber() const { return vexa::device::TextOf(serialNumber_); }
    uint8_t SensorType() const { return sensorType_; }
    int SensorVersion() const { return sensorVersion_; }
    bool NumericType() const { return numericType_; }
    // The last reply read by SDISendCommand.
    std::string_view Response() const { return vexa::device::TextOf(response_); }

    uint32_t TimeoutMs() const { return timeoutMs_; }
    void SetTimeoutMs(uint32_t ms) { timeoutMs_ = ms; }
    uint32_t Attempts() const { return attempts_; }
    void SetAttempts(uint32_t attempts) { attempts_ = attempts; }

    // Stores a description to restore (a description read back from a settings file).
    void SetSerialNumber(std::string_view text) { vexa::device::StoreText(serialNumber_, text); }
    void SetCalX4(std::string_view text) { vexa::device::StoreText(calX4_, text); }
    void SetCalXa(std::string_view text) { vexa::device::StoreText(calXa_, text); }
    void SetCalXg(std::string_view text, bool has)
    {
        vexa::device::StoreText(calXg_, text);
        hasXg_ = has;
    }
    void SetAddress(char address) { address_ = address; }
    void SetSensorType(uint8_t type, bool numeric)
    {
        sensorType_ = type;
        numericType_ = numeric;
    }
    void SetSensorVersion(int version) { sensorVersion_ = version; }

private:
    // An exchange into `reply`; the bytes received or a negative code.
    int Exchange(const char* command, std::string& reply);
    int Recover();
    int ReadReply(int timeoutMs);
    int CopyReply(const char* command, char* reply, int capacity, int received);
    struct WriteOutcome {
        int result;     // 1 confirmed, or a negative code
        int lastError;  // the last exchange's code when it failed, else 0
    };
    // Sends `command` until the sensor confirms it with "OK".
    WriteOutcome WriteConfirmed(const std::string& command);
    int ReadXa();
    void ReadXg();
    int TypeFallback();

    // Field order follows the sensor record.
    char address_ = 0;
    TextField<37> info_{};
    TextField<kCalibrationCapacity + 1> calX4_{};
    TextField<kCalibrationCapacity + 1> calXa_{};
    TextField<kCalibrationCapacity + 1> calXg_{};
    bool hasXg_ = false;
    TextField<33> serialNumber_{};
    uint8_t sensorType_ = 0;
    int32_t sensorVersion_ = 0;
    bool numericType_ = false;
    VexaLog* log_ = nullptr;
    NIMBO_Protocol* device_ = nullptr;
    TextField<kReplyCapacity + 1> response_{};
    uint32_t timeoutMs_ = kDefaultTimeoutMs;
    uint32_t attempts_ = kDefaultAttempts;
};
