// libFuzzer target: any bytes as the body of a version-finder file.

#include "VersionBodyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vexa::fuzz::ParseOneVersionBody(data, size);
    return 0;
}
