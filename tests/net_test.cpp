#include "engine/net.h"
#include "engine/os.h"
#include "support/scratch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace {

// A loopback port that nothing listens on: bound once to get a free number, then closed.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

TEST(Net, RequestsAreBuiltWithVerificationAndRefusedWhenUnsafe) {
    eng::net::HttpRequest req;
    req.url = "https://quillmoor.example/version.json";
    req.user_agent = "QUILLMOOR/0.89.0";
    auto s = eng::net::build_get(req);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->url, req.url);
    EXPECT_EQ(s->user_agent, "QUILLMOOR/0.89.0");
    EXPECT_EQ(s->protocols, "https");
    EXPECT_TRUE(s->verify_peer);
    EXPECT_TRUE(s->verify_host);
    EXPECT_EQ(s->connect_timeout_ms, 10000);
    EXPECT_EQ(s->total_timeout_ms, 30000);
    EXPECT_EQ(s->max_body_bytes, 10u * 1024 * 1024);
    EXPECT_EQ(s->ca_file, "");
    // Certificates of one's own replace the system's; they never switch verification off.
    req.ca_file = "/tmp/site.pem";
    auto own = eng::net::build_get(req);
    ASSERT_TRUE(own.ok()) << own.error();
    EXPECT_EQ(own->ca_file, "/tmp/site.pem");
    EXPECT_TRUE(own->verify_peer);
    EXPECT_TRUE(own->verify_host);

    struct Case {
        const char* url;
        const char* agent;
        bool ok;
    };
    for (const Case& c : {Case{"HTTPS://Quillmoor.Example/v", "Q/1", true},
                          Case{"http://quillmoor.example/version.json", "Q/1", false},
                          Case{"ftp://quillmoor.example/x", "Q/1", false},
                          Case{"file:///etc/passwd", "Q/1", false},
                          Case{"", "Q/1", false},
                          Case{"https://", "Q/1", false},
                          Case{"https://quillmoor.example/x", "Q/1\r\nX-Evil: 1", false},
                          Case{"https://quillmoor.example/x\nHost: other", "Q/1", false}}) {
        eng::net::HttpRequest r;
        r.url = c.url;
        r.user_agent = c.agent;
        EXPECT_EQ(eng::net::build_get(r).ok(), c.ok) << c.url << " / " << c.agent;
    }
    EXPECT_EQ(eng::net::url_host("https://Quillmoor.Example:8443/a?b"), "quillmoor.example");
    EXPECT_EQ(eng::net::url_host("not an address"), "");
}

TEST(Net, RefusedConnectionIsAnErrorValueOnTheWorkerThread) {
    eng::net::HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(closed_port()) + "/version.json";
    req.user_agent = "QUILLMOOR/0.89.0";
    req.connect_timeout = std::chrono::milliseconds(2000);
    req.total_timeout = std::chrono::milliseconds(4000);

    auto direct = eng::net::http_get(req);
    ASSERT_FALSE(direct.ok());
    EXPECT_NE(direct.error().find("127.0.0.1"), std::string::npos) << direct.error();

    eng::net::PendingGet pending(req);
    std::optional<eng::Expected<eng::net::HttpResponse>> r;
    for (int i = 0; i < 500 && !r; ++i) {
        r = pending.poll();
        if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->ok());
    EXPECT_TRUE(pending.done());
    EXPECT_FALSE(pending.poll().has_value());  // taken once
}

TEST(Net, DroppingAPendingGetCancelsIt) {
    // A listener that accepts but never answers: only the cancel ends the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    eng::net::HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    req.user_agent = "QUILLMOOR/0.89.0";
    const auto start = std::chrono::steady_clock::now();
    int taken = -1;
    {
        eng::net::PendingGet pending(req);
        // Under way once its connection reaches the listener, which takes it and says nothing.
        pollfd waiting{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&waiting, 1, 5000), 1) << "no connection came";
        taken = ::accept(fd, nullptr, nullptr);
        EXPECT_GE(taken, 0);
        EXPECT_FALSE(pending.done());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (taken >= 0) ::close(taken);
    ::close(fd);
}

TEST(Net, JsonParsesSmallRepliesAndRefusesBadOrDeepOnes) {
    auto j = eng::net::parse_json(R"({"version": "0.90.0", "notes": "brace } in [text", "n": [1, {"a": 2}]})");
    ASSERT_TRUE(j.ok()) << j.error();
    EXPECT_EQ((*j)["version"], "0.90.0");
    EXPECT_EQ((*j)["n"][1]["a"], 2);

    for (const char* bad : {"", "{", "{\"a\": }", "[1, 2,]", "nul", "{\"a\": \"\xff\"}"}) {
        auto r = eng::net::parse_json(bad);
        EXPECT_FALSE(r.ok()) << bad;
    }
    const std::string deep = std::string(33, '[') + std::string(33, ']');
    const std::string limit = std::string(32, '[') + std::string(32, ']');
    auto too_deep = eng::net::parse_json(deep);
    ASSERT_FALSE(too_deep.ok());
    EXPECT_NE(too_deep.error().find("deeper"), std::string::npos);
    EXPECT_TRUE(eng::net::parse_json(limit).ok());
    EXPECT_FALSE(eng::net::parse_json(std::string(100000, '[')).ok());
}

TEST(Net, SelfSignedCertificateIsRefusedByVerification) {
    namespace fs = std::filesystem;
    if (::access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "no openssl program for a local TLS server";
    const fs::path dir = test::scratch_dir() / ("quill_tls_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    auto gen = eng::os::ChildProcess::spawn(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert},
        eng::os::ChildProcess::Stdin::Pipe);
    ASSERT_TRUE(gen.ok()) << gen.error();
    ASSERT_EQ(*gen->wait(), 0);

    const int port = closed_port();
    auto server = eng::os::ChildProcess::spawn(
        "openssl", {"s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
                    "-key", key});
    ASSERT_TRUE(server.ok()) << server.error();
    // Wait until it listens.
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(up);

    eng::net::HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    req.user_agent = "QUILLMOOR/0.89.0";
    req.total_timeout = std::chrono::milliseconds(5000);
    auto r = eng::net::http_get(req);
    ::kill(server->pid(), SIGTERM);
    (void)server->wait();
    fs::remove_all(dir);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}
