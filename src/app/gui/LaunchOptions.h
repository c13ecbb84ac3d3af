#pragma once
// The window's command line. Its own options take a value after them; everything else goes to the
// core, which acts on "-factory" and "-rep" exactly as written and ignores the rest.

#include <string>
#include <vector>

namespace vexa::gui {

struct LaunchOptions {
    std::vector<std::string> arguments;  // for the core's switches
    std::vector<std::string> ports;      // --port PATH: ports the enumeration cannot list
    std::string dataDir;                 // --data-dir DIR
    bool demo = false;                   // --demo: a simulated instrument on a pseudo-terminal
    std::string screenshot;              // --screenshot FILE: the screen a moment after start, then quit
};

// `arguments` without the program's name.
LaunchOptions ParseLaunchArguments(const std::vector<std::string>& arguments);

}  // namespace vexa::gui
