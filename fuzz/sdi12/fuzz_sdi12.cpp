// libFuzzer target: any bytes as the reply of an SDI-12 sensor.

#include "SDIReplyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vexa::fuzz::ReadOneSDIReply(data, size);
    return 0;
}
