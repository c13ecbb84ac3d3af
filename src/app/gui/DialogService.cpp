/*
 * Qt side of the user's boxes. It maps each DialogKind to a message-box icon and a platform beep,
 * shows boxes modal and on top, and opens file pickers and links. The beep sounds just before the
 * blocking exec, so it comes with the box. The pickers return an empty string when nothing is
 * chosen.
 */
#include "app/gui/DialogService.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vexa::gui {

namespace {

using app::DialogKind;

// Custom, and any other value, gets no icon.
QMessageBox::Icon IconOf(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    case DialogKind::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

// Modal, above every other window; Qt centres a box on its parent.
int Exec(QMessageBox& box)
{
    // Stay-on-top together with application modality keeps the box in front and blocks every other
    // window until it is answered; exec returns the clicked button's code.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

}  // namespace

void Beep(DialogKind kind)
{
#ifdef Q_OS_WIN
    // Windows message-beep sound per kind; Custom shares the Warning sound.
    UINT sound = MB_ICONEXCLAMATION;  // warning and custom boxes
    if (kind == DialogKind::Error)
        sound = MB_ICONHAND;
    else if (kind == DialogKind::Information)
        sound = MB_ICONASTERISK;
    else if (kind == DialogKind::Confirmation)
        sound = MB_ICONQUESTION;
    MessageBeep(sound);
#else
    (void)kind;  // one bell for every kind elsewhere
    // Outside Windows every kind sounds the same bell.
    QApplication::beep();
#endif
}

void QtDialogService::Show(QWidget* parent, const std::string& text, const std::string& title, DialogKind kind)
{
    QMessageBox box(IconOf(kind), QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent);
    Beep(kind);
    Exec(box);
}

app::Answer QtDialogService::Ask(QWidget* parent, const std::string& text, const std::string& title)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    Beep(DialogKind::Warning);
    // Escape or closing the window returns something other than Ok, so it counts as Cancel.
    return Exec(box) == QMessageBox::Ok ? app::Answer::Ok : app::Answer::Cancel;
}

std::string QtDialogService::ChooseFirmwareFile(QWidget* parent)
{
    // Opens in the process's current working directory.
    QFileDialog dialog(parent, "Please select a firmware file", QDir::currentPath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("txt");
    // "*", not "*.*": outside Windows "*.*" hides every name without a dot.
    dialog.setNameFilters({"Firmware File (*.txt)", "Any File (*)"});
    // A cancel or an empty selection gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

std::string QtDialogService::ChooseDumpFile(QWidget* parent)
{
    // No start folder is given, so the picker chooses its own.
    QFileDialog dialog(parent, "Save Firmware Image");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

bool QtDialogService::AskYesNo(QWidget* parent, const std::string& text, const std::string& title, DialogKind kind)
{
    QMessageBox box(IconOf(kind), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Yes is the default, so Enter confirms.
    box.setDefaultButton(QMessageBox::Yes);
    Beep(kind);
    // Any way of closing other than Yes counts as No.
    return Exec(box) == QMessageBox::Yes;
}

bool QtDialogService::OpenUrl(const std::string& url)
{
    // In strict mode a malformed text gives an invalid QUrl instead of being repaired, and openUrl
    // then returns false.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::string QtDialogService::ChooseAttachment(QWidget* parent, const std::string& title, const std::string& folder,
                                              const std::string& filter)
{
    // The static picker returns an empty QString on cancel, which becomes an empty string.
    return QFileDialog::getOpenFileName(parent, QString::fromStdString(title), QString::fromStdString(folder),
                                        QString::fromStdString(filter))
        .toStdString();
}

}  // namespace vexa::gui
