#pragma once
// The texts of the main window's labels that name the instrument, and its port list's stand-in
// entry. They follow the instrument name, which a loaded firmware file may change.

#include "app/core/BuildConfig.h"

#include <string>

namespace vexa::app {

// The port list's only entry when no port was found.
inline constexpr const char* kNoCommPortsText = "No Comm Ports Found";

// The application's title (the task bar): "Hygrel 8 LZR Updater".
std::string ApplicationTitle(const BuildConfig& build = kBuild);
// The heading line above the image title: "This utility updates Hygrel 8 LZR firmware to".
std::string HeadingText(const std::string& name);
// The port list's caption: "Connect to Hygrel 8 LZR with Comm Port".
std::string PortListCaption(const std::string& name);
// The instruction line while idle: "Connect Hygrel 8 LZR to computer comm port.".
std::string ConnectInstruction(const std::string& name);

}  // namespace vexa::app
