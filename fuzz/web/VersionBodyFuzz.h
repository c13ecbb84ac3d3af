#pragma once
// One input through the version-finder body parser, checking what a result must satisfy. Shared by
// the libFuzzer target and the replay test that runs in every build.

#include <cstddef>
#include <cstdint>

namespace vexa::fuzz {

// Aborts when the parser breaks its promises: a refused body gives -1002 with nothing filled in;
// a read one gives a version above 0 and an absolute http(s) URL of at most 999 characters that
// starts the first "http" of the body, without trailing blanks, marked a download exactly when
// it holds ".exe".
void ParseOneVersionBody(const uint8_t* data, std::size_t size);

}  // namespace vexa::fuzz
