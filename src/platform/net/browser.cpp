/*
 * Hands an address to the system through SDL once a process-wide switch, off at start, is on; a
 * refusal or failure is logged with the address redacted.
 */
#include "platform/net/browser.h"

#include <SDL.h>

#include "platform/log.h"
#include "platform/net/http.h"

namespace engine {

namespace {
bool gBrowser = false;
}

void EnableBrowser(bool on) {
    gBrowser = on;
}

bool OpenInBrowser(const std::string& address) {
    if (!gBrowser) {
        Log().info("browser off: {} not opened", RedactedAddress(address));
        return false;
    }
    if (SDL_OpenURL(address.c_str()) != 0) {
        Log().warn("cannot open {}: {}", RedactedAddress(address), SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
