#pragma once
// The HTTP client of the web services: one network access manager per process (its cookies live
// as long as the program), the maker's server or the one VEXABSL_WEB_SERVER names, "text/html, */*"
// accepted, redirects followed, and a request that hears nothing for the time-out ends with a clear
// error. Everything runs on the calling thread's event loop; nothing blocks it.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace vexa::web {

inline constexpr const char* kDefaultServer = "https://software.halverndevices.com";
inline constexpr const char* kServerVariable = "VEXABSL_WEB_SERVER";
// A request ends when nothing was sent or received for this long.
inline constexpr int kRequestTimeoutMs = 20000;
// Overrides the time-out for a whole program (tests of the command line).
inline constexpr const char* kTimeoutVariable = "VEXABSL_WEB_TIMEOUT_MS";

// The server's base URL: VEXABSL_WEB_SERVER when set, else the maker's.
QUrl ServerBase();
// `path` ("/versionfinder/...") on the server.
QUrl ServerUrl(const QString& path);
// The host name shown to the user.
QString ServerHost();

int RequestTimeoutMs();
// Replaces the time-out for the requests started from now on; 0 returns to the default.
void SetRequestTimeoutMs(int ms);

// The process's one network access manager, with its cookie jar.
QNetworkAccessManager& Network();

// What a request ended with. `ok` only for a 2xx answer; an HTTP error status is a failure
// whatever its body holds.
struct WebAnswer {
    bool ok = false;
    int httpStatus = 0;  // 0 when no answer arrived
    QByteArray body;
    QString errorText;   // the client's message when not ok
};

// One request at a time. The completion callback runs from the event loop, once per request,
// also after Abort; a call destroyed while busy aborts without calling it.
class WebCall {
public:
    using Done = std::function<void(const WebAnswer&)>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    WebCall();
    ~WebCall();
    WebCall(const WebCall&) = delete;
    WebCall& operator=(const WebCall&) = delete;

    // False (nothing started) while a request is running.
    bool Get(const QString& path, Done done);
    // Takes the form. `progress` reports the upload.
    bool Post(const QString& path, QHttpMultiPart* form, Done done, Progress progress = {});
    // Breaks the connection; the request ends as failed.
    void Abort();
    bool Busy() const { return !reply_.isNull(); }

private:
    bool Watch(QNetworkReply* reply, Done done, Progress progress);
    void Finish();

    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QTimer> watchdog_;
    Done done_;
    bool aborted_ = false;
    bool timedOut_ = false;
};

// The synchronous forms for the command line: a local event loop until the request ends.
WebAnswer GetNow(const QString& path);
WebAnswer PostNow(const QString& path, QHttpMultiPart* form, WebCall::Progress progress = {});

}  // namespace vexa::web
