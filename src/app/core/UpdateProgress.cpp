/*
 * Drives the progress bar. Set clamps positions to 0..100. Erase reports step the integer
 * position, while write reports add to a float accumulator that StartUpload must seed first.
 */
#include "app/core/UpdateProgress.h"

#include "app/core/UpdateUi.h"

#include <algorithm>

namespace vexa::app {

void UpdateProgress::Set(int position)
{
    position_ = std::clamp(position, 0, 100);
    ui_.ShowProgress(position_);
}

void UpdateProgress::StartUpload(int position)
{
    accumulator_ = static_cast<float>(position);
    Set(position);
}

bool UpdateProgress::OnTransfer(uint32_t, uint32_t, int, char letter)
{
    if (letter == 'X') {
        Set(position_ + static_cast<int>(build_.eraseIncrement));
    } else if (letter == 'W') {
        accumulator_ += build_.uploadIncrement;
        // Rounds half up, so 21.5 shows as 22. The fractions carry over between reports, so small
        // increments still move the bar.
        Set(static_cast<int>(accumulator_ + 0.5f));
    }
    ui_.LetMessagesThrough();
    return continue_;
}

}  // namespace vexa::app
