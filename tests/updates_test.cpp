#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/log.h"
#include "engine/os.h"
#include "menu_state/menu_state.h"
#include "settings/settings.h"
#include "support/app.h"
#include "updates/updates.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using updates::UpdateOffer;

constexpr std::string_view kBase = "https://quillmoor.invalid";

std::optional<UpdateOffer> reply(const std::string& body) { return updates::read_reply(body, "0.89.0", kBase); }

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return up;
}

// A TLS server on the loopback that serves the files of a temporary folder, with a
// certificate of its own that the game is told to trust.
class WebsiteFixture : public testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "no openssl program for a local TLS server";
        dir_ = test::scratch_dir() / ("quill_updates_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        cert_ = (dir_ / "cert.pem").string();
        const std::string key = (dir_ / "key.pem").string();
        auto gen = eng::os::ChildProcess::spawn(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1", "-keyout", key,
                        "-out", cert_},
            eng::os::ChildProcess::Stdin::Pipe);
        ASSERT_TRUE(gen.ok()) << gen.error();
        ASSERT_EQ(*gen->wait(), 0);

        port_ = free_port();
        fs::create_directories(dir_ / "site");
        // -WWW serves paths below the working folder; the shell only changes into it.
        auto server = eng::os::ChildProcess::spawn(
            "sh", {"-c", "cd \"$0\" && exec openssl s_server -quiet -WWW -accept \"127.0.0.1:$1\" -cert \"$2\" -key \"$3\"",
                   (dir_ / "site").string(), std::to_string(port_), cert_, key});
        ASSERT_TRUE(server.ok()) << server.error();
        server_.emplace(std::move(*server));
        for (int i = 0; i < 500 && !listening(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(listening(port_));
        updates::reset_context();
    }

    void TearDown() override {
        if (server_) {
            ::kill(server_->pid(), SIGTERM);
            (void)server_->wait();
        }
        updates::reset_context();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void serve(const std::string& version_json) { std::ofstream(dir_ / "site" / "version.json") << version_json; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

    // The plugin in an app with the given switch, run until its request is answered.
    void run_check(test::HeadlessApp& app, bool ask) {
        settings::Settings s;
        s.ask_for_updates = ask;
        app.insert_resource(s);
        app.insert_resource(updates::UpdateSite{base(), cert_});
        app.add_plugins(updates::UpdatesPlugin{});
        app.update();
        for (int i = 0; i < 1000; ++i) {
            const updates::UpdateCheck* check = app.world().resource<updates::UpdateCheck>();
            if (!check || !check->pending) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            app.update();
        }
        app.update();
    }

    fs::path dir_;
    std::string cert_;
    int port_ = 0;
    std::optional<eng::os::ChildProcess> server_;
};

int count_lines(const eng::LogCapture& log, std::string_view needle) {
    int n = 0;
    for (const eng::LogRecord& r : log.records()) n += r.text.find(needle) != std::string::npos;
    return n;
}

}  // namespace

TEST(Updates, OnlyANewerVersionMakesAnOffer) {
    struct Case {
        std::string body;
        bool offer;
    };
    for (const Case& c : {Case{R"({"version": "0.90.0"})", true}, Case{R"({"version": " v0.89.1 "})", true},
                          Case{R"({"version": "1.0.0", "other": [1, 2]})", true},
                          Case{R"({"version": "0.89.0"})", false}, Case{R"({"version": "v0.89.0"})", false},
                          Case{R"({"version": "0.88.9"})", false}, Case{R"({"version": "0.90"})", false},
                          Case{R"({"version": 0.90})", false}, Case{R"({"page": "x"})", false},
                          Case{R"(["0.90.0"])", false}, Case{R"("0.90.0")", false}, Case{"{", false},
                          Case{"", false}, Case{R"({"version": null})", false}}) {
        EXPECT_EQ(reply(c.body).has_value(), c.offer) << c.body;
    }
    EXPECT_EQ(reply(R"({"version": " v0.89.1 "})")->version, "v0.89.1");
    EXPECT_FALSE(updates::read_reply(R"({"version": "0.90.0"})", "not a version", kBase));
}

TEST(Updates, OnlyPagesOfTheGameSiteAreKept) {
    struct Case {
        std::string page_json;
        std::string expect;
    };
    const std::string fallback = std::string(kBase) + "/download";
    for (const Case& c : {Case{R"("https://quillmoor.invalid/get/0.90")", "https://quillmoor.invalid/get/0.90"},
                          Case{R"("https://quillmoor.invalid/")", "https://quillmoor.invalid/"},
                          Case{R"("https://quillmoor.invalid")", fallback},
                          Case{R"("https://quillmoor.invalid.elsewhere.example/x")", fallback},
                          Case{R"("https://elsewhere.example/quillmoor.invalid/")", fallback},
                          Case{R"("http://quillmoor.invalid/get")", fallback},
                          Case{R"("HTTPS://QUILLMOOR.INVALID/get")", fallback}, Case{"42", fallback},
                          Case{"null", fallback}}) {
        const auto offer = reply(R"({"version": "0.90.0", "page": )" + c.page_json + "}");
        ASSERT_TRUE(offer) << c.page_json;
        EXPECT_EQ(offer->page, c.expect) << c.page_json;
    }
    EXPECT_EQ(reply(R"({"version": "0.90.0"})")->page, fallback);
}

TEST(Updates, NotesLoseControlCharactersAndStopAt160Characters) {
    struct Case {
        std::string notes_json;
        std::string expect;
    };
    const std::string cow = "\xF0\x9F\x90\x84";
    std::string cows;
    for (int i = 0; i < 160; ++i) cows += cow;
    for (const Case& c : {Case{R"("Fixes.\nMore cows.\r\tFewer bugs.")", "Fixes.More cows.Fewer bugs."},
                          Case{R"("a\u0000b\u007fc\u0085d\u009fe\u00a0f")", "abcde\xC2\xA0" "f"},
                          Case{'"' + std::string(300, 'x') + '"', std::string(160, 'x')},
                          Case{'"' + cows + cows + '"', cows},
                          Case{'"' + std::string(10, '\x01') + std::string(165, 'y') + '"', std::string(160, 'y')},
                          Case{"[1]", ""}, Case{"7", ""}}) {
        std::string notes_json = c.notes_json;
        // Raw control bytes are not JSON; write them escaped.
        for (std::size_t at; (at = notes_json.find('\x01')) != std::string::npos;) notes_json.replace(at, 1, "\\u0001");
        const auto offer = reply(R"({"version": "0.90.0", "notes": )" + notes_json + "}");
        ASSERT_TRUE(offer) << c.notes_json;
        EXPECT_EQ(offer->notes, c.expect) << c.notes_json;
    }
}

TEST_F(WebsiteFixture, ANewerVersionIsOfferedAndAnnouncedOnce) {
    serve(R"({"version": "0.90.1", "page": ")" + base() + R"(/get", "notes": "Cows now moo in stereo."})");
    eng::LogCapture log;
    test::HeadlessApp app;
    run_check(app, true);
    const std::optional<UpdateOffer> offer = updates::context().offer();
    ASSERT_TRUE(offer);
    EXPECT_EQ(*offer, (UpdateOffer{"0.90.1", base() + "/get", "Cows now moo in stereo."}));
    EXPECT_TRUE(updates::context().announced());
    app.frames(3);
    EXPECT_EQ(count_lines(log, "[updates] v0.90.1 is out (this is v0.89.0)"), 1);
}

TEST_F(WebsiteFixture, TheSameVersionOrAnOversizedReplyOffersNothing) {
    for (const std::string& body : {std::string(R"({"version": "0.89.0"})"),
                                    R"({"version": "0.99.0", "notes": ")" + std::string(10 * 1024 * 1024, 'n') + R"("})"}) {
        updates::reset_context();
        serve(body);
        eng::LogCapture log;
        test::HeadlessApp app;
        run_check(app, true);
        ASSERT_TRUE(app.world().has_resource<updates::UpdateCheck>());  // it did ask
        EXPECT_FALSE(updates::context().offer()) << body.size();
        EXPECT_FALSE(updates::context().announced());
        EXPECT_EQ(count_lines(log, "[updates]"), 0);
    }
}

TEST_F(WebsiteFixture, SwitchedOffItNeverAsks) {
    serve(R"({"version": "9.0.0"})");
    eng::LogCapture log;
    test::HeadlessApp app;
    run_check(app, false);
    app.frames(5);
    EXPECT_FALSE(app.world().has_resource<updates::UpdateCheck>());
    EXPECT_FALSE(updates::context().offer());
    EXPECT_EQ(count_lines(log, "[updates] not asking: switched off in Settings"), 1);
    EXPECT_EQ(count_lines(log, "[updates]"), 1);
}

TEST(Updates, TheBuiltInSiteFailsQuietly) {
    const std::string_view site = updates::default_site();
    EXPECT_TRUE(site.starts_with("https://")) << site;
    EXPECT_FALSE(site.ends_with("/")) << site;
    updates::reset_context();
    eng::LogCapture log;
    test::HeadlessApp app;
    app.insert_resource(settings::Settings{});
    app.add_plugins(updates::UpdatesPlugin{});
    app.update();
    ASSERT_TRUE(app.world().has_resource<updates::UpdateCheck>());
    for (int i = 0; i < 2000 && app.world().resource<updates::UpdateCheck>()->pending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.update();
    }
    EXPECT_FALSE(app.world().resource<updates::UpdateCheck>()->pending) << "still asking after 20 s";
    EXPECT_FALSE(updates::context().offer());
    for (const eng::LogRecord& r : log.records()) EXPECT_EQ(r.level, eng::LogLevel::Info) << r.text;
}

TEST(Updates, AnAnnouncedOfferAsksTheMenuToRebuildOnce) {
    for (const bool offered : {true, false}) {
        updates::reset_context();
        if (offered) updates::context().set_offer(UpdateOffer{"0.90.1", std::string(kBase) + "/get", ""});
        test::HeadlessApp app;
        settings::Settings s;
        s.ask_for_updates = false;
        app.insert_resource(s);
        app.insert_resource(menu::MenuState{});
        app.add_plugins(updates::UpdatesPlugin{});
        app.update();
        EXPECT_EQ(app.world().resource<menu::MenuState>()->rebuild, offered) << offered;
        app.world().resource_mut<menu::MenuState>()->rebuild = false;
        app.frames(3);
        EXPECT_FALSE(app.world().resource<menu::MenuState>()->rebuild) << offered;
    }
    updates::reset_context();
}
