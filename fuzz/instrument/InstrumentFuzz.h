#pragma once
// Outside input of the instrument protocol: settings files and instruments' answers. Shared by the
// libFuzzer targets and the replay test that runs in every build.

#include <cstddef>
#include <cstdint>

namespace vexa::fuzz {

// The first byte picks the connected device type; the rest is a settings file. What the reader
// accepts is written back and read again: it must give the same settings and the same file.
// Aborts when a result breaks the layer's promises.
void ReadOneSettingsFile(const uint8_t* data, std::size_t size);

// The first byte picks what is asked; the rest answers every command of an instrument (after its
// version answer). Aborts when a value overruns its capacity or is left unterminated.
void AnswerOneInstrument(const uint8_t* data, std::size_t size);

}  // namespace vexa::fuzz
