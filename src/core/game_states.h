// Registry of front-end states: which callback belongs to which state, and which state the
// front end is in now.
#pragma once

#include <functional>
#include <unordered_map>

#include "core/game_enums.h"

class GameStates {
  public:
    GameStates() = delete;

    static inline GAME_STATE currentState = GAME_STATE::MAIN_MENU;
    static inline GAME_STATE previousState = GAME_STATE::MAIN_MENU;
    static inline std::function<void()> _currentState;  // callback of the current state, or none
    static inline std::unordered_map<GAME_STATE, std::function<void()>> States;

    // Adds the pair unless the state is already registered (the first callback stays).
    static void RegisterStates(GAME_STATE state, std::function<void()> callback);
    // previousState = currentState; currentState = state; _currentState = its callback or none.
    static void SetCurrentStateTO(GAME_STATE state);
    // Forgets every registration and returns to the main menu state (tests start from here).
    static void Clear();
};
