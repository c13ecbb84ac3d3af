#pragma once
// One input through the TI-Text converter, checking what a result must satisfy. Shared by the
// libFuzzer target and the replay test that runs in every build.

#include <cstddef>
#include <cstdint>

namespace vexa::fuzz {

// Aborts when the converter's result breaks its promises: a refused input left the output as it
// was; an accepted one is well-formed compact text (records of "@" and five upper-case digits,
// then whole words) no longer than twice the input, with 16-bit vectors.
void ConvertOneTIText(const uint8_t* data, std::size_t size);

}  // namespace vexa::fuzz
