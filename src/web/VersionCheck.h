#pragma once
// Whether the maker's server offers a newer firmware than the one carried: the automatic check
// after start-up (silent unless something newer exists) and the Help menu's check (every outcome
// reported). The request runs on the event loop; its outcome is data, shown by ShowVersionOutcome
// when the caller is ready (the window holds it back while an update runs).

#include "web/WebClient.h"

#include <QString>

#include <functional>

namespace vexa::web {

class WebUi;

struct VersionCheckRequest {
    int currentVersion = 0;  // hundredths: 214 is 2.14
    QString path;            // the version-finder path: "/versionfinder/HY8LZR-Firmware.txt"
    bool silent = false;     // the automatic check
    QString product;         // "Hygrel 8 LZR Firmware Updater"
};

struct VersionCheckOutcome {
    bool made = false;   // a request went out
    int status = 0;      // 1, kWebRequestFailed or kWebUnreadableBody
    int latest = 0;      // hundredths, with status 1
    QString url;         // with status 1
    bool download = false;
    QString errorText;   // the client's message with kWebRequestFailed
};

// What an answer of the server means.
VersionCheckOutcome OutcomeOfAnswer(const WebAnswer& answer);

// Shows the outcome as the check reports it (nothing for a failure of a silent check; the offer of
// a newer version also when silent) and opens the URL on Yes. The check's result: the latest
// version, or 0 when no check was made or it failed.
int ShowVersionOutcome(WebUi& ui, const VersionCheckRequest& request, const VersionCheckOutcome& outcome);

// One check at a time on the event loop.
class VersionChecker {
public:
    using Done = std::function<void(const VersionCheckRequest&, const VersionCheckOutcome&)>;

    // Starts a check; `done` runs when it ends. False, and nothing is asked, when the path is
    // empty or the current version is 0. While a check runs, a menu check joins it: the running
    // check becomes a reported one and ends in the new `done`; a silent one is dropped (true).
    bool Start(const VersionCheckRequest& request, Done done);
    bool Busy() const { return call_.Busy(); }
    // A check the user asked for is waiting (the window holds Start meanwhile; never for the
    // silent check).
    bool UserCheckWaiting() const { return Busy() && !request_.silent; }
    void Abort() { call_.Abort(); }

private:
    WebCall call_;
    VersionCheckRequest request_;
    Done done_;
};

// The check from start to the user's answer, on a local event loop (the command line).
int CheckNewerVersion(WebUi& ui, int currentVersion, const QString& versionFinderPath, bool silent,
                      const QString& product);

// The texts of the check.
QString VersionConnectionErrorText(const QString& errorText);
QString VersionParseErrorText(int code);
QString DownloadOfferText(const QString& product);
QString InformationOfferText(const QString& product, const QString& url);
QString BrowserLaunchErrorText(const QString& product, const QString& url);
QString LatestVersionText(const QString& product);
QString NewerThanServerText(const QString& product);

}  // namespace vexa::web
