/*
 * Parses one body with ParseVersionBody and checks the result. A body refused with
 * kWebUnreadableBody must leave latest, url and download empty. An accepted one must come from a
 * body that contains "http" and give a positive version and a URL that QUrl in strict mode takes
 * as absolute http or https with a host.
 */
#include "VersionBodyFuzz.h"

#include "web/VersionBody.h"
#include "web/WebStatus.h"

#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vexa::fuzz {

namespace {
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "version body parser: %s\n", what);
        std::abort();
    }
}
}  // namespace

void ParseOneVersionBody(const uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const web::VersionBody read = web::ParseVersionBody(body);
    check(read.status == 1 || read.status == web::kWebUnreadableBody, "unexpected status");
    if (read.status != 1) {
        check(read.latest == 0 && read.url.isEmpty() && !read.download, "a refused body filled something in");
        return;
    }
    check(body.find("http") != std::string_view::npos, "read without \"http\"");
    check(read.latest > 0, "version not above 0");
    check(read.url.startsWith("http") && read.url.size() <= web::kMaxUrlLength, "URL not from \"http\" or too long");
    // The URL is not empty here, since it starts with "http", so back() has a character.
    check(!read.url.back().isSpace() && read.url.back() > QChar(' '), "URL with trailing blanks");
    const QUrl url(read.url, QUrl::StrictMode);
    check(url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty(),
          "not an absolute http(s) URL");
    check(read.download == read.url.contains(".exe"), "download flag disagrees with the URL");
    // A second parse of the same body must give the same version.
    check(web::ParseVersionBody(body).latest == read.latest, "not the same twice");
}

}  // namespace vexa::fuzz
