/*
 * Builds the feedback window, checks that the server answers before showing it, and hands the
 * filled form to a FeedbackSender. LaunchFeedback stores the context and prepares the log;
 * OpenFeedbackForm requests "/" on reachability_ and shows the window only on success; the show
 * event runs FormShow, which refills the fields. btnSendClick validates, saves the contact and
 * starts the sender with completion and progress callbacks; FinishSend restores the controls and
 * reports the result. The send handlers and FormClose share sending_, closing_ and progressBegun_,
 * and busyChanged_ is called whenever a request starts or ends.
 */
#include "web/form/TfrmWeb.h"

#include "web/FeedbackRules.h"
#include "web/FeedbackTypes.h"
#include "web/WebStatus.h"
#include "web/WebUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <climits>

namespace vexa::web {

namespace {

// Compared with the upload's total in HTTPWorkBegin: uploads of 2097152 bytes or fewer never show
// the bar.
constexpr qint64 kProgressShownAbove = 2097152;  // a smaller upload is over before a bar helps
constexpr const char* kFileDialogTitle = "Send File with Feedback";
#ifdef Q_OS_WIN
constexpr const char* kFileDialogFilter = "Any File Type (*.*)";
#else
constexpr const char* kFileDialogFilter = "Any File Type (*)";  // "*.*" would hide names without a dot
#endif

// Names the control so it can be found with findChild, and returns it so creation and assignment
// stay on one line.
template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QString DialogChooser(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

}  // namespace

TfrmWeb::TfrmWeb(WebUi& ui, QWidget* parent) : QWidget(parent, Qt::Window), ui_(ui)
{
    setObjectName("frmWeb");
    setWindowTitle("Send Feedback to Halvern");
    BuildControls();
    // The default chooser opens the file dialog; SetFileChooser can replace it.
    chooseFile_ = [this](const QString& title, const QString& folder, const QString& filter) {
        return DialogChooser(this, title, folder, filter);
    };
}

TfrmWeb::~TfrmWeb() = default;

void TfrmWeb::BuildControls()
{
    edName = Named(new QLineEdit(this), "edName");
    edName->setToolTip("Please enter your first and last name");
    edCompany = Named(new QLineEdit(this), "edCompany");
    edEmail = Named(new QLineEdit(this), "edEmail");
    edTelephone = Named(new QLineEdit(this), "edTelephone");
    edTelephone->setToolTip("Please enter your phone number including area and country codes");
    cbFeedbackType = Named(new QComboBox(this), "cbFeedbackType");
    // cbFeedbackTypeChange reads FeedbackTypeAt with the combo's index, so the item order must
    // match the feedback type order.
    for (const char* item : kFeedbackTypeItems)
        cbFeedbackType->addItem(item);
    cbRespondVia = Named(new QComboBox(this), "cbRespondVia");
    for (const char* item : kRespondViaItems)
        cbRespondVia->addItem(item);
    lblDescription = Named(new QLabel(this), "lblDescription");
    reDescription = Named(new QPlainTextEdit(this), "reDescription");
    reDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edSendFile = Named(new QLineEdit(this), "edSendFile");
    edSendFile->setReadOnly(true);
    btnSendFile = Named(new QPushButton("...", this), "btnSendFile");
    btnSendFile->setToolTip("Click this button to find the file you want to send.");
    chkErrorLog = Named(new QCheckBox(this), "chkErrorLog");
    chkErrorLog->setVisible(false);
    edEmailTo = Named(new QLineEdit(this), "edEmailTo");
    btnSend = Named(new QPushButton("Send", this), "btnSend");
    btnSend->setDefault(true);
    btnSend->setAutoDefault(true);
    pbWeb = Named(new QProgressBar(this), "pbWeb");
    pbWeb->setVisible(false);

    auto* grid = new QGridLayout(this);
    // Each labelled field takes two rows, caption above field; setBuddy lets the caption's
    // shortcut move focus to the field.
    const auto labelled = [&](int row, int column, const char* caption, QWidget* field, int span = 1) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        grid->addWidget(label, row, column, 1, span);
        grid->addWidget(field, row + 1, column, 1, span);
    };
    labelled(0, 0, "Name (required)", edName);
    labelled(0, 1, "Company Name", edCompany);
    labelled(2, 0, "Email Address", edEmail);
    labelled(2, 1, "Telephone (include area code)", edTelephone);
    labelled(4, 0, "Type of feedback", cbFeedbackType);
    labelled(4, 1, "Please respond via", cbRespondVia);
    grid->addWidget(lblDescription, 6, 0, 1, 2);
    grid->addWidget(reDescription, 7, 0, 1, 2);
    grid->addWidget(new QLabel("Send the following file (file size can be up to 8 MB):", this), 8, 0, 1, 2);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edSendFile);
    fileRow->addWidget(btnSendFile);
    grid->addLayout(fileRow, 9, 0, 1, 2);
    grid->addWidget(chkErrorLog, 10, 0, 1, 2);
    labelled(11, 0, "Send the feedback to my Halvern Representative's email address:", edEmailTo, 2);
    grid->addWidget(pbWeb, 13, 0);
    grid->addWidget(btnSend, 13, 1, Qt::AlignRight);

