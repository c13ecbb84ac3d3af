/*
 * Runs RunDriver against a simulated instrument on a virtual serial link and a virtual clock,
 * inside a temporary folder with its own verbose log. UpdateFixture owns the clock, the port list,
 * the device and link, the protocol, the loader host, a RecordingUi and the driver.
 * startInstrument must come before run() so that the port SIM1 has a link behind it. RecordingUi
 * keeps every step, bar position, box and dialog kind, and answers questions from a queue, with
 * Cancel once the queue is empty. PullCableAfter and CutLineAtCommand install link faults that end
 * the connection at a chosen point, and return shared state the test reads afterwards.
 */
#pragma once
// An update run on the virtual link and clock against an instrument model, with a UI that records
// every step, bar position and box, and answers question boxes from a script.

#include "app/core/BuildConfig.h"
#include "serial/Clock.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"
#include "app/core/RunDriver.h"
#include "TempDir.h"
#include "app/core/UpdateUi.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "instrument/Vexa_protocol.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vexa::test {

// One box the user saw.
struct Box {
    std::string title;
    std::string text;
    // question is true only for boxes recorded by QuestionBox.
    bool question = false;
    // The defaulted equality lets tests compare whole vectors of boxes with EXPECT_EQ.
    bool operator==(const Box&) const = default;
};

// Lets gtest print a box in failure messages, for example: question "Newer Firmware": "...".
inline std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << (b.question ? "question " : "dialog ") << '"' << b.title << "\": \"" << b.text << '"';
}

class RecordingUi final : public app::UpdateUi {
public:
    void ShowStep(const std::string& text) override
    {
        steps.push_back(text);
        // onStep lets a helper react to a step, as PullCableAfter does to arm its cable pull.
        if (onStep)
            onStep(text);
    }
    void ShowProgress(int position) override
    {
        positions.push_back(position);
        if (onProgress)
            onProgress(position);
    }
    void ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind) override
    {
        // ErrorDialog receives text before title; the Box stores them as title, then text.
        boxes.push_back({title, text, false});
        kinds.push_back(kind);
    }
    void ShowInstruction(const std::string& text) override { instructions.push_back(text); }
    void HideStep() override { ++stepHidden; }
    void LetMessagesThrough() override { ++messagesLetThrough; }
    void InformationBeep() override { ++beeps; }
    void BusyCursor(bool on) override { cursorBusy.push_back(on); }
    app::Answer QuestionBox(const std::string& text, const std::string& title) override
    {
        boxes.push_back({title, text, true});
        // Every question is recorded as a Warning kind.
        kinds.push_back(app::DialogKind::Warning);
        if (answers.empty())
            return app::Answer::Cancel;
        const app::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // answers, onProgress and onStep are not cleared, so answers scripted before run() survive the
    // clear that run() does.
    void clear()
    {
        steps.clear();
        positions.clear();
        boxes.clear();
        kinds.clear();
        instructions.clear();
        cursorBusy.clear();
        stepHidden = messagesLetThrough = beeps = 0;
    }

    std::vector<std::string> instructions;
    std::vector<bool> cursorBusy;
    int stepHidden = 0;
    int messagesLetThrough = 0;
    int beeps = 0;
    std::vector<std::string> steps;
    std::vector<int> positions;
    std::vector<Box> boxes;
    std::vector<app::DialogKind> kinds;
    std::deque<app::Answer> answers;
    std::function<void(int)> onProgress;
    std::function<void(const std::string&)> onStep;
};

// Pulls the cable once the device has heard more than `bytes` bytes after the UI showed `step`.
// The flag says whether the step came; clearing it disarms the pull.
inline std::shared_ptr<bool> PullCableAfter(sim::VirtualLink& link, RecordingUi& ui, const std::string& step,
                                            std::size_t bytes)
{
    // armed is shared by the fault, the onStep hook and the caller, so any of them sees or changes
    // the same flag.
    auto armed = std::make_shared<bool>(false);
    auto heard = std::make_shared<std::size_t>(0);
    link.setFault([&link, armed, heard, bytes](sim::Direction way, uint8_t&, uint64_t) {
        // Only bytes to the device are counted, and only after arming; the pull happens once the
        // count passes bytes.
        if (*armed && way == sim::Direction::ToDevice && ++*heard > bytes)
            link.pullCable();
        return true;
    });
    // This replaces any onStep hook set earlier.
    ui.onStep = [armed, step](const std::string& shown) {
        if (shown == step)
            *armed = true;
    };
    return armed;
}

