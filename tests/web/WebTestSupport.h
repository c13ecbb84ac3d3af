#pragma once
// A local HTTP server on a thread of its own (cpp-httplib), the multipart parts it received in
// order, and a scripted recorder of the web services' dialogs.

#include "web/WebUi.h"

#include <QString>
#include <QUrl>
#include <httplib.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vexa::test {

struct ReceivedPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string accept;
    std::string cookie;
    std::vector<ReceivedPart> parts;
};

class TestServer {
public:
    // One request per connection: a kept-alive connection would hold the server's stop for seconds.
    TestServer() { server_.set_keep_alive_max_count(1); }
    ~TestServer();

    // Register routes on Http() first; Start binds 127.0.0.1 on a free port and sets
    // VEXABSL_WEB_SERVER to it for this process.
    httplib::Server& Http() { return server_; }
    void Start();
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Serves a version-finder body at `path` (with `status`), and "/" for the reachability test.
    void ServeText(const std::string& path, const std::string& body, int status = 200);
    // Records every POST to `path` with its parts in order and answers `answer` with `status`.
    void RecordPosts(const std::string& path, const std::string& answer, int status = 200);

    std::vector<ReceivedRequest> Requests() const;

private:
    void Record(ReceivedRequest request);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
};

// One dialog as shown.
struct Shown {
    QString text;
    QString title;
    web::MessageKind kind;
    web::MessageButtons buttons;
};

class RecordingWebUi final : public web::WebUi {
public:
    bool MessageDialog(const QString& text, const QString& title, web::MessageKind kind,
                       web::MessageButtons buttons) override
    {
        shown.push_back({text, title, kind, buttons});
        if (buttons != web::MessageButtons::YesNo || answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    bool OpenUrl(const QUrl& url) override
    {
        opened.push_back(url.toString());
        return browserOpens;
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;  // Yes/No answers in turn; No when none left
    std::vector<QString> opened;
    bool browserOpens = true;
};

}  // namespace vexa::test
