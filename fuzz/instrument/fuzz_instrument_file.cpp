// libFuzzer target: any bytes as a settings file.

#include "InstrumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vexa::fuzz::ReadOneSettingsFile(data, size);
    return 0;
}
