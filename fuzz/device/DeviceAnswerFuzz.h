#pragma once
// One input as a logger's answers, through the parsing paths of the device command layer: the
// answer parsers on their own (the version answer's classifier among them), then on the line the
// version answer, the labelled "show" answer of old firmware, every setting read, the radio
// modem's answers and the clock. Shared by the libFuzzer target and the replay test that runs in
// every build.

#include <cstddef>
#include <cstdint>

namespace vexa::fuzz {

// The first byte picks who the logger claims to be; the rest is what it answers to every other
// command. Aborts when a result breaks the layer's promises (an unterminated text field in the
// device record, a success code from nothing).
void AnswerOneDevice(const uint8_t* data, std::size_t size);

}  // namespace vexa::fuzz
