#include "engine/net.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fmt/format.h>
#include <mutex>
#include <thread>

namespace eng::net {

struct PendingGet::Shared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::optional<Expected<HttpResponse>> result;
    bool taken = false;
    std::thread worker;
};

namespace {

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool over_limit = false;
    const std::atomic<bool>* cancel = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->body.size() + n > t->limit) {
        t->over_limit = true;
        return 0;  // makes libcurl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_https(std::string_view url) {
    if (url.size() < 8) return false;
    std::string scheme(url.substr(0, 8));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https://";
}

struct Hop {
    long status = 0;
    std::string body;
    std::string redirect;  // absolute address of a 3xx answer's Location
};

Expected<Hop> get_once(const CurlSettings& s, const std::atomic<bool>* cancel) {
    CURL* h = curl_easy_init();
    if (!h) return make_error("could not start an HTTPS request");
    Transfer t;
    t.limit = s.max_body_bytes;
    t.cancel = cancel;
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, s.protocols.c_str());
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, s.protocols.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed by hand, to check the host
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, s.verify_peer ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, s.verify_host ? 2L : 0L);
    if (!s.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, s.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, s.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, s.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(h);
    Hop hop;
    if (rc == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.status);
        char* location = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            hop.redirect = location;
        hop.body = std::move(t.body);
    }
    curl_easy_cleanup(h);
    if (rc == CURLE_OK) return hop;
    if (t.over_limit || rc == CURLE_FILESIZE_EXCEEDED)
        return make_error(fmt::format("reply body over {} bytes", s.max_body_bytes));
    if (rc == CURLE_ABORTED_BY_CALLBACK) return make_error("request cancelled");
    const std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return make_error(fmt::format("GET {} failed: {}", s.url, detail));
}

Expected<HttpResponse> get_following(const HttpRequest& request, const std::atomic<bool>* cancel) {
    Expected<CurlSettings> settings = build_get(request);
    if (!settings) return make_error(settings.error());
    init_curl_once();
    const std::string host = url_host(settings->url);
    for (int hops = 0;; ++hops) {
        Expected<Hop> hop = get_once(*settings, cancel);
        if (!hop) return make_error(hop.error());
        if (hop->status < 300 || hop->status >= 400 || hop->redirect.empty())
            return HttpResponse{hop->status, std::move(hop->body)};
        if (hops >= request.max_redirects) return make_error("too many redirects");
        if (!is_https(hop->redirect) || url_host(hop->redirect) != host)
            return make_error(fmt::format("refused a redirect away from {}", host));
        settings->url = hop->redirect;
    }
}

}  // namespace

std::string url_host(std::string_view url) {
    init_curl_once();
    CURLU* u = curl_url();
    if (!u) return {};
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            out = host;
            curl_free(host);
        }
    }
    curl_url_cleanup(u);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

Expected<CurlSettings> build_get(const HttpRequest& request) {
    init_curl_once();
    if (!is_https(request.url)) return make_error("only https addresses are fetched");
    if (url_host(request.url).empty()) return make_error(fmt::format("not a valid address: {}", request.url));
    for (const char c : request.url + request.user_agent)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return make_error("control characters in the request");
    CurlSettings s;
    s.url = request.url;
    s.user_agent = request.user_agent;
    s.protocols = "https";
    s.verify_peer = true;
    s.verify_host = true;
    s.ca_file = request.ca_file;
    s.connect_timeout_ms = static_cast<long>(std::max<std::int64_t>(1, request.connect_timeout.count()));
    s.total_timeout_ms = static_cast<long>(std::max<std::int64_t>(1, request.total_timeout.count()));
    s.max_body_bytes = request.max_body_bytes;
    return s;
}

Expected<HttpResponse> http_get(const HttpRequest& request) { return get_following(request, nullptr); }

PendingGet::PendingGet(HttpRequest request) : shared_(std::make_shared<Shared>()) {
    init_curl_once();  // before the worker exists: global init is not thread-safe
    shared_->worker = std::thread([s = shared_.get(), req = std::move(request)] {
        Expected<HttpResponse> r = get_following(req, &s->cancel);
        std::lock_guard lock(s->mutex);
        s->result.emplace(std::move(r));
        s->done = true;
    });
}

PendingGet::~PendingGet() {
    shared_->cancel = true;
    if (shared_->worker.joinable()) shared_->worker.join();
}

std::optional<Expected<HttpResponse>> PendingGet::poll() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->result || shared_->taken) return std::nullopt;
    shared_->taken = true;
    return std::move(shared_->result);
}

bool PendingGet::done() const { return shared_->done; }

Expected<nlohmann::json> parse_json(std::string_view text, int max_depth) {
    // The parsed tree is freed recursively, so deep nesting is refused before parsing.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return make_error(fmt::format("JSON nested deeper than {}", max_depth));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (j.is_discarded()) return make_error("invalid JSON");
        return j;
    } catch (const std::exception& e) {
        return make_error(fmt::format("invalid JSON: {}", e.what()));
    }
}

}  // namespace eng::net
