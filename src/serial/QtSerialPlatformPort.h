#pragma once
// The real platform port on QSerialPort. Qt opens the device exclusively (a lock file beside
// the system's other serial programs), so a port held elsewhere fails with access denied.

#include "serial/PlatformPort.h"

#include <QSerialPort>

namespace vexa {

class QtSerialPlatformPort final : public PlatformPort {
public:
    int open(const std::string& name) override;
    int configure(int baud) override;
    int setDtr(bool on) override;
    int read(char* dst, std::size_t max, int firstByteWaitMs) override;
    int write(const char* src, std::size_t count) override;
    void purgeInput() override;
    int close() override;

    // The negated platform code for a Qt serial-port error.
    static int errorCode(QSerialPort::SerialPortError error);

private:
    QSerialPort port_;
};

}  // namespace vexa
