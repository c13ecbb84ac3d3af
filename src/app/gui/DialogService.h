#pragma once
// Every box and file dialog of the window goes through one replaceable service: the real one shows
// Qt's modal dialogs; tests install a scripted one that records and answers, so no test ever
// waits on a modal box.

#include "app/core/UpdateUi.h"

#include <string>

class QWidget;

namespace vexa::gui {

class DialogService {
public:
    virtual ~DialogService() = default;

    // A message with only OK, of the kind's icon and beep, centred on `parent`.
    virtual void Show(QWidget* parent, const std::string& text, const std::string& title, app::DialogKind kind) = 0;
    // A warning with OK and Cancel.
    virtual app::Answer Ask(QWidget* parent, const std::string& text, const std::string& title) = 0;
    // The firmware file to open; empty when cancelled.
    virtual std::string ChooseFirmwareFile(QWidget* parent) = 0;
    // Where to write the firmware image; empty when cancelled.
    virtual std::string ChooseDumpFile(QWidget* parent) = 0;
    // A question with Yes (the default) and No, of the kind's icon and beep; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const std::string& text, const std::string& title, app::DialogKind kind) = 0;
    // Opens an http or https address with the default web browser; false when that failed.
    virtual bool OpenUrl(const std::string& url) = 0;
    // A file to attach to the feedback; empty when cancelled.
    virtual std::string ChooseAttachment(QWidget* parent, const std::string& title, const std::string& folder,
                                         const std::string& filter) = 0;
};

// Qt's message boxes and file dialogs, shown modally.
class QtDialogService final : public DialogService {
public:
    void Show(QWidget* parent, const std::string& text, const std::string& title, app::DialogKind kind) override;
    app::Answer Ask(QWidget* parent, const std::string& text, const std::string& title) override;
    std::string ChooseFirmwareFile(QWidget* parent) override;
    std::string ChooseDumpFile(QWidget* parent) override;
    bool AskYesNo(QWidget* parent, const std::string& text, const std::string& title, app::DialogKind kind) override;
    bool OpenUrl(const std::string& url) override;
    std::string ChooseAttachment(QWidget* parent, const std::string& title, const std::string& folder,
                                 const std::string& filter) override;
};

// The platform sound that belongs to a box of this kind.
void Beep(app::DialogKind kind);

}  // namespace vexa::gui
