// Every page of the game in the states a player meets it: the front end's pages and panels
// and the in-level pages, each set up on the real scenes as play would leave it. The screen-fit
// test lays each out at several screen shapes; the page screenshots (tools/page_shots) draw
// each one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class World;
}

struct PageState {
    std::string name;   // "main-menu", "train-locked", "pause", ...
    std::string group;  // "front end" or "in level"
    // Loads what the state needs into `world` (made by InstallGameServices, with a renderer or
    // without) and steps it until the page has come in; false with the reason.
    std::function<bool(engine::World& world, std::string* why)> enter;
};

const std::vector<PageState>& PageStates();
const PageState* FindPageState(const std::string& name);
