#pragma once
// Where the updater keeps its diagnostic log and the temporary settings file: the user's
// application-data folder followed by Halvern/VexaBSL, created when missing; the program's own
// folder when that cannot be had.

#include <string>

namespace vexa {

// The data folder, created when missing. `override` (a --data-dir option) is used instead when not empty.
std::string DataFolder(const std::string& override = {});

}  // namespace vexa
