// libFuzzer target: any bytes as a logger's answers.

#include "DeviceAnswerFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vexa::fuzz::AnswerOneDevice(data, size);
    return 0;
}
