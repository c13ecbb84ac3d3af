/*
 * Runs the tests' HTTP server on a thread of its own and keeps what it receives. Routes go on
 * before Start, which binds a free loopback port, listens on a new thread and publishes the base
 * URL in VEXABSL_WEB_SERVER. Handlers run on server threads and append to requests_ under mutex_,
 * and Requests hands out a copy.
 */
#include "WebTestSupport.h"

#include <QtGlobal>

namespace vexa::test {

TestServer::~TestServer()
{
    // Stop comes first: listen_after_bind blocks until the server stops, so joining first would
    // wait forever.
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

void TestServer::Start()
{
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Wait until the server listens, so a request made right after Start is not refused.
    while (!server_.is_running())
        std::this_thread::yield();
    qputenv("VEXABSL_WEB_SERVER", QByteArray::fromStdString(Base()));
}

void TestServer::ServeText(const std::string& path, const std::string& body, int status)
{
    const auto serve = [this, body, status](const httplib::Request& req, httplib::Response& res) {
        Record({req.method, req.path, req.get_header_value("Accept"), req.get_header_value("Cookie"), {}});
        res.status = status;
        res.set_content(body, "text/plain");
    };
    server_.Get(path, serve);
    // Skipped when path is "/", so that route is not registered twice.
    if (path != "/")
        server_.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("Halvern", "text/html"); });
}

void TestServer::RecordPosts(const std::string& path, const std::string& answer, int status)
{
    server_.Post(path, [this, answer, status](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
        ReceivedRequest request{req.method, req.path, req.get_header_value("Accept"), req.get_header_value("Cookie"), {}};
        reader(
            [&](const httplib::MultipartFormData& header) {
                // Each part header opens a new part, and the content chunks that follow it are
                // appended to that part.
                request.parts.push_back({header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&](const char* data, std::size_t length) {
                request.parts.back().content.append(data, length);
                return true;
            });
        Record(std::move(request));
        res.status = status;
        res.set_content(answer, "text/html");
    });
}

void TestServer::Record(ReceivedRequest request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(request));
}

std::vector<ReceivedRequest> TestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy taken under the lock, so later records from server threads do not change what the
    // test reads.
    return requests_;
}

}  // namespace vexa::test
