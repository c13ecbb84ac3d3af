#pragma once
// The port list: a drop-down that asks for a fresh list of ports each time the user opens it, so
// an adapter plugged in after start-up shows up without a restart.

#include <QComboBox>

#include <functional>

namespace vexa::gui {

class CommPortBox final : public QComboBox {
public:
    explicit CommPortBox(QWidget* parent = nullptr) : QComboBox(parent) {}

    // Called just before the list drops down.
    void SetBeforePopup(std::function<void()> refill) { beforePopup_ = std::move(refill); }
    void showPopup() override;

private:
    std::function<void()> beforePopup_;
};

}  // namespace vexa::gui