// Cuts the line (pulls the cable, or unplugs the adapter) the moment the device has heard `start`
// at the beginning of a command, once `armed` says so. Holds when the line died (0: not yet).
inline std::shared_ptr<uint64_t> CutLineAtCommand(sim::VirtualLink& link, sim::VirtualClock& clock,
                                                  std::string start, bool vanish,
                                                  std::function<bool()> armed = [] { return true; })
{
    // A value of 0 means the line has not died yet; otherwise it holds the clock time in
    // microseconds when it was cut.
    auto diedUs = std::make_shared<uint64_t>(0);
    // line holds the bytes sent to the device since the last carriage return, so start is matched
    // only from the start of a command.
    auto line = std::make_shared<std::string>();
    link.setFault([&link, &clock, start = std::move(start), vanish, armed = std::move(armed), diedUs,
                   line](sim::Direction way, uint8_t& byte, uint64_t) {
        if (way != sim::Direction::ToDevice)
            return true;
        line->push_back(static_cast<char>(byte));
        // Matching exactly against start fires as soon as the command's beginning is complete.
        // Setting diedUs keeps it from firing twice.
        if (*diedUs == 0 && *line == start && armed()) {
            *diedUs = clock.NowUs();
            if (vanish)
                link.vanish();
            else
                link.pullCable();
        }
        // The line is cleared after the check, so a start ending in '\r' can still match.
        if (byte == '\r')
            line->clear();
        return true;
    });
    return diedUs;
}

class UpdateFixture : public ::testing::Test {
protected:
    sim::InstrumentDevice& startInstrument(sim::InstrumentDevice::Options model,
                                           sim::VirtualLink::Options linkOptions = {})
    {
        // The protocol and loader host disconnect first. The old link is reset before the device
        // is replaced, because the link is built on that device.
        protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
        host.BSLDisconnect();
        link.reset();
        device = std::make_unique<sim::InstrumentDevice>(std::move(model));
        link = std::make_unique<sim::VirtualLink>(*device, clock, linkOptions);
        // The new link is registered as SIM1, the port name that DefaultOptions chooses.
        ports.add("SIM1", *link);
        return *device;
    }
    sim::InstrumentDevice& startHy8lzr(const std::string& version = "2.13")
    {
        return startInstrument(sim::instruments::hy8lzr(version));
    }
    int run()
    {
        // Clearing the UI first makes the recorded boxes and steps belong to this run only.
        ui.clear();
        return driver.Run(options);
    }
    bool flashHoldsImage() const
    {
        // The flash holds the image when the device finds no differences from the host's image
        // text and vectors.
        return device->differencesFrom(std::string(host.ImageText()), host.Vectors()).empty();
    }
    bool settingsFileExists() const { return QFile::exists(QString::fromStdString(driver.SettingsPath())); }
    std::string logText() const { return readFile(logPath); }

    static std::string caption() { return app::WindowCaption(); }

    sim::VirtualClock clock{1772700000};
    // For the fixture's lifetime, code reading the clock reads the virtual one.
    vexa::ScopedClock useClock{clock};
    sim::SimPorts ports;
    std::unique_ptr<sim::InstrumentDevice> device;
    std::unique_ptr<sim::VirtualLink> link;
    TempDir dir;
    // dir is declared before logPath and log, so the folder exists before the log path is derived
    // from it.
    std::string logPath = dir.path(app::ErrorLogName());
    VexaLog log{logPath, VexaLog::kVerbose};
    Vexa_protocol protocol{&log};
    VexaBSLHost host{&log};
    RecordingUi ui;
    // The driver works inside the temporary folder, so its settings file and any kept copies land
    // there.
    app::RunDriver driver{protocol, host, ui, &log, dir.root()};
    app::UpdateOptions options = DefaultOptions();

    static app::UpdateOptions DefaultOptions()
    {
        app::UpdateOptions o;
        o.portName = "SIM1";
        // The display name is the one quoted by the connection error text.
        o.portDisplay = "SIM1 (Virtual Port)";
        return o;
    }
};

}  // namespace vexa::test
