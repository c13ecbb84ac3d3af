#pragma once
// The main window on its real widgets with a scripted dialog responder, a port inventory of the
// test's choosing and a data folder of its own.

#include "app/core/UserSettings.h"
#include "app/gui/DialogService.h"
#include "app/gui/MainWindow.h"
#include "serial/PortInventory.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vexa::test {

// One box the window showed.
struct ShownBox {
    std::string title;
    std::string text;
    app::DialogKind kind = app::DialogKind::Custom;
    bool question = false;
    bool operator==(const ShownBox&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownBox& b)
{
    return out << (b.question ? "question " : "box ") << '"' << b.title << "\" (" << static_cast<int>(b.kind)
               << "): \"" << b.text << '"';
}

// Records every box and answers at once: questions from a script (Cancel when it runs out), file
// dialogs with the names given (cancelled when none is left).
class ScriptedDialogs final : public gui::DialogService {
public:
    void Show(QWidget*, const std::string& text, const std::string& title, app::DialogKind kind) override
    {
        boxes.push_back({title, text, kind, false});
        if (onBox)
            onBox(boxes.back());
    }
    app::Answer Ask(QWidget*, const std::string& text, const std::string& title) override
    {
        boxes.push_back({title, text, app::DialogKind::Warning, true});
        if (answers.empty())
            return app::Answer::Cancel;
        const app::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string ChooseFirmwareFile(QWidget*) override { return Next(firmwareFiles, firmwareAsked); }
    std::string ChooseDumpFile(QWidget*) override { return Next(dumpFiles, dumpAsked); }
    bool AskYesNo(QWidget*, const std::string& text, const std::string& title, app::DialogKind kind) override
    {
        boxes.push_back({title, text, kind, true});
        if (onBox)
            onBox(boxes.back());
        if (yesNo.empty())
            return false;
        const bool yes = yesNo.front();
        yesNo.pop_front();
        return yes;
    }
    bool OpenUrl(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::string ChooseAttachment(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }

    void Clear()
    {
        boxes.clear();
        answers.clear();
        firmwareFiles.clear();
        dumpFiles.clear();
        yesNo.clear();
        opened.clear();
        firmwareAsked = dumpAsked = 0;
        onBox = nullptr;
    }

    std::vector<ShownBox> boxes;
    std::deque<app::Answer> answers;
    std::deque<bool> yesNo;           // Yes/No questions in turn; No when none is left
    std::vector<std::string> opened;  // addresses handed to the browser
    std::deque<std::string> firmwareFiles;
    std::deque<std::string> dumpFiles;
    int firmwareAsked = 0;
    int dumpAsked = 0;
    std::function<void(const ShownBox&)> onBox;

private:
    static std::string Next(std::deque<std::string>& names, int& asked)
    {
        ++asked;
        if (names.empty())
            return {};
        std::string name = names.front();
        names.pop_front();
        return name;
    }
};

// The serial ports the computer "has" (no standard ports to probe).
class ListedPorts final : public PortInventory {
public:
    std::vector<InstalledPort> InstalledPorts() const override { return ports; }
    std::vector<std::string> ProbeNames() const override { return {}; }
    void RenameInDeviceRegistry(const InstalledPort&, const std::string&) override {}

    std::vector<InstalledPort> ports;
};

// Lets the event loop run until `done` holds; false if it did not within `limitMs` (a safety net
// against a hang, not a measure).
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// How many boxes with this title were shown.
inline int Count(const std::vector<ShownBox>& boxes, const std::string& title)
{
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(), [&](const ShownBox& b) { return b.title == title; }));
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

class WindowTest : public ::testing::Test {
protected:
    WindowTest()
    {
        previousInventory_ = InstallPortInventory(&inventory);
        QSettings(app::kSettingsOrganisation, app::kSettingsApplication).clear();
    }
    ~WindowTest() override
    {
        window.reset();
        InstallPortInventory(previousInventory_);
    }

    // The window as the program makes it, shown (its start-up runs at the first show).
    gui::MainWindow& Open(std::vector<std::string> arguments = {}, std::vector<std::string> portsByPath = {},
                          const CarriedImage* carried = nullptr)
    {
        gui::MainWindow::Options options;
        options.setup.build = build;
        options.setup.arguments = std::move(arguments);
        options.setup.dataFolder = data.root();
        options.setup.carriedImage = carried;
        options.portsByPath = std::move(portsByPath);
        options.dialogs = &dialogs;
        window = std::make_unique<gui::MainWindow>(std::move(options));
        window->show();
        return *window;
    }

    template <typename T>
    T* Find(const char* name) const
    {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QAction* Item(const char* name) const { return Find<QAction>(name); }
    QTimer* Timer(const char* name) const { return Find<QTimer>(name); }
    std::string Text(const char* label) const { return Find<QLabel>(label)->text().toStdString(); }

    static void SaveSetting(const char* key, const QVariant& value)
    {
        QSettings(app::kSettingsOrganisation, app::kSettingsApplication).setValue(key, value);
    }
    static QVariant Setting(const char* key)
    {
        return QSettings(app::kSettingsOrganisation, app::kSettingsApplication).value(key);
    }

    app::BuildConfig build = app::kBuild;  // the product of the window Open makes
    TempDir data;
    ListedPorts inventory;
    ScriptedDialogs dialogs;
    std::unique_ptr<gui::MainWindow> window;

private:
    PortInventory* previousInventory_ = nullptr;
};

}  // namespace vexa::test
