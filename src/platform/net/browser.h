// Opening a web page or a store page with the system's browser. Off until the game enables it
// (a window exists and a player is there); while off, the address is only noted.
#pragma once

#include <string>

namespace engine {

void EnableBrowser(bool on);
// The caller has checked the address; this only hands it to the system.
bool OpenInBrowser(const std::string& address);

}  // namespace engine
