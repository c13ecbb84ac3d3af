#pragma once
// A file written whole or not at all. Once a device's flash is erased its settings file is the only
// copy of its settings: a crash, a kill, a pulled power cord or a full disk at any moment must leave
// either the complete new file or the complete earlier one, never a part of one.

#include <string_view>

namespace vexa::instrument {

// Writes `text` beside `path` ("<path>.new"), flushes it to the disk and renames it over `path`.
// 0, or the system's error number (nothing at `path` changed, and nothing is left beside it).
int WriteWholeFile(const char* path, std::string_view text);

}  // namespace vexa::instrument
