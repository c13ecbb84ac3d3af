#pragma once
// The progress bar of a run: positions set by the sequence's steps, and the loader engine's erase
// and write reports turned into bar steps.

#include "app/core/BuildConfig.h"

#include <cstdint>

namespace vexa::app {

class UpdateUi;

class UpdateProgress {
public:
    explicit UpdateProgress(UpdateUi& ui, const BuildConfig& build = kBuild) : ui_(ui), build_(build) {}

    void setBuild(const BuildConfig& build) { build_ = build; }
    void set(int position);
    void step(int by) { set(position_ + by); }
    // Before the upload: the accumulator and the bar both start at `position`.
    void startUpload(int position);
    int position() const { return position_; }

    // The loader engine's report: 'X' erasing steps the bar by the erase increment, 'W' writing adds
    // the upload increment to the accumulator. Returns the continue flag (false stops with -40).
    bool onTransfer(uint32_t total, uint32_t done, int phase, char letter);
    void setContinue(bool on) { continue_ = on; }
    bool continueFlag() const { return continue_; }

private:
    UpdateUi& ui_;
    BuildConfig build_;
    int position_ = 0;
    float accumulator_ = 0.0f;
    bool continue_ = true;
};

}  // namespace vexa::app
