// libFuzzer target: any bytes as an instrument's answers to the value readers and checks.

#include "InstrumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    vexa::fuzz::AnswerOneInstrument(data, size);
    return 0;
}
