#pragma once
// The progress bar of a run: positions set by the sequence's steps, and the loader engine's erase
// and write reports turned into bar steps.

#include "app/core/BuildConfig.h"

#include <cstdint>

namespace vexa::app {

class UpdateUi;

// Positions of the bar at the landmarks of an update, 0..100.
inline constexpr int kBarStep = 2;            // each check or step between the landmarks
inline constexpr int kBarLoaderStart = 6;     // starting the firmware loader
inline constexpr int kBarUploadStart = 21;    // the upload's write reports take the bar from here to about 92
inline constexpr int kBarRestarted = 92;      // the device restarted with its new firmware
inline constexpr int kBarDone = 100;

class UpdateProgress {
public:
    explicit UpdateProgress(UpdateUi& ui, const BuildConfig& build = kBuild) : ui_(ui), build_(build) {}

    void SetBuild(const BuildConfig& build) { build_ = build; }
    void Set(int position);
    void Step(int by) { Set(position_ + by); }
    // Before the upload: the accumulator and the bar both start at `position`.
    void StartUpload(int position);
    int Position() const { return position_; }

    // The loader engine's report: 'X' erasing steps the bar by the erase increment, 'W' writing adds
    // the upload increment to the accumulator. Returns the continue flag (false stops with -40).
    bool OnTransfer(uint32_t total, uint32_t done, int phase, char letter);
    void SetContinue(bool on) { continue_ = on; }
    bool ContinueFlag() const { return continue_; }

private:
    UpdateUi& ui_;
    BuildConfig build_;
    int position_ = 0;
    float accumulator_ = 0.0f;
    bool continue_ = true;
};

}  // namespace vexa::app
