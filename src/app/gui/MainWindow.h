#pragma once
// The updater's one window: a thin front end over the application core. It lays out the controls
// and menus, mirrors the core's state in them, and is the core's UpdateUi. A QDialog, so Return
// presses the default button and Escape the Close button wherever the focus is.

#include "app/core/Application.h"
#include "app/core/UpdateUi.h"
#include "web/VersionCheck.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTimer;

namespace vexa::web {
class TfrmWeb;
}

namespace vexa::gui {

class CommPortBox;
class DialogService;
class WindowWebUi;

class MainWindow final : public QDialog, public app::UpdateUi {
public:
    struct Options {
        app::Application::Setup setup;
        std::vector<std::string> portsByPath;  // ports the enumeration cannot list (--port, the demo)
        DialogService* dialogs = nullptr;      // null: Qt's own boxes and file dialogs
    };

    explicit MainWindow(Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The application core; null until the window was first shown.
    app::Application* App() { return app_.get(); }
    // A version check waits for the maker's server.
    bool VersionCheckWaiting() const { return versionChecker_.Busy(); }

    // UpdateUi
    void ShowStep(const std::string& text) override;
    void ShowProgress(int position) override;
    void ErrorDialog(const std::string& text, const std::string& title, app::DialogKind kind) override;
    app::Answer QuestionBox(const std::string& text, const std::string& title) override;
    void ShowInstruction(const std::string& text) override;
    void HideStep() override;
    void LetMessagesThrough() override;
    void InformationBeep() override;
    void BusyCursor(bool on) override;

    // Escape: the same road as every other close, through the close guard.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls(QWidget* client);
    QMenuBar* BuildMenus();
    void BuildTimers();
    void StartUp();
    void ShowNames();
    void FitHeading();
    void FillPortList();
    void RefreshPortList();
    void PickPort(int index);

    void ArmRun();
    void RunUpdate();
    void ResetAfterRun();
    void ReplaceSerialNumber(bool checked);
    void BuildSensorTypeItems(QMenu* settings);
    void ChooseSensorType(int code);

    void OpenFirmwareFile();
    void DumpFirmwareImage();
    void WarnOfDataErase();
    void ReportConstructionError();
    void StopTimers();

    // The web services: the automatic version check after start-up and the Help menu's items.
    void StartWebCheck();
    void SendFeedback();
    void DiagnosePort();
    void CheckForNewerFirmware();
    void StartVersionCheck(bool silent);
    void VersionCheckDone(const web::VersionCheckRequest& request, const web::VersionCheckOutcome& outcome);
    void ShowHeldVersionOutcome();
    web::TfrmWeb& FeedbackForm();

    // Start and "Update Firmware" as the run and the port allow, held back while a request the
    // user asked for waits for the network.
    bool WebHoldsStart() const;
    bool RunUnderway() const;
    void SetStartEnabled(bool enabled);
    void SetUpdateItemEnabled(bool enabled);
    void ShowWebHold();

    Options options_;
    std::unique_ptr<DialogService> ownDialogs_;
    DialogService* dialogs_ = nullptr;
    std::unique_ptr<app::Application> app_;

    std::unique_ptr<WindowWebUi> webUi_;
    web::VersionChecker versionChecker_;
    web::TfrmWeb* frmWeb = nullptr;  // made at the first "Send Feedback"
    struct HeldVersionOutcome {
        web::VersionCheckRequest request;
        web::VersionCheckOutcome outcome;
    };
    std::optional<HeldVersionOutcome> heldVersionOutcome_;  // an answer that came during a run
    bool startWanted_ = false;
    bool updateItemWanted_ = true;

    QLabel* Image1 = nullptr;
    QLabel* userText1 = nullptr;
    QLabel* userText2 = nullptr;
    QLabel* lblConnect = nullptr;
    QLabel* commLabel = nullptr;
    CommPortBox* cbCommPort = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* statusText = nullptr;
    QProgressBar* statusBar = nullptr;
    QLabel* newSN = nullptr;
    QLineEdit* newSNstr = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnStart = nullptr;

    QAction* OpenFirmwareFile1 = nullptr;
    QAction* UpdateFirmware1 = nullptr;
    QAction* DumpFirmwareImage1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* VerboseErrorFile1 = nullptr;
    QAction* ForceFindAllCommPorts1 = nullptr;
    QAction* DontEraseData1 = nullptr;
    QAction* PromptforSerialNumber1 = nullptr;
    QAction* VerifySettingsAfterRestore1 = nullptr;
    QAction* N3 = nullptr;    // the sensor variant's factory mode: the separator,
    QAction* Set1 = nullptr;  // "Set Digital Sensor to:" and the sensor-type items
    std::vector<QAction*> sensorTypeItems_;
    QAction* NBQM1 = nullptr;  // a sensor-type command without an item
    QAction* Help2 = nullptr;
    QAction* SendFeedbacktoHalvern1 = nullptr;
    QAction* CheckforUpdates1 = nullptr;
    QAction* DiagnosePort1 = nullptr;
    QAction* About1 = nullptr;
    QShortcut* dumpShortcut_ = nullptr;

    QTimer* timerStart = nullptr;
    QTimer* timerEraseWarn = nullptr;
    QTimer* timerConstructorErrors = nullptr;
    QTimer* tWebCheck = nullptr;
};

}  // namespace vexa::gui
