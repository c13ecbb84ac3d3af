#pragma once
// The feedback form "Send Feedback to Halvern": who the user is, how to answer, the kind of
// feedback, a description and one file of up to 8 MB, sent with the diagnostic log. Not modal;
// the test of the server before it opens and the send run on the event loop, so the main window
// stays alive and closing the form during an upload breaks it off.

#include "web/FeedbackSend.h"
#include "web/WebClient.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class VexaLog;

namespace vexa::web {

class WebUi;

class TfrmWeb : public QWidget {
public:
    // Every message goes through `ui`.
    explicit TfrmWeb(WebUi& ui, QWidget* parent = nullptr);
    ~TfrmWeb() override;

    // The nine context texts; 1.
    int SetFeedbackContext(const FeedbackContext& context);
    // Tests that the server can be reached, then shows the form; "Internet Access Error" otherwise.
    void OpenFeedbackForm();
    // The Help menu's item in one call: the context, the log made ready to travel (`log` may be
    // null), then OpenFeedbackForm. `source` labels the log line of an empty log.
    void LaunchFeedback(const FeedbackContext& context, VexaLog* log, const char* source);

    // A reachability test or a send is running.
    bool Busy() const { return reachability_.Busy() || sender_.Busy(); }
    bool Sending() const { return sending_; }
    // Called whenever Busy() may have changed (the main window holds its Start button meanwhile).
    void SetBusyChanged(std::function<void()> changed) { busyChanged_ = std::move(changed); }
    // The last send's result (1, 0 or kFeedbackFailed); 0 before any.
    int LastSendResult() const { return lastResult_; }

    // The file dialog: (title, folder, filter) → the chosen path, empty when cancelled.
    using FileChooser = std::function<QString(const QString& title, const QString& folder, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Handlers.
    void FormShow();
    void cbFeedbackTypeChange();
    void btnSendFileClick();
    void btnSendClick();
    void HTTPWorkBegin(qint64 total);
    void HTTPWork(qint64 sent);
    void HTTPWorkEnd();
    void FormClose();

    QLineEdit* edName;
    QLineEdit* edCompany;
    QLineEdit* edEmail;
    QLineEdit* edTelephone;
    QComboBox* cbFeedbackType;
    QComboBox* cbRespondVia;
    QLabel* lblDescription;
    QPlainTextEdit* reDescription;
    QLineEdit* edSendFile;
    QPushButton* btnSendFile;
    QCheckBox* chkErrorLog;
    QLineEdit* edEmailTo;
    QPushButton* btnSend;
    QProgressBar* pbWeb;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void FinishSend(int result, const QString& errorText);
    void KeepDescriptionLimit();
    void TellBusyChanged();

    WebUi& ui_;
    FeedbackContext context_;
    QString feedbackTypeName_;
    QString sendFilePath_;
    bool sending_ = false;
    bool closing_ = false;
    bool progressBegun_ = false;
    int lastResult_ = 0;
    QString errorText_;
    FileChooser chooseFile_;
    std::function<void()> busyChanged_;
    WebCall reachability_;
    FeedbackSender sender_;
};

}  // namespace vexa::web
