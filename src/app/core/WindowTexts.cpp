/*
 * Builds the window's instrument-naming texts by pasting the name into fixed phrases; only the
 * title reads the build configuration.
 */
#include "app/core/WindowTexts.h"

namespace vexa::app {

std::string ApplicationTitle(const BuildConfig& build)
{
    return CaptionName(build) + " Updater";
}

std::string HeadingText(const std::string& name)
{
    return "This utility updates " + name + " firmware to";
}

std::string PortListCaption(const std::string& name)
{
    return "Connect to " + name + " with Comm Port";
}

std::string ConnectInstruction(const std::string& name)
{
    return "Connect " + name + " to computer comm port.";
}

}  // namespace vexa::app
