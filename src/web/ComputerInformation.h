#pragma once
// The operating system the feedback was sent from, as one line.

#include <QString>

namespace vexa::web {

// What the Windows version query reports.
struct WindowsVersion {
    int platformId = 0;  // 1: the 95 family, 2: the NT family
    int major = 0;
    int minor = 0;
    int build = 0;
    QString servicePack;
};

// "Windows XP Service Pack 3 (Version 5.1 build 2600)".
QString WindowsInformation(const WindowsVersion& version);
// Elsewhere: the system's own name, then " (Version M.m build B)" from its version text
// ("12", "14.2.1"), 0 for a part it lacks.
QString OtherSystemInformation(const QString& productName, const QString& productVersion);

// This computer's line.
QString ComputerInformation();

}  // namespace vexa::web
