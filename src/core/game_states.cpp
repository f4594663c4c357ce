/*
 * Keeps one callback per front-end state in static members and selects the matching one on a state
 * change; it is only stored here, never called.
 */
#include "core/game_states.h"

void GameStates::RegisterStates(GAME_STATE state, std::function<void()> callback) {
    States.try_emplace(state, std::move(callback));
}

void GameStates::SetCurrentStateTO(GAME_STATE state) {
    previousState = currentState;
    currentState = state;
    auto it = States.find(state);
    _currentState = it != States.end() ? it->second : std::function<void()>{};
}

void GameStates::Clear() {
    States.clear();
    _currentState = {};
    currentState = GAME_STATE::MAIN_MENU;
    previousState = GAME_STATE::MAIN_MENU;
}
