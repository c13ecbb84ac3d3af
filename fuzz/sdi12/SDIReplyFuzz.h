#pragma once
// One sensor reply through the SDI-12 reply readers and through a whole save of a sensor that
// answers every command with it, checking what the results must satisfy. Shared by the libFuzzer
// target and the replay test that runs in every build.

#include <cstddef>
#include <cstdint>

namespace vexa::fuzz {

// Aborts when a reader breaks its promises: a text it hands back lies inside the reply and holds
// no carriage return; fields stay within their capacities; a version has three digits; a type
// is never 0; a converted calibration is six plain numbers.
void ReadOneSDIReply(const uint8_t* data, std::size_t size);

}  // namespace vexa::fuzz
