/*
 * Checks a web address, rewrites it in one fixed form and gives that form to a launcher, never the
 * caller's own text. OpenWebPage runs SafeWebAddress first and goes no further if it refuses. It
 * then uses the launcher kept in a function-local static or, while that is empty, starts xdg-open
 * as a child process. Reasons for a failure travel back through optional string pointers.
 */
#include "platform/web_page.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/log.h"

extern char** environ;

namespace engine {

namespace {

WebPageLauncher& Launcher() {
    static WebPageLauncher launcher;
    return launcher;
}

// Returns false whatever happens, so a caller can refuse in a single return statement. A null
// `why` drops the reason.
bool Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// Characters an address may hold as they are (RFC 3986 unreserved, reserved and '%').
bool AddressChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    // strchr also matches the terminating zero of its list, so a zero byte has to be ruled out
    // first.
    return c != 0 && std::strchr("-._~:/?#[]@!$&()*+,;=%", c) != nullptr;
}

bool HostChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.';
}

// True means only that the process started. A failure inside xdg-open comes too late for the
// caller and is just logged.
bool SpawnXdgOpen(const std::string& address, std::string* why) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return Refuse(why, "there is no desktop to open it on");
    // Arguments go to the program as they are: no shell ever reads the address.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) return Refuse(why, std::string("cannot start xdg-open: ") + std::strerror(rc));
    // Some browsers keep xdg-open waiting: the frame goes on, a thread collects its end.
    std::thread([pid] {
        // The pid is captured by value because the spawning function has returned by then. Without
        // this wait the finished child would stay behind as a zombie.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Log().warn("xdg-open could not open the web page");
    }).detach();
    return true;
}

}  // namespace

// Splits the address into scheme, host, port and tail, checks each, and joins them again. After
// the scheme, "Host:80?q" becomes host "host", port "80" and tail "/?q".
std::optional<std::string> SafeWebAddress(const std::string& address, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<std::string> {
        Refuse(why, std::move(reason));
        return std::nullopt;
    };
    if (address.empty()) return refuse("the address is empty");
    if (address.size() > 2048) return refuse("the address is longer than 2048 characters");
    for (unsigned char c : address)
        if (!AddressChar(c)) return refuse("the address holds a character that is not allowed");
    const auto colon = address.find("://");
    if (colon == std::string::npos) return refuse("the address has no scheme");
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https") return refuse("only https addresses are opened, not '" + scheme + "'");
    const std::string rest = address.substr(colon + 3);
    // The '@' test below looks at this part only, so an '@' in a path or query is still accepted.
    const auto authorityEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, authorityEnd);
    std::string tail = authorityEnd == std::string::npos ? "" : rest.substr(authorityEnd);
    if (authority.find('@') != std::string::npos)
        return refuse("the address carries a user name or password");
    std::string host = authority, port;
    // An IPv6 host in brackets never passes: "[::1]" is cut at its last colon and fails as a port,
    // and with a real port the brackets fail HostChar.
    if (const auto p = authority.rfind(':'); p != std::string::npos) {
        host = authority.substr(0, p);
        port = authority.substr(p + 1);
        // The order matters: after the length and digit tests std::stoi sees at most 99999, so it
        // can neither throw nor overflow.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535)
            return refuse("the port must be a number from 1 to 65535");
    }
    if (host.empty()) return refuse("the address has no host");
    for (char& c : host) {
        if (!HostChar(static_cast<unsigned char>(c)))
            return refuse("the host holds a character that is not allowed");
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (host.front() == '.' || host.front() == '-' || host.find("..") != std::string::npos)
        return refuse("the host is not a host name");
    if (tail.empty() || tail.front() != '/') tail = "/" + tail;
    return "https://" + host + (port.empty() ? "" : ":" + port) + tail;
}

void SetWebPageLauncher(WebPageLauncher launcher) {
    Launcher() = std::move(launcher);
}

bool OpenWebPage(const std::string& address, std::string* why) {
    // Collected locally so that the log has the reason even when the caller passes no `why`.
    std::string reason;
    const auto safe = SafeWebAddress(address, &reason);
    if (!safe) {
        Log().warn("not opening a web page: {}", reason);
        return Refuse(why, reason);
    }
    const bool opened = Launcher() ? Launcher()(*safe, &reason) : SpawnXdgOpen(*safe, &reason);
    if (opened)
        Log().info("web page {} opened in the browser", *safe);
    else
        Log().warn("web page {} not opened: {}", *safe, reason);
    // The caller's string is written only on failure and keeps its old content on success.
    if (!opened && why) *why = reason;
    return opened;
}

}  // namespace engine
