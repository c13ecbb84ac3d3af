/*
 * Builds the updater's fixed-size window by hand: a panel of absolutely placed controls under a
 * menu bar, plus four single-shot timers that move work off the event that asked for it. The core
 * is made only at first show, so every handler that touches app_ relies on StartUp having run. The
 * core reports back through the UpdateUi methods at the end, which forward to the labels, the
 * progress bar and the DialogService. Start and the Update Firmware item go through
 * SetStartEnabled and SetUpdateItemEnabled, which remember the wanted state so that a web request
 * can hold them off and ShowWebHold can restore them.
 */
#include "app/gui/MainWindow.h"

#include "app/core/SensorTypeMenu.h"
#include "app/core/UserSettings.h"
#include "app/core/WindowTexts.h"
#include "app/gui/CommPortBox.h"
#include "app/gui/DialogService.h"
#include "app/gui/ProductPicture.h"
#include "app/gui/WindowWebUi.h"
#include "web/form/TfrmWeb.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace vexa::gui {

namespace {

// The client area below the menu bar, and where each control sits in it.
constexpr int kClientWidth = 342;
constexpr int kClientHeight = 262;
constexpr int kMargin = 8;
// 342 - 2 * 8 = 326, the width of every full-width row.
constexpr int kInnerWidth = kClientWidth - 2 * kMargin;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kTextLeft = kMargin + kProductPictureSize + 8;  // right of the product picture
// The room from kTextLeft to the right margin; FitHeading compares the heading's pixel width with
// it.
constexpr int kTextWidth = kClientWidth - kTextLeft - kMargin;
constexpr int kLineHeight = 17;

// Delays of the single-shot timers made in BuildTimers. While timerStart is pending, RunUnderway
// already reports a run, so a second Start in those 100 ms is refused.
constexpr int kStartIntervalMs = 100;
constexpr int kEraseWarnIntervalMs = 500;
constexpr int kConstructorErrorsIntervalMs = 100;
constexpr int kWebCheckIntervalMs = 500;

// std::string to QString, read as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

void MakeBold(QWidget* widget)
{
    // A copy of the widget's own font, so only the weight changes and family and size are kept.
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

QLabel* AddLabel(QWidget* client, const char* objectName, const QString& text, const QRect& geometry)
{
    // Parented to the client panel, so Qt deletes it with the window.
    auto* label = new QLabel(text, client);
    label->setObjectName(objectName);
    label->setGeometry(geometry);
    return label;
}

QAction* AddItem(QMenu* menu, const char* objectName, const QString& caption,
                 const QKeySequence& shortcut = QKeySequence())
{
    // With the default empty sequence the item has no short-cut.
    QAction* action = menu->addAction(caption);
    action->setObjectName(objectName);
    action->setShortcut(shortcut);
    return action;
}

QTimer* AddTimer(QObject* owner, const char* objectName, int intervalMs)
{
    auto* timer = new QTimer(owner);
    timer->setObjectName(objectName);
    timer->setInterval(intervalMs);
    // Single-shot: each start() gives one timeout, and isActive() is true only while it is
    // pending, which RunUnderway relies on for timerStart.
    timer->setSingleShot(true);
    return timer;
}

}  // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)), dialogs_(options_.dialogs)
{
    // With no service given, the window owns a QtDialogService; dialogs_ then points into
    // ownDialogs_, so both live exactly as long as the window.
    if (dialogs_ == nullptr) {
        ownDialogs_ = std::make_unique<QtDialogService>();
        dialogs_ = ownDialogs_.get();
    }
    setObjectName("frmMain");
    // A fixed border with the system menu and the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
#ifdef Q_OS_WIN
    // Only on Windows; see the comment below.
    setFont(QFont("MS Shell Dlg 2", 8));
#endif
    // Elsewhere Qt's default font: the platform's dialog face at 8 points is hard to read there.

    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    BuildControls(client);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // setMenuBar puts the bar above the client panel outside the layout's rows. The menu lambdas
    // dereference app_ without a check and rely on StartUp having run before the user can reach
    // them.
    layout->setMenuBar(BuildMenus());
    layout->addWidget(client);
    // The window takes the layout's size and cannot be resized: 342 by 262 plus the menu bar.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    BuildTimers();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls(QWidget* client)
{
    Image1 = AddLabel(client, "Image1", {}, {kMargin, kMargin, kProductPictureSize, kProductPictureSize});
    // A square in the top-left corner, left of both heading labels.
    Image1->setPixmap(ProductPicture());

    userText1 = AddLabel(client, "userText1", {}, {kTextLeft, kMargin, kTextWidth, kLineHeight});
    userText1->setWordWrap(true);
    userText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The placeholder text stays only until ShowNames at start-up. Its top, 27, is 8 + 17 + 2, the
    // same top FitHeading computes for a one-line heading.
    userText2 = AddLabel(client, "userText2", "Instrument x.yy", {kTextLeft, 27, 224, 2 * kLineHeight});
    MakeBold(userText2);
    userText2->setWordWrap(true);
    userText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblConnect = AddLabel(client, "lblConnect", {}, {kMargin, 64, kInnerWidth, 17});
    MakeBold(lblConnect);
    commLabel = AddLabel(client, "commLabel", {}, {kMargin, 86, kInnerWidth, 17});
    cbCommPort = new CommPortBox(client);
    cbCommPort->setObjectName("cbCommPort");
    cbCommPort->setGeometry(kMargin, 104, kInnerWidth, 24);
    cbCommPort->setToolTip("Pick your comm port from this list.");
    MakeBold(cbCommPort);
    // The list is enumerated again each time it is about to drop down.
    cbCommPort->SetBeforePopup([this] { RefreshPortList(); });
    // activated fires only on a user's choice, so the setCurrentIndex in FillPortList never
    // reaches PickPort.
    connect(cbCommPort, &QComboBox::activated, this, [this](int index) { PickPort(index); });

    Label1 = AddLabel(client, "Label1", "Status:", {kMargin, 136, 52, 17});
    MakeBold(Label1);
    // Two lines: the longest steps do not fit one in a larger font than the dialog font.
    statusText = AddLabel(client, "statusText", {}, {kMargin + 54, 136, kInnerWidth - 54, 34});
    statusText->setWordWrap(true);
    statusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusText->hide();
    statusBar = new QProgressBar(client);
    statusBar->setObjectName("statusBar");
    statusBar->setGeometry(kMargin, 172, kInnerWidth, 18);
    // ShowProgress passes the core's position unchanged; QProgressBar ignores any value outside 0
    // to 100.
    statusBar->setRange(0, 100);
    statusBar->setValue(0);
    statusBar->setTextVisible(false);

    newSN = AddLabel(client, "newSN", "New Serial Number", {kMargin, 200, 120, 21});
    newSN->hide();
    newSNstr = new QLineEdit(client);
    newSNstr->setObjectName("newSNstr");
    newSNstr->setGeometry(kMargin + 124, 198, 120, 24);
    // RunUpdate copies the entry's text into state.newSerial just before the run.
    newSNstr->setMaxLength(15);
    newSNstr->hide();

    // 262 - 8 - 25 = 229, one margin above the bottom edge.
    constexpr int kButtonTop = kClientHeight - kMargin - kButtonHeight;
    btnClose = new QPushButton("Close", client);
    btnClose->setObjectName("btnClose");
    // x = 342 - 8 - 150 - 8 = 176, so Close ends at 251, 8 px left of Start at 259.
    btnClose->setGeometry(kClientWidth - kMargin - 2 * kButtonWidth - 8, kButtonTop, kButtonWidth, kButtonHeight);
    btnStart = new QPushButton("Start", client);
    btnStart->setObjectName("btnStart");
    btnStart->setGeometry(kClientWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    // Return presses the default button wherever the focus is, not the button that has the focus.
    btnClose->setAutoDefault(false);
    btnStart->setAutoDefault(false);
    // ResetAfterRun moves the default to Close after the first run.
    btnStart->setDefault(true);
    connect(btnStart, &QPushButton::clicked, this, [this] { ArmRun(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

    // Tabbing skips the labels: port list, serial entry (when shown), Start, Close.
    setTabOrder(cbCommPort, newSNstr);
    setTabOrder(newSNstr, btnStart);
    setTabOrder(btnStart, btnClose);
    cbCommPort->setFocus();
}

QMenuBar* MainWindow::BuildMenus()
{
    auto* bar = new QMenuBar(this);

    QMenu* file = bar->addMenu("&File");
    OpenFirmwareFile1 = AddItem(file, "OpenFirmwareFile1", "&Open Firmware File...", QKeySequence("Ctrl+O"));
    // StartUp enables it only in override mode.
    OpenFirmwareFile1->setEnabled(false);
    UpdateFirmware1 = AddItem(file, "UpdateFirmware1", "&Update Firmware", QKeySequence("Ctrl+F"));
    DumpFirmwareImage1 = AddItem(file, "DumpFirmwareImage1", "&Dump Firmware Image...", QKeySequence("Ctrl+Alt+D"));
    // Never shown; the QShortcut below is the only way to reach the dump.
    DumpFirmwareImage1->setVisible(false);
    file->addSeparator();
    Exit1 = AddItem(file, "Exit1", "&Exit", QKeySequence("Ctrl+Q"));
    connect(OpenFirmwareFile1, &QAction::triggered, this, [this] { OpenFirmwareFile(); });
    connect(UpdateFirmware1, &QAction::triggered, this, [this] { ArmRun(); });
    connect(DumpFirmwareImage1, &QAction::triggered, this, [this] { DumpFirmwareImage(); });
    connect(Exit1, &QAction::triggered, this, [this] { close(); });
    // A hidden item's short-cut is off in Qt: the window carries the dump's short-cut itself.
    dumpShortcut_ = new QShortcut(QKeySequence("Ctrl+Alt+D"), this);
    dumpShortcut_->setObjectName("DumpFirmwareImageShortcut");
    connect(dumpShortcut_, &QShortcut::activated, this, [this] { DumpFirmwareImage(); });

    QMenu* settings = bar->addMenu("&Settings");
    VerboseErrorFile1 = AddItem(settings, "VerboseErrorFile1", "&Verbose Error File");
    VerboseErrorFile1->setCheckable(true);
    // StartUp overwrites this check with the saved state.
    VerboseErrorFile1->setChecked(true);
    VerboseErrorFile1->setEnabled(false);
    ForceFindAllCommPorts1 = AddItem(settings, "ForceFindAllCommPorts1", "Force Find All &Comm Ports");
    ForceFindAllCommPorts1->setCheckable(true);
    DontEraseData1 = AddItem(settings, "DontEraseData1", "&Don't Erase Data");
    DontEraseData1->setCheckable(true);
    // StartUp shows this item and the next only in factory mode.
    DontEraseData1->setVisible(false);
    PromptforSerialNumber1 = AddItem(settings, "PromptforSerialNumber1", "&Replace Serial Number");
    PromptforSerialNumber1->setCheckable(true);
    PromptforSerialNumber1->setVisible(false);
    VerifySettingsAfterRestore1 = AddItem(settings, "VerifySettingsAfterRestore1", "Verify Settings After Restore");
    VerifySettingsAfterRestore1->setCheckable(true);
    // The sensor-type items come last in the Settings menu, hidden for now.
    BuildSensorTypeItems(settings);
    // `triggered` only: the run's reset unchecks an item without acting on it.
    connect(VerboseErrorFile1, &QAction::triggered, this, [this](bool checked) {
        app_->State().verbose = checked;
        // Checked logs everything; unchecked logs failures only.
        app_->Log().SetLevel(checked ? VexaLog::kVerbose : VexaLog::kFailure);
    });
    connect(ForceFindAllCommPorts1, &QAction::triggered, this,
            [this](bool checked) { app_->State().findAllPorts = checked; });
    connect(DontEraseData1, &QAction::triggered, this, [this](bool checked) { app_->State().keepData = checked; });
    connect(VerifySettingsAfterRestore1, &QAction::triggered, this,
            [this](bool checked) { app_->State().verifySettings = checked; });
    // Shows or hides the serial-number entry as well as setting the core's flag.
    connect(PromptforSerialNumber1, &QAction::triggered, this, [this](bool checked) { ReplaceSerialNumber(checked); });

    QMenu* help = bar->addMenu("&Help");
    Help2 = AddItem(help, "Help2", "&Help", QKeySequence(Qt::Key_F1));
    SendFeedbacktoHalvern1 = AddItem(help, "SendFeedbacktoHalvern1", "Send Feedback to Halvern...");
    CheckforUpdates1 = AddItem(help, "CheckforUpdates1", "Check for Newer Firmware Version");
    DiagnosePort1 = AddItem(help, "DiagnosePort1", "Diagnose Comm Port Problems...");
    help->addSeparator();
    About1 = AddItem(help, "About1", {});  // named at start-up
    connect(Help2, &QAction::triggered, this, [this] { app_->ShowHelp(); });
    connect(SendFeedbacktoHalvern1, &QAction::triggered, this, [this] { SendFeedback(); });
    connect(CheckforUpdates1, &QAction::triggered, this, [this] { CheckForNewerFirmware(); });
    connect(DiagnosePort1, &QAction::triggered, this, [this] { DiagnosePort(); });
    connect(About1, &QAction::triggered, this, [this] { app_->ShowAbout(); });

    // The short-cuts work wherever the focus is in the window.
    addActions({OpenFirmwareFile1, UpdateFirmware1, Exit1, Help2});
    return bar;
}

// Hidden until start-up knows the variant and the switches; the two items not for factory users
// stay hidden in every mode.
void MainWindow::BuildSensorTypeItems(QMenu* settings)
{
    // A separator is a QAction too, so it can be hidden like the items.
    N3 = settings->addSeparator();
    N3->setObjectName("N3");
    N3->setVisible(false);
    Set1 = AddItem(settings, "Set1", "Set Digital Sensor to:");
    Set1->setEnabled(false);
    Set1->setVisible(false);
    // sensorTypeItems_[i] matches kSensorTypeItems[i] by index; StartUp and ChooseSensorType both
    // depend on that order.
    for (const app::SensorTypeItem& item : app::kSensorTypeItems) {
        QAction* action = AddItem(settings, std::string(item.component).c_str(),
                                  QString::fromUtf8(item.caption.data(), static_cast<int>(item.caption.size())));
        action->setCheckable(true);
        action->setVisible(false);
        // Copied into the lambda so that each item carries its own code.
        const int code = item.code;
        connect(action, &QAction::triggered, this, [this, code] { ChooseSensorType(code); });
        sensorTypeItems_.push_back(action);
    }
    // Not added to any menu and given no short-cut here, so it acts only when something triggers
    // it directly.
    NBQM1 = new QAction(this);
    NBQM1->setObjectName("NBQM1");
    connect(NBQM1, &QAction::triggered, this, [this] { ChooseSensorType(app::kNbqmSensorType); });
}

// Every text that names the sensor follows the choice; the item the code maps to carries the
// only check mark (none when the code maps to no item, as the build's own type at start).
void MainWindow::ChooseSensorType(int code)
{
    if (RunUnderway())
        return;  // the run keeps the type it started with
    // Clearing every item first leaves at most one check mark.
    for (QAction* item : sensorTypeItems_)
        item->setChecked(false);
    app_->ChooseSensorType(code);
    if (const app::SensorTypeItem* chosen = app::SensorTypeItemFor(code)) {
        // The entry's offset in the table gives the index, e.g. the third entry gives 2, which is
        // also its place in sensorTypeItems_.
        const auto index = static_cast<std::size_t>(chosen - app::kSensorTypeItems.data());
        sensorTypeItems_[index]->setChecked(true);
    }
    ShowNames();
}

void MainWindow::BuildTimers()
{
    timerStart = AddTimer(this, "timerStart", kStartIntervalMs);
    timerEraseWarn = AddTimer(this, "timerEraseWarn", kEraseWarnIntervalMs);
    timerConstructorErrors = AddTimer(this, "timerConstructorErrors", kConstructorErrorsIntervalMs);
    tWebCheck = AddTimer(this, "tWebCheck", kWebCheckIntervalMs);
    // The run itself starts here, one interval after ArmRun has disabled the controls.
    connect(timerStart, &QTimer::timeout, this, [this] { RunUpdate(); });
    connect(timerEraseWarn, &QTimer::timeout, this, [this] { WarnOfDataErase(); });
    connect(timerConstructorErrors, &QTimer::timeout, this, [this] { ReportConstructionError(); });
    connect(tWebCheck, &QTimer::timeout, this, [this] { StartWebCheck(); });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // app_ exists after the first show, so hiding and showing the window again does not repeat
    // start-up.
    if (!app_)
        StartUp();
}

// The start-up sequence, once, when the window first appears: the core makes its objects and reads
// the switches and the user's settings; the window shows what came of it.
void MainWindow::StartUp()
{
    // The core gets the window as its UpdateUi.
    app_ = std::make_unique<app::Application>(*this, options_.setup);
    // Made after the core because it logs to the core's log.
    webUi_ = std::make_unique<WindowWebUi>(*dialogs_, this, &app_->Log());
    setWindowTitle(Q(app_->Caption()));
    QCoreApplication::setApplicationName(Q(app::ApplicationTitle()));
    About1->setText(Q(app_->AboutMenuCaption()));

    const app::AppState& state = app_->State();
    OpenFirmwareFile1->setEnabled(state.overrideMode);
    PromptforSerialNumber1->setVisible(state.factoryMode);
    DontEraseData1->setVisible(state.factoryMode);
    // The sensor items appear only for the sensor variant in factory mode, and even then only
    // those the table marks for factory users; any other case hides them all.
    const bool sensorVariant = app_->Build().variant == app::Variant::Sensor;
    const bool sensorMenu = sensorVariant && state.factoryMode;
    N3->setVisible(sensorMenu);
    Set1->setVisible(sensorMenu);
    for (std::size_t i = 0; i < sensorTypeItems_.size(); ++i)
        sensorTypeItems_[i]->setVisible(sensorMenu && app::kSensorTypeItems[i].shownInFactoryMode);
    ForceFindAllCommPorts1->setChecked(state.findAllPorts);
    VerifySettingsAfterRestore1->setChecked(state.verifySettings);
    VerboseErrorFile1->setChecked(state.verbose);

    // Ports given by path are added after enumeration and selection, and the list is filled only
    // after that, so they appear in it.
    app_->EnumeratePorts();
    app_->SelectStartPort();
    for (const std::string& path : options_.portsByPath)
        app_->AddPortByPath(path);
    FillPortList();
    // No port name means nothing to update yet: Start stays grey until a port is picked.
    SetStartEnabled(!state.commPortName.empty());
    // ChooseSensorType calls ShowNames itself, so each branch fills the names exactly once.
    if (sensorVariant)
        ChooseSensorType(app_->Build().sensorType);
    else
        ShowNames();

    // The web check waits for the erase warning when there is one: WarnOfDataErase starts
    // tWebCheck only after the core's warning returns.
    if (app_->ShowsEraseWarning())
        timerEraseWarn->start();
    else
        tWebCheck->start();
    // When both are pending, this 100 ms report fires before the 500 ms erase warning, and its
    // close stops every timer unless the core refuses to close.
    if (app_->ConstructorError() < 0)
        timerConstructorErrors->start();

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// The labels that name the instrument and its firmware; a loaded firmware file changes them.
void MainWindow::ShowNames()
{
    const std::string name = app_->InstrumentName();
    userText2->setText(Q(app_->ImageTitle()));
    userText1->setText(Q(app::HeadingText(name)));
    // Called after the heading text is set, because the fit measures that text.
    FitHeading();
    commLabel->setText(Q(app::PortListCaption(app::PortCaptionName(app_->Build(), name))));
    lblConnect->setText(Q(app::ConnectInstruction(app::InstructionName(app_->Build(), name))));
}

// A long sensor name ("MX-7200 Sensor Suite") takes the heading to a second line; the firmware's
// title then moves down into the room it leaves.
void MainWindow::FitHeading()
{
    // Two lines give a 34-px heading and a title at 8 + 34 + 2 = 44 with one line of 17; one line
    // gives 17 and a title at 27 with 34. Either way the title ends at 61, above lblConnect at 64.
    const bool twoLines = userText1->fontMetrics().horizontalAdvance(userText1->text()) > kTextWidth;
    const int headingHeight = twoLines ? 2 * kLineHeight : kLineHeight;
    userText1->setGeometry(kTextLeft, kMargin, kTextWidth, headingHeight);
    const int titleTop = kMargin + headingHeight + 2;
    userText2->setGeometry(kTextLeft, titleTop, 224, twoLines ? kLineHeight : 2 * kLineHeight);
}

void MainWindow::FillPortList()
{
    const app::AppState& state = app_->State();
    cbCommPort->clear();
    if (state.ports.empty()) {
        // One placeholder entry instead of an empty list.
        cbCommPort->addItem(app::kNoCommPortsText);
        return;
    }
    for (const CommPortEntry& entry : state.ports)
        cbCommPort->addItem(Q(entry.description));
    const int count = static_cast<int>(state.ports.size());
    const int index = state.selectedPortIndex;
    // An index out of range, such as -1 for no selection, falls back to the first entry.
    cbCommPort->setCurrentIndex(index >= 0 && index < count ? index : 0);
}

// Before the list drops down: what is plugged in now. The chosen port's name stays until the user
// picks an entry.
void MainWindow::RefreshPortList()
{
    app_->EnumeratePorts();
    FillPortList();
}

void MainWindow::PickPort(int index)
{
    // A pick the core refuses leaves Start as it was.
    if (app_->PickPort(index))
        SetStartEnabled(true);
}

// Start and "Update Firmware": nothing can start a second run or close the window from here on.
void MainWindow::ArmRun()
{
    // A user-asked web request or a run already armed or going makes Start and the menu item do
    // nothing.
    if (WebHoldsStart() || RunUnderway())
        return;
    SetStartEnabled(false);
    btnClose->setEnabled(false);
    SetUpdateItemEnabled(false);
    // Everything is disabled before the run; the run begins on the timer's timeout, in RunUpdate.
    timerStart->start();
}

void MainWindow::RunUpdate()
{
    timerStart->stop();
    // The port cannot change while the run has it.
    cbCommPort->setEnabled(false);
    app::AppState& state = app_->State();
    // The menu checks and the serial entry are read now, so the run uses what they show when it
    // begins.
    state.replaceSerial = PromptforSerialNumber1->isChecked();
    state.newSerial = newSNstr->text().toStdString();
    state.keepData = DontEraseData1->isChecked();
    state.verifySettings = VerifySettingsAfterRestore1->isChecked();
    app_->RunUpdate();
    // Runs as soon as the core's RunUpdate returns.
    ResetAfterRun();
}

// After every run, good or bad: Close becomes the default, the serial-number entry is gone.
void MainWindow::ResetAfterRun()
{
    SetStartEnabled(true);
    btnStart->setDefault(false);
    btnClose->setEnabled(true);
    btnClose->setDefault(true);
    SetUpdateItemEnabled(true);
    // setChecked does not emit triggered, so ReplaceSerialNumber is not called; the entry is
    // hidden by hand below, and the next RunUpdate reads the check again.
    PromptforSerialNumber1->setChecked(false);
    newSNstr->hide();
    newSN->hide();
    newSNstr->clear();
    cbCommPort->setEnabled(true);
    // Last, so a version answer held during the run appears once the controls are back.
    ShowHeldVersionOutcome();
}

void MainWindow::ReplaceSerialNumber(bool checked)
{
    app_->State().replaceSerial = checked;
    newSNstr->setVisible(checked);
    newSN->setVisible(checked);
    // Focus moves to the entry only when it appears.
    if (checked)
        newSNstr->setFocus();
}

void MainWindow::OpenFirmwareFile()
{
    // A new image in the middle of a run would also bring Start back.
    if (!OpenFirmwareFile1->isEnabled() || app_->Busy())
        return;
    const std::string path = dialogs_->ChooseFirmwareFile(this);
    // A cancelled choice or a file the core fails to open leaves names and buttons as they were.
    if (path.empty() || app_->OpenFirmwareFile(path) < 0)
        return;
    ShowNames();
    // Start comes back only when a port is already chosen.
    if (!app_->State().commPortName.empty())
        SetStartEnabled(true);
    SetUpdateItemEnabled(true);
}

void MainWindow::DumpFirmwareImage()
{
    const std::string path = dialogs_->ChooseDumpFile(this);
    // A cancelled save dialog writes nothing.
    if (!path.empty())
        app_->DumpFirmwareImage(path);
}

void MainWindow::WarnOfDataErase()
{
    timerEraseWarn->stop();
    app_->WarnOfDataErase();
    // The web check starts only now, after the warning has been dealt with.
    tWebCheck->start();
}

void MainWindow::ReportConstructionError()
{
    timerConstructorErrors->stop();
    app_->ReportConstructionError();
    // Goes through closeEvent, where the core can still refuse the close.
    close();
}

// Once after start-up; silent unless something newer exists, and it never holds Start: offline,
// every start would otherwise wait a whole time-out.
void MainWindow::StartWebCheck()
{
    tWebCheck->stop();
    // Silent: a check the user did not ask for.
    StartVersionCheck(true);
}

void MainWindow::CheckForNewerFirmware()
{
    StartVersionCheck(false);
}

void MainWindow::StartVersionCheck(bool silent)
{
    web::VersionCheckRequest request;
    request.currentVersion = app_->CarriedVersion();
    request.path = Q(app_->VersionFinderPath());
    request.silent = silent;
    request.product = Q(app_->ProductText());
    // Called back with the request it answers; the answer may come after a run has begun.
    versionChecker_.Start(request, [this](const web::VersionCheckRequest& asked, const web::VersionCheckOutcome& outcome) {
        VersionCheckDone(asked, outcome);
    });
    // Re-applies the wanted states now that WebHoldsStart may count this request.
    ShowWebHold();
}

// An answer that arrives while an update runs waits for its end: a box, or the browser, in the
// middle of a run would stand between the user and the run's own questions.
void MainWindow::VersionCheckDone(const web::VersionCheckRequest& request, const web::VersionCheckOutcome& outcome)
{
    // Again on the answer, so Start and the item come back once the request is done.
    ShowWebHold();
    if (RunUnderway()) {
        // Only the latest answer is kept: a second one during the same run replaces the first.
        heldVersionOutcome_ = HeldVersionOutcome{request, outcome};
        return;
    }
    web::ShowVersionOutcome(*webUi_, request, outcome);
}

void MainWindow::ShowHeldVersionOutcome()
{
    if (!heldVersionOutcome_)
        return;
    const HeldVersionOutcome held = *heldVersionOutcome_;
    // Cleared before showing, so the optional is already empty while the outcome is on screen.
    heldVersionOutcome_.reset();
    web::ShowVersionOutcome(*webUi_, held.request, held.outcome);
}

// Why the chosen port cannot be used, and how to fix it; not while a run has the port.
void MainWindow::DiagnosePort()
{
    if (RunUnderway())
        return;
    // The wait cursor covers only the diagnosis and is restored before the box appears.
    BusyCursor(true);
    const std::string report = app_->DiagnosePort();
    BusyCursor(false);
    dialogs_->Show(this, report, "Comm Port Diagnosis", app::DialogKind::Information);
}

void MainWindow::SendFeedback()
{
    web::TfrmWeb& form = FeedbackForm();
    // A second Send Feedback while the form works is ignored.
    if (form.Busy())
        return;
    web::FeedbackContext context;
    context.product = Q(app_->ProductText());
    context.version = Q(app_->ImageTitle());
    // Only the first log slot is filled, with the core's log file.
    context.logFiles[0] = Q(app_->LogPath());
    context.startFolder = QDir::homePath();
    form.LaunchFeedback(context, &app_->Log(), "MainWindow");
}

web::TfrmWeb& MainWindow::FeedbackForm()
{
    // Made once, at the first use, and parented to the window, so Qt deletes it; the hooks are set
    // only then.
    if (frmWeb == nullptr) {
        frmWeb = new web::TfrmWeb(*webUi_, this);
        frmWeb->SetFileChooser([this](const QString& title, const QString& folder, const QString& filter) {
            // The attachment dialog is parented to the form, not the main window.
            return Q(dialogs_->ChooseAttachment(frmWeb, title.toStdString(), folder.toStdString(), filter.toStdString()));
        });
        // Each change in the form's busy state re-applies the hold on Start and Update Firmware.
        frmWeb->SetBusyChanged([this] { ShowWebHold(); });
    }
    return *frmWeb;
}

bool MainWindow::WebHoldsStart() const
{
    // Start is held while a check the user asked for waits or the feedback form is busy.
    return versionChecker_.UserCheckWaiting() || (frmWeb != nullptr && frmWeb->Busy());
}

bool MainWindow::RunUnderway() const
{
    // Covers both the 100 ms between Start and the run and the run itself; before start-up only
    // the timer counts.
    return timerStart->isActive() || (app_ && app_->Busy());
}

void MainWindow::SetStartEnabled(bool enabled)
{
    // The wanted state is kept apart from the button, e.g. wanted true while the feedback form is
    // busy leaves Start grey until ShowWebHold runs on the busy change.
    startWanted_ = enabled;
    btnStart->setEnabled(enabled && !WebHoldsStart());
}

void MainWindow::SetUpdateItemEnabled(bool enabled)
{
    updateItemWanted_ = enabled;
    UpdateFirmware1->setEnabled(enabled && !WebHoldsStart());
}

void MainWindow::ShowWebHold()
{
    // Applies the remembered states again against the current web hold.
    SetStartEnabled(startWanted_);
    SetUpdateItemEnabled(updateItemWanted_);
}

void MainWindow::StopTimers()
{
    // Called from closeEvent, so no deferred step fires after the window has accepted its close.
    for (QTimer* timer : {timerStart, timerEraseWarn, timerConstructorErrors, tWebCheck})
        timer->stop();
}

void MainWindow::reject()
{
    // QDialog would otherwise hide the window directly and skip closeEvent's guard.
    close();
}

// "Exit", Close, Escape and every close of the window's frame come here.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // The core may refuse, e.g. during a run; the window then stays open.
    if (app_ && !app_->MayClose()) {
        event->ignore();
        return;
    }
    StopTimers();
    // A window closed before its first show has no core and saves nothing.
    if (app_)
        app::SaveUserSettings(app_->State());
    event->accept();
}

void MainWindow::ShowStep(const std::string& text)
{
    statusText->setText(Q(text));
    statusText->show();
    // repaint and processEvents put the text on screen while the core's run blocks the event loop;
    // the processed events can include user input, which the RunUnderway and WebHoldsStart checks
    // guard against.
    statusText->repaint();
    QCoreApplication::processEvents();
}

void MainWindow::ShowProgress(int position)
{
    // Values outside 0 to 100 leave the bar unchanged.
    statusBar->setValue(position);
}

void MainWindow::ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind)
{
    // Through the dialog service, so a scripted service can answer in place of a box.
    dialogs_->Show(this, text, title, kind);
}

app::Answer MainWindow::QuestionBox(const std::string& text, const std::string& title)
{
    return dialogs_->Ask(this, text, title);
}

void MainWindow::ShowInstruction(const std::string& text)
{
    // It stays until ShowNames next sets the connect instruction.
    lblConnect->setText(Q(text));
}

void MainWindow::HideStep()
{
    statusText->hide();
}

void MainWindow::LetMessagesThrough()
{
    // The same repaint-and-process step as ShowStep, for the core to call during long work.
    repaint();
    QCoreApplication::processEvents();
}

void MainWindow::InformationBeep()
{
    Beep(app::DialogKind::Information);
}

void MainWindow::BusyCursor(bool on)
{
    // Qt stacks override cursors: each call with true needs a matching call with false, or the
    // wait cursor stays.
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace vexa::gui
