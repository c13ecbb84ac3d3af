// The main window on its real widgets: start-up with the switches, the port list and its saved
// choice, the boxes at start, closing, the run's reset, a loaded firmware file and the short-cuts.

#include "WindowFixture.h"

#include "app/core/Application.h"
#include "loader/CarriedImage.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <fstream>

namespace vexa::test {
namespace {

constexpr const char* kCaption = "Hygrel 8 LZR Firmware Updater";
// Port names served through the fixture's inventory.
constexpr const char* kPort1 = "/dev/ttyVX1";
constexpr const char* kPort2 = "/dev/ttyVX2";
constexpr const char* kPort3 = "/dev/ttyVX3";

// Collects the item texts in order, so a whole list can be compared in one expectation.
std::vector<std::string> ItemsOf(const QComboBox* box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

TEST_F(WindowTest, StartsWithTheBuildsNamesCaptionsAndInitialStates)
{
    // One listed port, so start-up is not the "No Comm Ports Found" case.
    inventory.ports = {{kPort1, "", ""}};
    gui::MainWindow& w = Open({"-rep"});

    EXPECT_EQ(w.windowTitle().toStdString(), kCaption);
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Hygrel 8 LZR Updater");
    EXPECT_EQ(Text("userText1"), "This utility updates Hygrel 8 LZR firmware to");
    EXPECT_EQ(Text("userText2"), "HY8LZR 2.14");
    EXPECT_EQ(Text("commLabel"), "Connect to Hygrel 8 LZR with Comm Port");
    EXPECT_EQ(Text("lblConnect"), "Connect Hygrel 8 LZR to computer comm port.");
    EXPECT_EQ(Text("Label1"), "Status:");
    EXPECT_EQ(Text("newSN"), "New Serial Number");
    EXPECT_EQ(Item("About1")->text().toStdString(), "About Hygrel 8 LZR Firmware Updater");
    EXPECT_EQ(Find<QComboBox>("cbCommPort")->toolTip().toStdString(), "Pick your comm port from this list.");
    EXPECT_FALSE(Find<QLabel>("statusText")->isVisible());
    EXPECT_FALSE(Find<QLabel>("newSN")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>("newSNstr")->isVisible());
    // Fifteen characters at most; a later test types nineteen and keeps fifteen.
    EXPECT_EQ(Find<QLineEdit>("newSNstr")->maxLength(), 15);
    EXPECT_EQ(Find<QProgressBar>("statusBar")->value(), 0);

    EXPECT_TRUE(Button("btnStart")->isDefault());
    EXPECT_FALSE(Button("btnClose")->isDefault());
    // Close must not hold focus at start, or Return could close the window.
    EXPECT_NE(w.focusWidget(), Button("btnClose"));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed, not resizable

    struct ItemState {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool visible;
        bool enabled;  // Qt counts a hidden item as disabled
        bool checked;
    };
    // With -rep, opening a firmware file is enabled. The dump and factory-only items stay hidden,
    // and the verbose log is checked but cannot be changed.
    const ItemState items[] = {
        {"OpenFirmwareFile1", "&Open Firmware File...", "Ctrl+O", true, true, false},  // -rep
        {"UpdateFirmware1", "&Update Firmware", "Ctrl+F", true, true, false},
        {"DumpFirmwareImage1", "&Dump Firmware Image...", "Ctrl+Alt+D", false, false, false},
        {"Exit1", "&Exit", "Ctrl+Q", true, true, false},
        {"VerboseErrorFile1", "&Verbose Error File", "", true, false, true},
        {"ForceFindAllCommPorts1", "Force Find All &Comm Ports", "", true, true, false},
        {"DontEraseData1", "&Don't Erase Data", "", false, false, false},
        {"PromptforSerialNumber1", "&Replace Serial Number", "", false, false, false},
        {"VerifySettingsAfterRestore1", "Verify Settings After Restore", "", true, true, false},
        {"Help2", "&Help", "F1", true, true, false},
        {"SendFeedbacktoHalvern1", "Send Feedback to Halvern...", "", true, true, false},
        {"CheckforUpdates1", "Check for Newer Firmware Version", "", true, true, false},
    };
    for (const ItemState& s : items) {
        SCOPED_TRACE(s.name);
        const QAction* action = Item(s.name);
        EXPECT_EQ(action->text().toStdString(), s.caption);
        // An empty shortcut string gives an empty QKeySequence, so items without a short-cut are
        // checked too.
        EXPECT_EQ(action->shortcut(), QKeySequence(s.shortcut));
        EXPECT_EQ(action->isVisible(), s.visible);
        EXPECT_EQ(action->isEnabled(), s.enabled);
        EXPECT_EQ(action->isChecked(), s.checked);
    }
}

// The switches are compared exactly; the data-erase warning comes only without them, and the
// web check's timer starts after it (or at once).
TEST_F(WindowTest, SwitchesAndTheBoxesAtStart)
{
    struct Case {
        std::vector<std::string> arguments;
        bool override;
        bool factory;
    };
    // Switches count only when spelled exactly "-rep" or "-factory". Other spellings, such as a
    // double dash or no dash, do nothing, and "x" is ignored. -factory turns on override mode as
    // well as factory mode.
    const Case cases[] = {
        {{}, false, false},
        {{"-rep"}, true, false},
        {{"-factory"}, true, true},
        {{"-Factory", "--rep", "-REP", "factory"}, false, false},
        {{"x", "-rep", "-factory"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        dialogs.boxes.clear();
        Open(c.arguments);
        EXPECT_EQ(Item("OpenFirmwareFile1")->isEnabled(), c.override);
        EXPECT_EQ(Item("PromptforSerialNumber1")->isVisible(), c.factory);
        EXPECT_EQ(Item("DontEraseData1")->isVisible(), c.factory);
        EXPECT_EQ(window->App()->State().overrideMode, c.override);
        EXPECT_EQ(window->App()->State().factoryMode, c.factory);

        // Timers are found by object name. Without a switch, the erase-warning timer runs and the
        // web check waits for it; with a switch, the web check runs at once.
        QTimer* eraseWarn = Timer("timerEraseWarn");
        QTimer* webCheck = Timer("tWebCheck");
        EXPECT_EQ(eraseWarn->isActive(), !c.override);
        EXPECT_EQ(webCheck->isActive(), c.override);
        EXPECT_FALSE(Timer("timerConstructorErrors")->isActive());
        if (!c.override) {
            ASSERT_TRUE(WaitFor([&] { return !dialogs.boxes.empty(); }));
            EXPECT_TRUE(webCheck->isActive());  // enabled once the warning is dismissed
            const ShownBox warning{"Data Erase Warning",
                                   "WARNING: The Hygrel 8 LZR Firmware Updater will erase all measurement data\n"
                                   " stored in your Hygrel 8 LZR.\n\n"
                                   " Please download any data you want to save before continuing.",
                                   app::DialogKind::Warning, false};
            EXPECT_EQ(dialogs.boxes[0], warning);
        }
        ASSERT_TRUE(WaitFor([&] { return !webCheck->isActive(); }));  // its handler turns it off
        // The only box ever shown is the erase warning; the web check adds none.
        EXPECT_EQ(dialogs.boxes.size(), c.override ? 0u : 1u);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(WindowTest, ChoosesTheStartPortAndSavesTheChoiceAtClose)
{
    struct Case {
        const char* what;
        std::vector<InstalledPort> installed;
        const char* saved;  // null: none saved
        bool findAll;
        int index;
        const char* chosen;  // the comm port name, and what is saved at close
    };
    // Cases: a saved port that is listed gets selected at its index, and a saved port that is gone
    // falls back to entry 0. With nothing saved the list is sorted, so kPort1 comes first although
    // kPort2 was installed first. With no ports the chosen name is empty, and that empty name
    // overwrites the saved one at close.
    const Case cases[] = {
        {"the saved port is listed", {{kPort1, "", ""}, {kPort2, "", ""}}, kPort2, true, 1, kPort2},
        {"the saved port is gone", {{kPort1, "", ""}, {kPort2, "", ""}}, kPort3, false, 0, kPort1},
        {"nothing saved", {{kPort2, "", ""}, {kPort1, "", ""}}, nullptr, false, 0, kPort1},
        {"no ports at all", {}, kPort1, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the stored settings so no case inherits the previous one's.
        QSettings(app::kSettingsOrganisation, app::kSettingsApplication).clear();
        if (c.saved != nullptr)
            SaveSetting("CommPort", c.saved);
        SaveSetting("FindAllComms", c.findAll);
        inventory.ports = c.installed;
        Open({"-rep"});

        const auto* list = Find<QComboBox>("cbCommPort");
        EXPECT_EQ(Item("ForceFindAllCommPorts1")->isChecked(), c.findAll);
        EXPECT_EQ(window->App()->State().commPortName, c.chosen);
        EXPECT_EQ(list->currentIndex(), c.index);
        if (c.installed.empty()) {
            EXPECT_EQ(ItemsOf(list), std::vector<std::string>{"No Comm Ports Found"});
            EXPECT_FALSE(Button("btnStart")->isEnabled());
        } else {
            EXPECT_EQ(list->count(), static_cast<int>(c.installed.size()));
            // startsWith, because an entry may carry more text after the port name.
            EXPECT_TRUE(list->currentText().startsWith(c.chosen)) << list->currentText().toStdString();
            EXPECT_TRUE(Button("btnStart")->isEnabled());
        }

        // Exit saves the chosen port, the find-all choice and the verbose-log setting, which is
        // checked from the start.
        Item("Exit1")->trigger();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(Setting("CommPort").toString().toStdString(), c.chosen);
        EXPECT_EQ(Setting("FindAllComms").toBool(), c.findAll);
        EXPECT_TRUE(Setting("VerboseLog").toBool());
    }
}

// Each drop-down lists what is plugged in now and keeps the remembered entry when it is still
// inside the list; a port given by path stays; only a pick changes the chosen port.
TEST_F(WindowTest, ThePortListIsFreshEachTimeItDropsDown)
{
    const std::string bridge = data.path("bridge-pty");
    inventory.ports = {{kPort1, "", ""}, {kPort2, "", ""}, {kPort3, "", ""}};
    // The path given as an argument is listed after the three inventory ports, at index 3, and is
    // chosen at start.
    Open({"-rep"}, {bridge});
    auto* list = Find<QComboBox>("cbCommPort");
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_EQ(list->itemText(3).toStdString(), bridge);
    EXPECT_EQ(window->App()->State().commPortName, bridge);

    // Picking entry 2 is what changes the chosen port.
    emit list->activated(2);
    EXPECT_EQ(window->App()->State().commPortName, kPort3);

    auto dropDown = [&] {
        list->showPopup();
        list->hidePopup();
    };
    inventory.ports = {{kPort1, "", ""}};
    // The refreshed list holds kPort1 and the given path. The remembered index 2 is out of range,
    // so entry 0 shows, but the chosen port stays kPort3 because nothing was picked.
    dropDown();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentIndex(), 0);  // the remembered entry fell off the end
    EXPECT_EQ(list->itemText(1).toStdString(), bridge);
    EXPECT_EQ(window->App()->State().commPortName, kPort3);

    inventory.ports = {{kPort1, "", ""}, {kPort2, "", ""}, {kPort3, "", ""}};
    // With three ports back, index 2 is valid again and is shown.
    dropDown();
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentIndex(), 2);
}

TEST_F(WindowTest, APortPluggedInAfterStartUpEnablesStartWhenPicked)
{
    Open({"-rep"});
    auto* list = Find<QComboBox>("cbCommPort");
    QPushButton* start = Button("btnStart");
    EXPECT_FALSE(start->isEnabled());
    // With no ports only the placeholder is listed, and picking it leaves Start disabled.
    emit list->activated(0);  // "No Comm Ports Found"
    EXPECT_FALSE(start->isEnabled());

    // The new port appears only after a drop-down refreshes the list. Start is enabled only once
    // the port is picked.
    inventory.ports = {{kPort2, "", ""}};
    list->showPopup();
    list->hidePopup();
    EXPECT_EQ(list->count(), 1);
    EXPECT_FALSE(start->isEnabled());
    emit list->activated(0);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(window->App()->State().commPortName, kPort2);
}

TEST_F(WindowTest, AConstructionErrorIsReportedAndClosesTheWindow)
{
    struct Case {
        int status;
        const char* text;
    };
    // -60 and -101 have texts of their own. Any other status gets the general text with the number
    // in brackets, as -7 shows.
    const Case texts[] = {
        {-60, "The Hygrel 8 LZR Firmware Updater ran out of memory while allocating internal buffers.\n\n"
              "Please restart this application and try again."},
        {-101, "The internal firware file for this Hygrel 8 LZR Firmware Updater is corrupt.\n\n"
               "Please restart this application and try again."},
        {-7, "The Hygrel 8 LZR Firmware Updater got an unexpected error starting up.\n[Error: -7]\n\n"
             "Please restart this application and try again."},
    };
    for (const Case& c : texts)
        EXPECT_EQ(app::Application::ConstructionErrorText(c.status, kCaption), c.text);

    // A carried image that fails its check: -101, through the window.
    std::string text(kCarriedImage.text, kCarriedImage.length);
    // The same text with a sum off by one fails the carried image's check. That reaches the window
    // as status -101.
    CarriedImage damaged = kCarriedImage;
    damaged.sum += 1;
    damaged.text = text.c_str();
    gui::MainWindow& w = Open({"-rep"}, {}, &damaged);
    // The error is reported from a timer after construction, so the window opens first and then
    // closes itself.
    EXPECT_TRUE(Timer("timerConstructorErrors")->isActive());
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0], (ShownBox{"Application Launch Error", texts[1].text, app::DialogKind::Error, false}));
    EXPECT_NE(readFile(w.App()->LogPath()).find("HostBSL class got an constructor error (-101)"), std::string::npos);
}

TEST_F(WindowTest, ClosesAtOnceWhenIdle)
{
    struct Way {
        const char* what;
        std::function<void(gui::MainWindow&)> close;
    };
    // Five ways to close while idle. Each must close at once with no box, still save the port, and
    // leave the driver's continue flag cleared.
    const Way ways[] = {
        {"Exit", [this](gui::MainWindow&) { Item("Exit1")->trigger(); }},
        {"the Close button", [this](gui::MainWindow&) { QTest::mouseClick(Button("btnClose"), Qt::LeftButton); }},
        {"Escape", [](gui::MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"Escape in the port list", [this](gui::MainWindow&) { QTest::keyClick(Find<QComboBox>("cbCommPort"), Qt::Key_Escape); }},
        {"the frame's close box", [](gui::MainWindow& w) { w.close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        QSettings(app::kSettingsOrganisation, app::kSettingsApplication).clear();
        inventory.ports = {{kPort2, "", ""}};
        dialogs.boxes.clear();
        gui::MainWindow& w = Open({"-rep"});
        way.close(w);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(Setting("CommPort").toString().toStdString(), kPort2);
        EXPECT_FALSE(w.App()->Driver().Progress().ContinueFlag());
    }
}

// A run that fails at once (its port is not there): the window returns to idle with Close as the
// default, and the serial-number entry is unchecked, hidden and emptied.
TEST_F(WindowTest, AfterARunTheSerialNumberEntryIsClearedAndCloseIsTheDefault)
{
    const std::string missing = data.path("no-such-port");
    // -factory makes the serial-number item visible. The missing path as the port makes the run
    // fail immediately.
    gui::MainWindow& w = Open({"-factory"}, {missing});
    auto* serial = Find<QLineEdit>("newSNstr");
    QAction* replace = Item("PromptforSerialNumber1");
    replace->trigger();
    EXPECT_TRUE(replace->isChecked());
    EXPECT_TRUE(serial->isVisible());
    EXPECT_TRUE(Find<QLabel>("newSN")->isVisible());
    EXPECT_EQ(w.focusWidget(), serial);
    // Nineteen characters are typed and the 15-character limit keeps the first fifteen.
    QTest::keyClicks(serial, "HD-0123456789ABCDEF");
    EXPECT_EQ(serial->text().toStdString(), "HD-0123456789AB");  // 15 characters at most

    // While the run is pending through timerStart, Start, Close and Update are all disabled. Close
    // coming back marks the end of the run.
    QTest::keyClick(serial, Qt::Key_Return);  // the default button, Start, from the serial field
    EXPECT_TRUE(Timer("timerStart")->isActive());
    EXPECT_FALSE(Button("btnStart")->isEnabled());
    EXPECT_FALSE(Button("btnClose")->isEnabled());
    EXPECT_FALSE(Item("UpdateFirmware1")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Button("btnClose")->isEnabled(); }));

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find(missing), std::string::npos) << dialogs.boxes[0];
    // The state keeps the serial number the run received, even though the entry is emptied
    // afterwards.
    EXPECT_EQ(w.App()->State().newSerial, "HD-0123456789AB");  // what the run was given
    EXPECT_FALSE(replace->isChecked());
    EXPECT_FALSE(serial->isVisible());
    EXPECT_FALSE(Find<QLabel>("newSN")->isVisible());
    EXPECT_TRUE(serial->text().isEmpty());
    EXPECT_TRUE(Button("btnStart")->isEnabled());
    EXPECT_FALSE(Button("btnStart")->isDefault());
    EXPECT_TRUE(Button("btnClose")->isDefault());
    EXPECT_TRUE(Item("UpdateFirmware1")->isEnabled());
    EXPECT_TRUE(Find<QComboBox>("cbCommPort")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("statusText")->isVisible());
    EXPECT_EQ(Text("lblConnect"), "Connect Hygrel 8 LZR to computer comm port.");

    // Return now triggers Close, which has become the default.
    QTest::keyClick(&w, Qt::Key_Return);  // now Close
    EXPECT_FALSE(w.isVisible());
}

// "Verify Settings After Restore": off at first, remembered across sessions, and given to the run.
TEST_F(WindowTest, VerifySettingsIsRememberedAndReachesTheRun)
{
    QSettings(app::kSettingsOrganisation, app::kSettingsApplication).clear();
    const std::string missing = data.path("no-such-port");
    // Settings are cleared once before the loop. The first session checks the item and the second
    // unchecks it, and each opening shows what the previous Exit saved.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "checked" : "unchecked again");
        gui::MainWindow& w = Open({"-rep"}, {missing});
        QAction* verify = Item("VerifySettingsAfterRestore1");
        EXPECT_EQ(verify->isChecked(), !on);  // as the session before left it
        verify->trigger();
        EXPECT_EQ(verify->isChecked(), on);

        dialogs.boxes.clear();
        // A run against the missing port fails fast. It is needed only to capture the options it
        // was given.
        Item("UpdateFirmware1")->trigger();
        ASSERT_TRUE(WaitFor([&] { return Button("btnClose")->isEnabled() && !dialogs.boxes.empty(); }));
        EXPECT_EQ(w.App()->Driver().LastOptions().verifySettings, on);
        EXPECT_EQ(verify->isChecked(), on);  // a run leaves it as it was

        Item("Exit1")->trigger();
        EXPECT_EQ(Setting("VerifySettings").toBool(), on);
    }
}

TEST_F(WindowTest, ALoadedFirmwareFileRenamesTheLabelsButNotTheCaption)
{
    inventory.ports = {{kPort1, "", ""}};
    gui::MainWindow& w = Open({"-rep"});
    QAction* open = Item("OpenFirmwareFile1");

    // No file is queued in dialogs.firmwareFiles, so the dialog yields nothing and no box appears.
    open->trigger();  // cancelled
    EXPECT_EQ(dialogs.firmwareAsked, 1);
    EXPECT_TRUE(dialogs.boxes.empty());

    const std::string invalid = data.path("HY8LZR 9.99.txt");
    // The name looks like a firmware version but the content does not parse. It gets a File Error
    // box, and the labels keep the carried version.
    std::ofstream(invalid) << "not a firmware file\n";
    dialogs.firmwareFiles = {invalid};
    open->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "File Error");
    EXPECT_EQ(Text("userText2"), "HY8LZR 2.14");

    const std::string zr30 = data.path("Zr30-1-03.txt");
    // A small file that loads. The model and version in the labels come from its file name, since
    // the text carries neither.
    std::ofstream(zr30) << "@8000\n12 34 56\n@FFFE\n00 80\nq\n";
    dialogs.firmwareFiles = {zr30};
    open->trigger();
    // Still only the earlier File Error box: a successful load shows none.
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(Text("userText2"), "Zr30-1.03");
    EXPECT_EQ(Text("userText1"), "This utility updates Zr30 firmware to");
    EXPECT_EQ(Text("commLabel"), "Connect to Zr30 with Comm Port");
    EXPECT_EQ(Text("lblConnect"), "Connect Zr30 to computer comm port.");
    // The settings file is named after the loaded model, while the caption and About keep the
    // build's name.
    EXPECT_EQ(QFileInfo(Q(w.App()->SettingsPath())).fileName().toStdString(), "Zr30.settings.txt");
    EXPECT_EQ(w.windowTitle().toStdString(), kCaption);
    EXPECT_EQ(Item("About1")->text().toStdString(), "About Hygrel 8 LZR Firmware Updater");
    EXPECT_TRUE(Button("btnStart")->isEnabled());
    EXPECT_TRUE(Item("UpdateFirmware1")->isEnabled());
}

// The short-cuts from the keyboard, the hidden dump's among them.
TEST_F(WindowTest, HelpDiagnosesTheChosenPortAndAFailedOpenNamesTheCause)
{
    const std::string missing = data.path("no-such-port");
    Open({"-rep"}, {missing});
    // Diagnosis works on the chosen port without running an update.
    Item("DiagnosePort1")->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Comm Port Diagnosis");
    EXPECT_NE(dialogs.boxes[0].text.find("Problem: There is no port " + missing + "."), std::string::npos)
        << dialogs.boxes[0];

    // The run's own box says the same after the documented text.
    dialogs.Clear();
    // The failed run's own box names the same cause, with "Likely cause:" in place of "Problem:".
    Button("btnStart")->click();
    ASSERT_TRUE(WaitFor([&] { return Button("btnClose")->isEnabled(); }));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find("Likely cause: There is no port " + missing + "."), std::string::npos)
        << dialogs.boxes[0];
}

TEST_F(WindowTest, ShortcutsReachTheirCommands)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        QKeyCombination keys;
        int firmwareAsked;
        int dumpAsked;
        const char* box;  // the title of the box it shows, or null
    };
    // Ctrl+O does nothing without a mode because its item is disabled; with -rep it opens the
    // firmware dialog. Ctrl+Alt+D reaches the dump even though its item is hidden, and it writes
    // the file. F1 shows the Help box.
    const Case cases[] = {
        {"Ctrl+O without a service mode", {}, Qt::CTRL | Qt::Key_O, 0, 0, nullptr},
        {"Ctrl+O with -rep", {"-rep"}, Qt::CTRL | Qt::Key_O, 1, 0, nullptr},
        {"Ctrl+Alt+D, the hidden dump", {"-rep"}, Qt::CTRL | Qt::ALT | Qt::Key_D, 0, 1, nullptr},
        {"F1", {"-rep"}, QKeyCombination(Qt::Key_F1), 0, 0, "Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.Clear();
        const std::string dump = data.path("dump.txt");
        // Removes any earlier dump, so the file's existence proves this case wrote it.
        QFile::remove(Q(dump));
        dialogs.dumpFiles = {dump};
        gui::MainWindow& w = Open(c.arguments);
        w.activateWindow();
        // Key short-cuts reach the window only once it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_EQ(dialogs.firmwareAsked, c.firmwareAsked);
        EXPECT_EQ(dialogs.dumpAsked, c.dumpAsked);
        EXPECT_EQ(QFile::exists(Q(dump)), c.dumpAsked == 1);
        // Counts boxes by title. Cases without a box count "Help" boxes and expect none.
        EXPECT_EQ(Count(dialogs.boxes, c.box != nullptr ? c.box : "Help"), c.box != nullptr ? 1 : 0);
    }
}

}  // namespace
}  // namespace vexa::test
