/*
 * Streams the whole file buffer in binary mode, so bytes and line endings come back as stored.
 */
#include "TempDir.h"

#include <fstream>
#include <sstream>

namespace vexa::test {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vexa::test
