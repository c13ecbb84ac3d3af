// The port's facts on Linux: sysfs for the driver and the latency timer, the device node's owner and
// mode, the group database and this session's groups, /proc for the processes holding the node and
// for a running modem manager. USB identity from Qt's port information.

#include "serial/PortFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace vexa {

namespace {

std::string ReadLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed().toStdString();
}

// The node's name under /sys/class/tty: "ttyUSB0" for "/dev/ttyUSB0" or a link to it.
QString TtyName(const std::string& portName)
{
    const QString target = QFileInfo(QString::fromStdString(portName)).canonicalFilePath();
    return QFileInfo(target.isEmpty() ? QString::fromStdString(portName) : target).fileName();
}

void AddUsbIdentity(PortFacts& facts)
{
    const QString tty = TtyName(facts.name);
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.portName() != tty)
            continue;
        facts.description = info.description().toStdString();
        facts.manufacturer = info.manufacturer().toStdString();
        facts.serialNumber = info.serialNumber().toStdString();
        facts.usb = info.hasVendorIdentifier();
        facts.vendorId = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
        facts.productId = info.hasProductIdentifier() ? info.productIdentifier() : 0;
    }
    const QString device = "/sys/class/tty/" + tty + "/device";
    facts.driver = QFileInfo(QFileInfo(device + "/driver").symLinkTarget()).fileName().toStdString();
    const QString latency = device + "/latency_timer";
    if (QFileInfo::exists(latency)) {
        bool ok = false;
        const int ms = QString::fromStdString(ReadLine(latency)).toInt(&ok);
        if (ok) {
            facts.latencyTimerMs = ms;
            facts.latencyTimerPath = "/sys/bus/usb-serial/devices/" + tty.toStdString() + "/latency_timer";
        }
    }
}

void AddAccess(PortFacts& facts, const struct stat& node)
{
    facts.userMayOpen = access(facts.name.c_str(), R_OK | W_OK) == 0;
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr)
        facts.user = pw->pw_name;
    const gid_t owner = node.st_gid;
    if (const group* gr = getgrgid(owner); gr != nullptr)
        facts.group = gr->gr_name;
    // This session's groups: what the kernel checks now.
    std::vector<gid_t> session(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int count = getgroups(static_cast<int>(session.size()), session.data());
    session.resize(static_cast<std::size_t>(std::max(count, 0)));
    facts.groupInSession = getegid() == owner || std::find(session.begin(), session.end(), owner) != session.end();
    // The account's groups: what the next login will carry.
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr) {
        int n = 64;
        std::vector<gid_t> account(static_cast<std::size_t>(n));
        if (getgrouplist(pw->pw_name, pw->pw_gid, account.data(), &n) < 0 && n > 0) {
            account.resize(static_cast<std::size_t>(n));
            getgrouplist(pw->pw_name, pw->pw_gid, account.data(), &n);
        }
        account.resize(static_cast<std::size_t>(std::max(n, 0)));
        facts.userInGroup = std::find(account.begin(), account.end(), owner) != account.end();
    }
}

// Every process with a descriptor on the node (as far as this user may look into /proc).
void AddHolders(PortFacts& facts, const struct stat& node)
{
    const QDir proc("/proc");
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int id = pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QDir fds("/proc/" + pid + "/fd");
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat held {};
            if (stat(fds.filePath(fd).toLocal8Bit().constData(), &held) == 0 && S_ISCHR(held.st_mode) &&
                held.st_rdev == node.st_rdev) {
                facts.holders.push_back({id, ReadLine("/proc/" + pid + "/comm")});
                break;
            }
        }
    }
}

}  // namespace

PortFacts GatherPortFacts(const std::string& portName)
{
    PortFacts facts;
    facts.name = portName;
    facts.known = true;
    struct stat node {};
    facts.exists = stat(portName.c_str(), &node) == 0;
    if (!facts.exists)
        return facts;
    AddUsbIdentity(facts);
    AddAccess(facts, node);
    if (S_ISCHR(node.st_mode))
        AddHolders(facts, node);
    return facts;
}

SystemFacts GatherSystemFacts()
{
    SystemFacts facts;
    facts.known = true;
    const QDir proc("/proc");
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string program = ReadLine("/proc/" + pid + "/comm");
        if (program == "ModemManager") {
            facts.modemManager = program;
            break;
        }
    }
    return facts;
}

}  // namespace vexa
