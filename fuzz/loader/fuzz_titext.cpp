// libFuzzer target: any bytes as a TI-Text firmware file.

#include "TITextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vexa::fuzz::ConvertOneTIText(data, size);
    return 0;
}
