#include "app/core/UpdateProgress.h"

#include "app/core/UpdateUi.h"

#include <algorithm>

namespace vexa::app {

void UpdateProgress::set(int position)
{
    position_ = std::clamp(position, 0, 100);
    ui_.progress(position_);
}

void UpdateProgress::startUpload(int position)
{
    accumulator_ = static_cast<float>(position);
    set(position);
}

bool UpdateProgress::onTransfer(uint32_t, uint32_t, int, char letter)
{
    if (letter == 'X') {
        set(position_ + static_cast<int>(build_.eraseIncrement));
    } else if (letter == 'W') {
        accumulator_ += build_.uploadIncrement;
        set(static_cast<int>(accumulator_ + 0.5f));
    }
    return continue_;
}

}  // namespace vexa::app
