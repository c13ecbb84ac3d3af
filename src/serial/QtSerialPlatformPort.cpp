#include "serial/QtSerialPlatformPort.h"

#include <QString>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace vexa {

namespace {
// Like the original line time-outs: 100 ms plus 10 ms per byte for a synchronous write.
constexpr int kWriteConstantMs = 100;
constexpr int kWritePerByteMs = 10;
}  // namespace

int QtSerialPlatformPort::ErrorCode(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return 0;
    case QSerialPort::DeviceNotFoundError:
        return -PlatformError::FileNotFound;
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return -PlatformError::AccessDenied;
    case QSerialPort::UnsupportedOperationError:
        return -PlatformError::NotSupported;
    case QSerialPort::TimeoutError:
        return -PlatformError::SemaphoreTimeout;
    default:
        return -PlatformError::GeneralFailure;
    }
}

int QtSerialPlatformPort::Open(const std::string& name)
{
    port_.setPortName(QString::fromStdString(name));
    if (!port_.open(QIODevice::ReadWrite)) {
        // A device node without a working UART behind it (a /dev/ttyS* of a board without that
        // port) fails to open with an I/O error: the port is not there, rather than busy.
        if (port_.error() == QSerialPort::ResourceError)
            return -PlatformError::FileNotFound;
        const int rc = ErrorCode(port_.error());
        return rc != 0 ? rc : -PlatformError::GeneralFailure;
    }
    AskForLowLatency();
    return 1;
}

// A USB adapter with a latency timer (FTDI's default is 16 ms) holds back every acknowledgement of
// the upload; the low-latency flag, which the system grants without privileges, brings it to 1 ms
// for as long as the port is open. A line without the setting (a pseudo-terminal) refuses it
// harmlessly.
void QtSerialPlatformPort::AskForLowLatency()
{
#ifdef __linux__
    const int fd = static_cast<int>(port_.handle());
    serial_struct settings{};
    if (fd >= 0 && ioctl(fd, TIOCGSERIAL, &settings) == 0 && (settings.flags & ASYNC_LOW_LATENCY) == 0) {
        settings.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &settings);
    }
#endif
}

int QtSerialPlatformPort::Configure(int baud)
{
    const bool ok = port_.setBaudRate(baud) && port_.setDataBits(QSerialPort::Data8) &&
                    port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop) &&
                    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        port_.clearError();
        return -PlatformError::InvalidParameter;
    }
    // RTS on, as the devices expect; a line without modem lines refuses it harmlessly.
    port_.setRequestToSend(true);
    port_.clearError();
    return 1;
}

int QtSerialPlatformPort::SetDtr(bool on)
{
    if (!port_.setDataTerminalReady(on)) {
        port_.clearError();
        return -PlatformError::NotSupported;
    }
    return 1;
}

int QtSerialPlatformPort::Read(char* dst, std::size_t max, int firstByteWaitMs)
{
    if (!port_.isOpen())
        return -PlatformError::InvalidHandle;
    if (max == 0)
        return 0;
    if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(firstByteWaitMs)) {
        const QSerialPort::SerialPortError error = port_.error();
        if (error == QSerialPort::TimeoutError || error == QSerialPort::NoError) {
            port_.clearError();
            return 0;
        }
        return ErrorCode(error);
    }
    const qint64 got = port_.read(dst, static_cast<qint64>(max));
    if (got < 0)
        return ErrorCode(port_.error());
    return static_cast<int>(got);
}

int QtSerialPlatformPort::Write(const char* src, std::size_t count)
{
    if (!port_.isOpen())
        return -PlatformError::InvalidHandle;
    const qint64 queued = port_.write(src, static_cast<qint64>(count));
    if (queued < 0)
        return ErrorCode(port_.error());
    const int budgetMs = kWriteConstantMs + kWritePerByteMs * static_cast<int>(count);
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(budgetMs)) {
            const int rc = ErrorCode(port_.error());
            port_.clearError();
            return rc != 0 ? rc : -PlatformError::SemaphoreTimeout;
        }
    }
    return static_cast<int>(queued);
}

void QtSerialPlatformPort::PurgeInput()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Input);
}

int QtSerialPlatformPort::Close()
{
    if (port_.isOpen())
        port_.close();
    port_.clearError();
    return 1;
}

}  // namespace vexa
