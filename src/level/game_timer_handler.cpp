/*
 * Counts a level's remaining seconds down in physics steps, writes them as minutes and seconds to
 * the Text on the same object, and fails the level once they drop below zero. UpdateTime sets the
 * seconds, and FixedUpdate hands each step to Tick while the run flag is set. Tick subtracts the
 * step, reports a time-up to GamePlayManager when one exists, blinks the colour near the end and
 * refreshes the text. The float is the real count; min and sec are derived from it, so changing it
 * alone leaves the text stale until RefreshText runs.
 */
#include "level/game_timer_handler.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(GameTimerHandler, "GameTimerHandler");
ENGINE_REGISTER_COMPONENT(moretime, "moretime");

namespace {
constexpr float kAlertSeconds = 5;

// Rounded up; a count a frame past zero reads 0, so the last text of a time-up is 00:00.
int WholeSecondsLeft(float secondsLeft) {
    // 59.2 s left gives 60 and so reads 01:00, while 0.3 s still reads 00:01.
    return static_cast<int>(std::ceil(std::max(secondsLeft, 0.0f)));
}
std::string MinutesSeconds(int minutes, int seconds) {
    // Two digits is a minimum width: 6000 s prints as 100:00.
    return fmt::format("{:02}:{:02}", minutes, seconds);
}
}  // namespace

void GameTimerHandler::Describe(engine::Fields<GameTimerHandler>& f) {
    f("mf_LevelCompleteTimer", &GameTimerHandler::mf_LevelCompleteTimer);
    f("isTimmerUpdate", &GameTimerHandler::isTimmerUpdate);
    f("isColorChange", &GameTimerHandler::isColorChange);
    f("colorVal", &GameTimerHandler::colorVal);
    f("_fColorChnageTime", &GameTimerHandler::_fColorChnageTime);
    f("_fColorChnageTimeCu", &GameTimerHandler::_fColorChnageTimeCu);
    f("BaseColor", &GameTimerHandler::BaseColor);
    f("AlertColor", &GameTimerHandler::AlertColor);
    f("min", &GameTimerHandler::min);
    f("sec", &GameTimerHandler::sec);
}

engine::Text* GameTimerHandler::text() const {
    return GetComponent<engine::Text>();
}

std::string GameTimerHandler::FormatTime(float secondsLeft) {
    const int whole = WholeSecondsLeft(secondsLeft);
    return MinutesSeconds(whole / 60, whole % 60);
}

void GameTimerHandler::RefreshText() {
    const int whole = WholeSecondsLeft(mf_LevelCompleteTimer);
    min = whole / 60;
    sec = whole % 60;
    if (engine::Text* t = text()) t->text = MinutesSeconds(min, sec);
}

void GameTimerHandler::Start() {
    // Shows the stored min and sec as they are, without working them out from the seconds left.
    if (engine::Text* t = text()) t->text = MinutesSeconds(min, sec);
}

void GameTimerHandler::UpdateTime(int seconds) {
    mf_LevelCompleteTimer = static_cast<float>(seconds);
    RefreshText();
}

void GameTimerHandler::FixedUpdate() {
    // The run flag is tested only here; a direct call to Tick counts down even while the timer is
    // stopped.
    if (isTimmerUpdate) Tick(world().time().deltaTime);
}

void GameTimerHandler::Tick(float deltaTime) {
    mf_LevelCompleteTimer -= deltaTime;
    // Strictly below zero, so a count of exactly 0 lasts one more step.
    if (mf_LevelCompleteTimer < 0) {
        // The game state and mb_isTimeUp are set first, so OnLevelFailed runs with both already in
        // place.
        GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
        if (GamePlayManager* level = GamePlayManager::Instance()) {
            level->mb_isTimeUp = true;
            level->OnLevelFailed();
        }
        // Cleared in the same frame, so the time-up fires once.
        isTimmerUpdate = false;
    }

    isColorChange = mf_LevelCompleteTimer <= kAlertSeconds;
    engine::Text* t = text();
    if (!isColorChange) {
        if (t) t->color = BaseColor;
    } else {
        _fColorChnageTimeCu += deltaTime;
        if (_fColorChnageTimeCu >= _fColorChnageTime) {
            // colorVal picks the colour and then flips, so the text alternates between alert and
            // base once per period.
            if (t) t->color = colorVal == 0 ? AlertColor : BaseColor;
            _fColorChnageTimeCu = 0;
            colorVal = colorVal == 0 ? 1 : 0;
        }
    }
    RefreshText();
}
