// Downloads against a real server on 127.0.0.1: what arrives whole is handed over on the
// caller's thread; every fault (refused, 404, stall, cut-off body, huge file, redirect loop,
// another scheme) ends as an error with a reason and no body.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/net/http.h"
#include "support/local_server.h"

namespace {

// Hands results over until the answer comes (or a minute passes, which is a failure).
engine::HttpResult Await(engine::HttpClient& http, const std::string& url,
                         engine::HttpLimits limits = {}) {
    std::optional<engine::HttpResult> got;
    std::thread::id deliveredOn;
    http.Get(
        url,
        [&](const engine::HttpResult& r) {
            got = r;
            deliveredOn = std::this_thread::get_id();
        },
        limits);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!got && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        http.DeliverFinished();
    }
    EXPECT_TRUE(got.has_value()) << url << ": no answer";
    EXPECT_EQ(deliveredOn, std::this_thread::get_id()) << "results come on the caller's thread";
    return got.value_or(engine::HttpResult{});
}

}  // namespace

TEST(Http, EachFaultEndsAsAnErrorWithAReasonAndNoBody) {
    LocalServer server;
    server.Put("hello.txt", "hello");
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/x";
    struct Case {
        const char* what;
        std::string url;
        std::size_t maxBytes;
        long timeoutMs;
        const char* error;  // part of the reason; empty when the transfer succeeds
    };
    const Case cases[] = {
        {"a file", server.Url("files/hello.txt"), 1 << 20, 5000, ""},
        {"404", server.Url("files/missing.xml"), 1 << 20, 5000, "HTTP 404"},
        {"refused connection", refused, 1 << 20, 5000, "onnect"},
        {"a stalled answer ends at the time limit", server.Url("stall/a.xml"), 1 << 20, 800,
         "imed out"},
        {"50 MB over a 1 MB cap", server.Url("big/a.xml"), 1 << 20, 20000, "larger than"},
        {"a body cut off", server.Url("cut/a.xml"), 1 << 20, 5000, "remaining"},
        {"a redirect loop", server.Url("loop/a.xml"), 1 << 20, 5000, "edirect"},
        {"a file address", "file:///etc/passwd", 1 << 20, 5000, "only http and https"},
        {"another scheme", "ftp://127.0.0.1/x", 1 << 20, 5000, "only http and https"},
    };
    engine::HttpClient http;
    for (const Case& c : cases) {
        engine::HttpLimits limits;
        limits.maxBytes = c.maxBytes;
        limits.totalTimeoutMs = c.timeoutMs;
        const engine::HttpResult r = Await(http, c.url, limits);
        if (*c.error == '\0') {
            EXPECT_TRUE(r.ok()) << c.what << ": " << r.error;
            EXPECT_EQ(r.text(), "hello") << c.what;
            EXPECT_EQ(r.status, 200) << c.what;
        } else {
            EXPECT_FALSE(r.ok()) << c.what;
            EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
            EXPECT_TRUE(r.body.empty()) << c.what;
        }
    }
    EXPECT_EQ(http.pending(), 0u);
}

TEST(Http, ResultsWaitForTheFrameAndAClientGoneMidTransferCallsNobody) {
    LocalServer server;
    server.Put("a.txt", "a");
    bool called = false;
    {
        engine::HttpClient http;
        http.Get(server.Url("files/a.txt"), [&](const engine::HttpResult&) { called = true; });
        http.Get(server.Url("stall/b.xml"), [&](const engine::HttpResult&) { called = true; });
        // Nothing is delivered inside Get or between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(called);
        EXPECT_EQ(http.pending(), 2u);
    }  // the stalled transfer is ended, not waited out
    EXPECT_FALSE(called);
    EXPECT_GE(server.Requests("/stall/b.xml"), 1);
}

TEST(Http, AddressesAreCheckedAndLoggedByTheirHostOnly) {
    struct Case {
        const char* url;
        bool web;
        const char* logged;
    };
    const Case cases[] = {
        {"https://cfg.example.com/ads/key=123", true, "https://cfg.example.com/..."},
        {"HTTP://cfg.example.com", true, "HTTP://cfg.example.com"},
        {"https://user:secret@cfg.example.com/a", true, "https://cfg.example.com/..."},
        {"http://", false, "http://"},
        {"javascript:alert(1)", false, "(not a web address)"},
        {"https://cfg.example.com/a b", false, "https://cfg.example.com/..."},
        {"market://details?id=com.x.y", false, "market://details/..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::IsWebAddress(c.url), c.web) << c.url;
        EXPECT_EQ(engine::RedactedAddress(c.url), c.logged) << c.url;
    }
}
