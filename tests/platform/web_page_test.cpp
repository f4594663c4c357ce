// Web addresses from content and configuration reach the browser only as checked https.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/web_page.h"

namespace {

struct Accepted {
    const char* given;
    const char* opened;
};

TEST(WebAddress, HttpsAddressesPassInTheirNormalForm) {
    const Accepted cases[] = {
        {"https://example.com", "https://example.com/"},
        {"HTTPS://Example.COM/Share?x=1#top", "https://example.com/Share?x=1#top"},
        {"https://example.com:8443/a/b", "https://example.com:8443/a/b"},
        {"https://example.com?ref=game", "https://example.com/?ref=game"},
        {"https://play.example.org/store/apps/details?id=a.b_c~d%20e",
         "https://play.example.org/store/apps/details?id=a.b_c~d%20e"},
    };
    for (const Accepted& c : cases) {
        std::string why;
        const auto safe = engine::SafeWebAddress(c.given, &why);
        ASSERT_TRUE(safe.has_value()) << c.given << ": " << why;
        EXPECT_EQ(*safe, c.opened) << c.given;
    }
}

TEST(WebAddress, AnythingElseIsRefusedWithItsReason) {
    const struct {
        std::string given;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"http://example.com/", "only https"},
        {"javascript:alert(1)", "no scheme"},
        {"file:///etc/passwd", "only https"},
        {"ftp://example.com/", "only https"},
        {"example.com/share", "no scheme"},
        {"https://user:secret@example.com/", "user name or password"},
        {"https://example.com:0/", "port"},
        {"https://example.com:99999/", "port"},
        {"https://example.com:80a/", "port"},
        {"https:///path", "no host"},
        {"https://exa mple.com/", "not allowed"},
        {"https://example.com/\nSet-Cookie:x", "not allowed"},
        {"https://example.com/\"; rm -rf ~", "not allowed"},
        {"https://example.com/a\\b", "not allowed"},
        {"https://example.com/`id`", "not allowed"},
        {"https://-example.com/", "not a host"},
        {"https://a..b/", "not a host"},
        {"https://ex_ample.com/", "host holds"},
        {"https://example.com/" + std::string(2100, 'a'), "longer than 2048"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(engine::SafeWebAddress(c.given, &why).has_value()) << c.given;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.given << " gave: " << why;
    }
}

class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::SetWebPageLauncher([this](const std::string& address, std::string*) {
            opened.push_back(address);
            return true;
        });
    }
    void TearDown() override { engine::SetWebPageLauncher(nullptr); }
    std::vector<std::string> opened;
};

TEST_F(Browser, OnlyTheCheckedFormReachesTheBrowser) {
    EXPECT_TRUE(engine::OpenWebPage("HTTPS://Example.com"));
    std::string why;
    EXPECT_FALSE(engine::OpenWebPage("http://example.com/", &why));
    EXPECT_FALSE(engine::OpenWebPage("https://example.com/$(reboot)`x`", &why));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/"});
}

TEST(BrowserWithoutDesktop, SaysThereIsNothingToOpenItOn) {
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string why;
    EXPECT_FALSE(engine::OpenWebPage("https://example.com/", &why));
    EXPECT_NE(why.find("no desktop"), std::string::npos) << why;
    if (display) setenv("DISPLAY", kept.c_str(), 1);
}

}  // namespace
