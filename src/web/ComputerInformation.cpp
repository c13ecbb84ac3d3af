/*
 * Builds a one-line description of the running operating system. On Windows, ComputerInformation
 * reads the kernel's version record and passes it to WindowsInformation. WindowsInformation picks
 * a family name from the platform id and the major and minor numbers, then appends the
 * service-pack text and a shared version suffix. On other systems, Qt's product name is joined
 * with numbers parsed from Qt's version text. Both formatting functions take plain values, so they
 * can be called without querying the system.
 */
#include "web/ComputerInformation.h"

#include <QStringList>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vexa::web {

namespace {

QString VersionSuffix(int major, int minor, int build)
{
    return QString(" (Version %1.%2 build %3)").arg(major).arg(minor).arg(build);
}

// Any minor number other than the three listed gives an empty name, so the line then starts with
// the service pack or the version suffix.
QString NineFiveName(int major, int minor)
{
    if (major != 4)
        return "Unknown Win32 ";
    switch (minor) {
    case 0:
        return "Windows 95 ";
    case 10:
        return "Windows 98 ";
    case 90:
        return "Windows ME ";
    default:
        return {};
    }
}

QString NtName(int major, int minor)
{
    if (major <= 4)
        return QString("Windows NT %1.%2 ").arg(major).arg(minor);
    if (major == 5) {
        switch (minor) {
        case 0:
            return "Windows 2000 ";
        case 1:
            return "Windows XP ";
        case 2:
            return "Windows Server 2003 ";
        default:
            return {};
        }
    }
    // Every major 6 is named Vista whatever the minor. Majors 7 and above, 10 included, fall to
    // the unknown name: 10.0 build 19045 gives "Unknown WinNT  (Version 10.0 build 19045)" with
    // two spaces, because every name ends in a space.
    return major == 6 ? "Windows Vista " : "Unknown WinNT ";
}

}  // namespace

QString WindowsInformation(const WindowsVersion& v)
{
    int build = v.build;
    QString name;
    switch (v.platformId) {
    case 1:
        name = NineFiveName(v.major, v.minor);
        // In this family only the low 16 bits are kept as the build, so 0x00040003 becomes 3.
        build &= 0xFFFF;
        break;
    case 2:
        name = NtName(v.major, v.minor);
        break;
    default:
        name = "Unknown Windows Platform ";
        break;
    }
    return name + v.servicePack + VersionSuffix(v.major, v.minor, build);
}

QString OtherSystemInformation(const QString& productName, const QString& productVersion)
{
    const QStringList parts = productVersion.split('.');
    // A missing part, or a part that is not a number, counts as 0, so "12" gives "(Version 12.0
    // build 0)".
    const auto part = [&](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    return productName + VersionSuffix(part(0), part(1), part(2));
}

QString ComputerInformation()
{
#ifdef Q_OS_WIN
    // GetVersionEx reports what the program's manifest allows; the kernel's query tells the truth.
    RTL_OSVERSIONINFOW info{};
    // The size field must be set before the call so the routine knows which record layout it is
    // filling.
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFunction = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // If the lookup fails the record stays zeroed, which gives "Unknown Windows Platform  (Version
    // 0.0 build 0)".
    if (rtlGetVersion != nullptr)
        rtlGetVersion(&info);
    return WindowsInformation({static_cast<int>(info.dwPlatformId), static_cast<int>(info.dwMajorVersion),
                               static_cast<int>(info.dwMinorVersion), static_cast<int>(info.dwBuildNumber),
                               QString::fromWCharArray(info.szCSDVersion)});
#else
    return OtherSystemInformation(QSysInfo::prettyProductName(), QSysInfo::productVersion());
#endif
}

}  // namespace vexa::web
