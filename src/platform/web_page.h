// Web pages opened in the system browser. Only an https address passes, and only in a
// checked, normalised form, so an address from a configuration file or a content file can
// never start a program, reach a local file or carry a password.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace engine {

// The address as it is opened: scheme and host in lower case, a path of at least "/".
// Refused (nullopt, the reason in `why`): any scheme but https, no host, a user name or
// password, a port that is not a number from 1 to 65535, spaces, control characters,
// quotes, backslashes, and addresses longer than 2048 characters.
std::optional<std::string> SafeWebAddress(const std::string& address, std::string* why = nullptr);

// Opens the address in the desktop's browser (xdg-open, started without a shell). False,
// with the reason, when the address is refused or there is no desktop to open it on.
bool OpenWebPage(const std::string& address, std::string* why = nullptr);

// Replaces the program that is handed the checked address (tests; a desktop without
// xdg-open). Null restores xdg-open.
using WebPageLauncher = std::function<bool(const std::string& safeAddress, std::string* why)>;
void SetWebPageLauncher(WebPageLauncher launcher);

}  // namespace engine