    // Connected after the combos were filled, so the index change from adding the first item does
    // not call the handler during construction.
    QObject::connect(cbFeedbackType, &QComboBox::currentIndexChanged, this, [this] { cbFeedbackTypeChange(); });
    QObject::connect(btnSendFile, &QPushButton::clicked, this, [this] { btnSendFileClick(); });
    QObject::connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    QObject::connect(reDescription, &QPlainTextEdit::textChanged, this, [this] { KeepDescriptionLimit(); });
}

void TfrmWeb::KeepDescriptionLimit()
{
    const QString text = reDescription->toPlainText();
    // Truncation resets the text, which emits textChanged again; the second call finds the text
    // within the limit and returns, so there is no loop.
    if (text.size() <= kMaxDescriptionLength)
        return;
    reDescription->setPlainText(text.left(kMaxDescriptionLength));
    // setPlainText leaves the cursor at the start; it is moved to the end, where the user was
    // typing.
    reDescription->moveCursor(QTextCursor::End);
}

int TfrmWeb::SetFeedbackContext(const FeedbackContext& context)
{
    context_ = context;
    return 1;
}

void TfrmWeb::OpenFeedbackForm()
{
    // The server's root is fetched only to prove it answers; the form is shown only after a
    // successful answer.
    reachability_.Get("/", [this](const WebAnswer& answer) {
        // Runs after WebCall::Finish cleared its reply, so observers already see Busy() false.
        TellBusyChanged();
        if (!answer.ok) {
            Tell(ui_, ServerUnreachableMessage(ServerHost(), answer.errorText));
            return;
        }
        show();
        raise();
        activateWindow();
    });
    // Called after Get so observers see Busy() true.
    TellBusyChanged();
}

void TfrmWeb::TellBusyChanged()
{
    if (busyChanged_)
        busyChanged_();
}

void TfrmWeb::LaunchFeedback(const FeedbackContext& context, VexaLog* log, const char* source)
{
    SetFeedbackContext(context);
    if (log != nullptr)
        PrepareLogForFeedback(*log, source);
    OpenFeedbackForm();
}

void TfrmWeb::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only the program's own show refills the form, so restoring keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void TfrmWeb::FormShow()
{
    const FeedbackContact stored = LoadFeedbackContact();
    // A registered name or company from the context wins over the stored contact; the telephone
    // and the two email fields always come from the stored contact.
    edName->setText(context_.registeredName.isEmpty() ? stored.name : context_.registeredName);
    edCompany->setText(context_.registeredCompany.isEmpty() ? stored.company : context_.registeredCompany);
    edTelephone->setText(stored.phone);
    edEmail->setText(stored.email);
    if (context_.product.isEmpty())
        context_.product = QApplication::applicationDisplayName();
    chkErrorLog->setText("Include " + context_.product + " error log files");
    edEmailTo->setText(stored.emailTo);
    edSendFile->clear();
    sendFilePath_.clear();
    reDescription->clear();
    cbRespondVia->setCurrentIndex(kDefaultRespondVia);
    cbFeedbackType->setCurrentIndex(0);
    // Called directly because setCurrentIndex(0) emits nothing when the index is already 0.
    cbFeedbackTypeChange();
    pbWeb->setVisible(false);
    sending_ = false;
    closing_ = false;
}

void TfrmWeb::cbFeedbackTypeChange()
{
    const FeedbackType& type = FeedbackTypeAt(cbFeedbackType->currentIndex());
    feedbackTypeName_ = type.name;
    lblDescription->setText(type.prompt);
    chkErrorLog->setChecked(type.errorLogTicked);
}

