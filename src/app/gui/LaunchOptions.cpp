/*
 * Turns the arguments into LaunchOptions in one pass. --port may repeat and adds a port each time;
 * a later --data-dir or --screenshot replaces an earlier one.
 */
#include "app/gui/LaunchOptions.h"

namespace vexa::gui {

LaunchOptions ParseLaunchArguments(const std::vector<std::string>& arguments)
{
    LaunchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A value-taking option given last, as a trailing --port, goes to the core's arguments.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--port" && hasValue)
            options.ports.push_back(arguments[++i]);
        else if (argument == "--data-dir" && hasValue)
            options.dataDir = arguments[++i];
        else if (argument == "--screenshot" && hasValue)
            options.screenshot = arguments[++i];
        else if (argument == "--demo")
            options.demo = true;
        else
            options.arguments.push_back(argument);
    }
    return options;
}

}  // namespace vexa::gui
