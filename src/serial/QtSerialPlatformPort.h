#pragma once
// The real platform port on QSerialPort. Qt opens the device exclusively (a lock file beside
// the system's other serial programs), so a port held elsewhere fails with access denied.

#include "serial/PlatformPort.h"

#include <QSerialPort>

namespace vexa {

class QtSerialPlatformPort final : public PlatformPort {
public:
    int Open(const std::string& name) override;
    int Configure(int baud) override;
    int SetDtr(bool on) override;
    int Read(char* dst, std::size_t max, int firstByteWaitMs) override;
    int Write(const char* src, std::size_t count) override;
    void PurgeInput() override;
    int Close() override;

    // The negated platform code for a Qt serial-port error.
    static int ErrorCode(QSerialPort::SerialPortError error);

private:
    void AskForLowLatency();

    QSerialPort port_;
};

}  // namespace vexa