void TfrmWeb::btnSendFileClick()
{
    edSendFile->clear();
    sendFilePath_.clear();
    // The previous file is cleared first, so a cancelled dialog or a refused file leaves no file
    // attached.
    const QString path = chooseFile_ ? chooseFile_(kFileDialogTitle, context_.startFolder, kFileDialogFilter) : QString();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // When FileSizeRefusal yields a message, the user sees it and the file is not attached.
    if (const std::optional<UserMessage> refusal = FileSizeRefusal(info.fileName(), info.size())) {
        Tell(ui_, *refusal);
        return;
    }
    sendFilePath_ = info.absoluteFilePath();
    edSendFile->setText(info.fileName());
}

void TfrmWeb::btnSendClick()
{
    errorText_.clear();
    FeedbackContact contact{edName->text(), edCompany->text(), edTelephone->text(), edEmail->text(), edEmailTo->text()};
    if (const std::optional<ValidationFailure> failure = ValidateFeedback(contact, cbRespondVia->currentIndex())) {
        Tell(ui_, failure->message);
        // Indexed by the failure's focus as an int: 0 focuses the name, 1 the telephone, 2 the
        // representative's address, 3 the email.
        QLineEdit* const fields[] = {edName, edTelephone, edEmailTo, edEmail};
        fields[static_cast<int>(failure->focus)]->setFocus();
        return;
    }
    // The button and the busy cursor stay this way until FinishSend, which this method reaches
    // either through the sender's callback or directly below.
    btnSend->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SaveFeedbackContact(contact);

    FeedbackSubmission submission;
    submission.context = context_;
    submission.contact = contact;
    submission.respondVia = cbRespondVia->currentIndex();
    submission.typeName = feedbackTypeName_;
    submission.description = reDescription->toPlainText();
    // The stored path counts only while the field shows a name; btnSendFileClick clears both
    // together.
    submission.userFile = edSendFile->text().isEmpty() ? QString() : sendFilePath_;
    progressBegun_ = false;
    sending_ = true;
    // Start returns kFeedbackSent when the upload began; any other value means the send already
    // ended, so FinishSend handles it at once.
    const int started = sender_.Start(
        submission, ui_, [this](int result, const QString& errorText) { FinishSend(result, errorText); },
        [this](qint64 sent, qint64 total) {
            // The range is set on the first report with a known total; a total of 0 or less waits
            // for a later report.
            if (!progressBegun_ && total > 0)
                HTTPWorkBegin(total);
            HTTPWork(sent);
        });
    if (started != kFeedbackSent)
        FinishSend(started, {});
    else
        TellBusyChanged();
}

void TfrmWeb::HTTPWorkBegin(qint64 total)
{
    progressBegun_ = true;
    if (total > kProgressShownAbove)
        pbWeb->setVisible(true);
    // QProgressBar takes int, so a larger total is clamped to INT_MAX, and HTTPWork clamps the
    // sent count to the same maximum.
    pbWeb->setRange(0, static_cast<int>(std::min<qint64>(total, INT_MAX)));
    sending_ = true;
}

void TfrmWeb::HTTPWork(qint64 sent)
{
    if (progressBegun_)
        pbWeb->setValue(static_cast<int>(std::min<qint64>(sent, pbWeb->maximum())));
}

void TfrmWeb::HTTPWorkEnd()
{
    pbWeb->setVisible(false);
    sending_ = false;
}

void TfrmWeb::FinishSend(int result, const QString& errorText)
{
    // The button, the cursor and the busy state are restored before any modal message opens, so
    // the message does not leave them held.
    HTTPWorkEnd();
    lastResult_ = result;
    errorText_ = errorText;
    btnSend->setEnabled(true);
    QApplication::restoreOverrideCursor();
    TellBusyChanged();
    if (result == kFeedbackSent) {
        // Hidden before the message so the confirmation stands alone, then closed; FormClose finds
        // sending_ already false and aborts nothing.
        hide();
        Tell(ui_, FeedbackSentMessage(feedbackTypeName_));
        close();
    } else if (result == kFeedbackFailed && isVisible() && !closing_) {
        Tell(ui_, FeedbackFailedMessage(feedbackTypeName_, errorText_));
    }
}

void TfrmWeb::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmWeb::FormClose()
{
    // The send then ends as failed; the form is going, so nothing is said.
    if (sending_) {
        // closing_ is set before the abort so the FinishSend that follows knows the form is going.
        closing_ = true;
        sender_.Abort();
    }
}

}  // namespace vexa::web
