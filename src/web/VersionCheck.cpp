/*
 * Checks the server's version-finder file against the running version and tells the user what it
 * found. VersionChecker::Start issues one GET at a time and passes the answer, converted by
 * OutcomeOfAnswer, to a callback. ShowVersionOutcome then shows an error, an offer to open the URL
 * in the browser, or an up-to-date notice, and returns the latest version. CheckNewerVersion runs
 * these two steps in order on a local event loop, and the text builders produce each dialog's
 * wording.
 */
#include "web/VersionCheck.h"

#include "web/VersionBody.h"
#include "web/WebStatus.h"
#include "web/WebUi.h"

#include <QEventLoop>
#include <QUrl>

namespace vexa::web {

namespace {
constexpr const char* kErrorTitle = "Version Check Error";
constexpr const char* kOfferTitle = "New Version Available";
constexpr const char* kFinderTitle = "Version Finder";
constexpr const char* kLaunchTitle = "Web Browser Launch Error";
}  // namespace

QString VersionConnectionErrorText(const QString& errorText)
{
    QString text = "Error connecting to Halvern's version check service.\n"
                   "This feature requires your computer to be connected \n"
                   "to the internet.\n"
                   "\n\nPlease make a connection to the internet and try again.";
    if (!errorText.isEmpty())
        text += "\n\nError: " + errorText;
    return text;
}

QString VersionParseErrorText(int code)
{
    // The failing status code is shown in brackets in the message.
    return QString("Error parsing the version information returned by \n"
                   "Halvern's version check service.\n"
                   "[error %1]"
                   "\n\nPlease try again or contact Halvern for help.")
        .arg(code);
}

QString DownloadOfferText(const QString& product)
{
    return "There is newer version of " + product + " available for download." +
           "\n\nWould you like to download this new version with your web browser now?";
}

QString InformationOfferText(const QString& product, const QString& url)
{
    return "There is information about a newer version of " + product + "\navailable at " + url +
           "\n\nWould you like to visit this page with your web browser now?";
}

QString BrowserLaunchErrorText(const QString& product, const QString& url)
{
    return product + " had trouble launching your web browser.\nPlease try manually going to:\n" + url;
}

QString LatestVersionText(const QString& product) { return "You are using the latest version of " + product + "."; }

QString NewerThanServerText(const QString& product)
{
    return "You are running a newer version of " + product + "\nthan is available from Halvern's web site.";
}

VersionCheckOutcome OutcomeOfAnswer(const WebAnswer& answer)
{
    VersionCheckOutcome outcome;
    // made records that an answer arrived; a default outcome, with made false, makes
    // ShowVersionOutcome show nothing and return 0.
    outcome.made = true;
    // A failed request keeps its error text for the connection message, and its version fields
    // stay 0.
    if (!answer.ok) {
        outcome.status = kWebRequestFailed;
        outcome.errorText = answer.errorText;
        return outcome;
    }
    // Status, version and URL come straight from ParseVersionBody, so an unreadable body carries
    // kWebUnreadableBody and empty fields.
    const VersionBody body = ParseVersionBody(std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())));
    outcome.status = body.status;
    outcome.latest = body.latest;
    outcome.url = body.url;
    outcome.download = body.download;
    return outcome;
}

int ShowVersionOutcome(WebUi& ui, const VersionCheckRequest& request, const VersionCheckOutcome& outcome)
{
    if (!outcome.made)
        return 0;
    // Any failure returns 0, and it is shown only for a non-silent request.
    if (outcome.status != 1) {
        if (!request.silent) {
            const QString text = outcome.status == kWebRequestFailed ? VersionConnectionErrorText(outcome.errorText)
                                                                     : VersionParseErrorText(outcome.status);
            ui.MessageDialog(text, kErrorTitle, MessageKind::Error, MessageButtons::Ok);
        }
        return 0;
    }
    const QString& product = request.product;
    // Versions are compared in hundredths: current 213 against latest 214 brings the offer even
    // for a silent request, since only the error and up-to-date notices honour silent.
    if (request.currentVersion < outcome.latest) {
        const QString offer = outcome.download ? DownloadOfferText(product) : InformationOfferText(product, outcome.url);
        // The browser is opened only when the user answers Yes; if the launch fails, the URL is
        // shown so it can be entered by hand.
        if (ui.MessageDialog(offer, kOfferTitle, MessageKind::Information, MessageButtons::YesNo) &&
            !ui.OpenUrl(QUrl(outcome.url, QUrl::StrictMode))) {
            ui.MessageDialog(BrowserLaunchErrorText(product, outcome.url), kLaunchTitle, MessageKind::Warning,
                             MessageButtons::Ok);
        }
    } else if (!request.silent) {
        const QString text = request.currentVersion == outcome.latest ? LatestVersionText(product)
                                                                      : NewerThanServerText(product);
        ui.MessageDialog(text, kFinderTitle, MessageKind::Information, MessageButtons::Ok);
    }
    // The latest version is returned whether or not the user accepted the offer.
    return outcome.latest;
}

bool VersionChecker::Start(const VersionCheckRequest& request, Done done)
{
    // A missing path or a current version of 0 starts nothing and returns false, so done never
    // runs.
    if (request.path.isEmpty() || request.currentVersion == 0)
        return false;
    // A request made while one is running joins it instead of starting a second. A non-silent one
    // makes the running check non-silent and replaces its callback, which then never runs. A
    // silent one is dropped together with its callback.
    if (Busy()) {
        if (!request.silent) {
            request_.silent = false;
            done_ = std::move(done);
        }
        return true;
    }
    request_ = request;
    done_ = std::move(done);
    return call_.Get(request.path, [this](const WebAnswer& answer) {
        // Request and callback are copied out and done_ is cleared before the call. This lets the
        // callback start a new check without its own state being overwritten, and leaves done_
        // empty rather than moved-from.
        const VersionCheckRequest asked = request_;
        Done finished = std::move(done_);
        done_ = nullptr;
        if (finished)
            finished(asked, OutcomeOfAnswer(answer));
    });
}

int CheckNewerVersion(WebUi& ui, int currentVersion, const QString& versionFinderPath, bool silent,
                      const QString& product)
{
    const VersionCheckRequest request{currentVersion, versionFinderPath, silent, product};
    VersionChecker checker;
    VersionCheckOutcome outcome;
    QEventLoop loop;
    bool ended = false;
    // If the check cannot start, nothing is shown and 0 is returned.
    if (!checker.Start(request, [&](const VersionCheckRequest&, const VersionCheckOutcome& o) {
            outcome = o;
            ended = true;
            loop.quit();
        }))
        return 0;
    // The flag covers a callback that already ran inside Start, where exec would otherwise wait
    // for a quit that has already happened.
    if (!ended)
        loop.exec();
    return ShowVersionOutcome(ui, request, outcome);
}

}  // namespace vexa::web
