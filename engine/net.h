#pragma once
// One HTTPS GET at a time, off the main thread, and a guarded JSON reader.
#include "engine/expected.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace eng::net {

struct HttpRequest {
    std::string url;  // https only
    std::string user_agent;
    // Certificates to trust in place of the system's (a PEM file); verification stays on.
    std::string ca_file;
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
    std::size_t max_body_bytes = 10 * 1024 * 1024;
    // Redirects are followed only to the same host over https.
    int max_redirects = 5;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    bool ok() const { return status >= 200 && status < 300; }
};

// What the client hands libcurl for one request; built apart so it can be checked.
struct CurlSettings {
    std::string url;
    std::string user_agent;
    std::string protocols;  // allowed schemes, for the request and any redirect
    bool verify_peer = true;
    bool verify_host = true;
    std::string ca_file;  // empty: the system's certificates
    long connect_timeout_ms = 0;
    long total_timeout_ms = 0;
    std::size_t max_body_bytes = 0;
};

// Refuses what must never be sent: no https address, a user agent with line breaks.
Expected<CurlSettings> build_get(const HttpRequest& request);

// The host of an absolute address, lower case; empty when it has none.
std::string url_host(std::string_view url);

// Blocking. Every failure (bad address, no connection, TLS, time-out, a body
// over the limit, a redirect elsewhere) is an error text; HTTP error statuses
// are answers and come back as responses.
Expected<HttpResponse> http_get(const HttpRequest& request);

// A GET running on its own thread. Dropping the handle cancels the transfer and
// joins the thread, so nothing outlives the handle.
class PendingGet {
public:
    explicit PendingGet(HttpRequest request);
    ~PendingGet();
    PendingGet(const PendingGet&) = delete;
    PendingGet& operator=(const PendingGet&) = delete;

    // The result once it is there (taken once; later calls answer nothing).
    std::optional<Expected<HttpResponse>> poll();
    bool done() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Parses JSON without exceptions; deeper nesting than `max_depth` and invalid
// text are errors.
Expected<nlohmann::json> parse_json(std::string_view text, int max_depth = 32);

}  // namespace eng::net
