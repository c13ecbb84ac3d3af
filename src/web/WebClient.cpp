/*
 * Sends GET and POST requests through one process-wide network access manager to a base URL taken
 * from an environment variable or the built-in default, and turns each reply into a WebAnswer.
 * WebCall::Get and Post build the request and hand the reply to Watch, which arms a single-shot
 * watchdog that every upload or download progress signal restarts. Finish runs on the reply's
 * finished signal, sorts the outcome into time-out, cancellation, network error, non-2xx status or
 * success, and calls the stored callback. Abort and the watchdog both abort the reply, so both end
 * in Finish; the aborted_ and timedOut_ flags choose the message. GetNow and PostNow wait for a
 * WebCall on a local event loop.
 */
#include "web/WebClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace vexa::web {

namespace {

// Set by SetRequestTimeoutMs; 0 means no override, so RequestTimeoutMs falls through to the
// environment variable and then to kRequestTimeoutMs.
int timeoutOverrideMs = 0;

QNetworkRequest MakeRequest(const QString& path)
{
    QNetworkRequest request(ServerUrl(path));
    request.setRawHeader("Accept", "text/html, */*");
    // Redirects are followed except those that would go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QString TimeoutText(int ms)
{
    // 20000 ms reads "within 20 seconds"; 1500 ms reads "within 1.5 seconds".
    return QString("The server did not answer within %1 seconds.").arg(ms / 1000.0);
}

// `start` receives the completion callback and reports whether the request began.
WebAnswer Wait(const std::function<bool(WebCall::Done)>& start)
{
    WebAnswer answer;
    QEventLoop loop;
    bool ended = false;
    if (!start([&](const WebAnswer& a) {
            answer = a;
            ended = true;
            loop.quit();
        })) {
        answer.errorText = "Another request is still running.";
        return answer;
    }
    // When the callback already ran inside `start`, exec is skipped, because a quit issued before
    // exec would not end a loop started afterwards.
    if (!ended)
        loop.exec();
    return answer;
}

}  // namespace

QUrl ServerBase()
{
    const QString configured = qEnvironmentVariable(kServerVariable);
    return QUrl(configured.isEmpty() ? QString(kDefaultServer) : configured);
}

QUrl ServerUrl(const QString& path)
{
    QUrl url = ServerBase();
    QString base = url.path();
    // Trailing slashes are removed and a leading one is ensured, so base path "/api/" with path
    // "versionfinder/x" gives "/api/versionfinder/x" with no doubled slash.
    while (base.endsWith('/'))
        base.chop(1);
    url.setPath(base + (path.startsWith('/') ? path : "/" + path));
    return url;
}

QString ServerHost() { return ServerBase().host(); }

int RequestTimeoutMs()
{
    if (timeoutOverrideMs > 0)
        return timeoutOverrideMs;
    bool ok = false;
    // ok is false when the variable is unset or not a number; zero or negative values also fall
    // back to the default.
    const int fromEnvironment = qEnvironmentVariableIntValue(kTimeoutVariable, &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kRequestTimeoutMs;
}

void SetRequestTimeoutMs(int ms) { timeoutOverrideMs = ms > 0 ? ms : 0; }

QNetworkAccessManager& Network()
{
    // The manager is parented to the application object; the QPointer notices its deletion, and a
    // later call builds a new manager with a fresh cookie jar.
    static QPointer<QNetworkAccessManager> manager;
    if (manager.isNull()) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new QNetworkCookieJar(manager));
    }
    return *manager;
}

WebCall::WebCall() : watchdog_(std::make_unique<QTimer>())
{
    watchdog_->setSingleShot(true);
    // Aborting makes the reply emit finished, so a time-out also ends in Finish; timedOut_ is set
    // first so Finish reports the time-out, not a cancellation.
    QObject::connect(watchdog_.get(), &QTimer::timeout, [this] {
        timedOut_ = true;
        if (!reply_.isNull())
            reply_->abort();
    });
}

WebCall::~WebCall()
{
    // reply_ is cleared and the reply disconnected before the abort, so its finished signal never
    // reaches Finish on a destroyed call and the callback never runs.
    if (!reply_.isNull()) {
        QNetworkReply* reply = reply_.data();
        reply_.clear();
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

bool WebCall::Get(const QString& path, Done done)
{
    if (Busy())
        return false;
    // Watch returns true unconditionally, so Get returns false only while busy.
    return Watch(Network().get(MakeRequest(path)), std::move(done), {});
}

bool WebCall::Post(const QString& path, QHttpMultiPart* form, Done done, Progress progress)
{
    // The form is deleted even when refused, so the caller never keeps ownership of it.
    if (Busy()) {
        delete form;
        return false;
    }
    QNetworkReply* reply = Network().post(MakeRequest(path), form);
    // Reparented to the reply so the form outlives the upload and goes when the reply is deleted.
    form->setParent(reply);
    return Watch(reply, std::move(done), std::move(progress));
}

bool WebCall::Watch(QNetworkReply* reply, Done done, Progress progress)
{
    // Setting reply_ makes Busy true; the flags are reset because one WebCall serves many
    // requests.
    reply_ = reply;
    done_ = std::move(done);
    aborted_ = false;
    timedOut_ = false;
    const int timeout = RequestTimeoutMs();
    watchdog_->start(timeout);
    // Any traffic shows the server is there: the time-out counts silence, not the whole transfer,
    // so a large upload on a slow line is not cut off.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this, timeout, progress](qint64 sent, qint64 total) {
        watchdog_->start(timeout);
        if (progress)
            progress(sent, total);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this, timeout] { watchdog_->start(timeout); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { Finish(); });
    return true;
}

void WebCall::Finish()
{
    watchdog_->stop();
    QNetworkReply* reply = reply_.data();
    // Cleared before the callback runs, so Busy is false inside it and the callback may start the
    // next request on this same call.
    reply_.clear();
    if (reply == nullptr)
        return;
    // deleteLater rather than delete, since Finish runs inside the reply's own finished signal and
    // still reads from it below.
    reply->deleteLater();

    WebAnswer answer;
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    if (timedOut_) {
        answer.errorText = TimeoutText(RequestTimeoutMs());
    } else if (aborted_) {
        answer.errorText = "The request was cancelled.";
    } else if (reply->error() != QNetworkReply::NoError) {
        answer.errorText = reply->errorString();
    } else if (answer.httpStatus < 200 || answer.httpStatus > 299) {
        answer.errorText = QString("The server answered %1 %2.")
                               .arg(answer.httpStatus)
                               .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else {
        answer.ok = true;
    }
    // Moved out before the call, so a callback that starts a new request installs its own done_
    // without disturbing the running one.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(answer);
}

void WebCall::Abort()
{
    if (reply_.isNull())
        return;
    // Set before the abort so the Finish it leads to reports a cancellation.
    aborted_ = true;
    reply_->abort();
}

WebAnswer GetNow(const QString& path)
{
    WebCall call;
    return Wait([&](WebCall::Done done) { return call.Get(path, std::move(done)); });
}

WebAnswer PostNow(const QString& path, QHttpMultiPart* form, WebCall::Progress progress)
{
    WebCall call;
    return Wait([&](WebCall::Done done) { return call.Post(path, form, std::move(done), std::move(progress)); });
}

}  // namespace vexa::web
