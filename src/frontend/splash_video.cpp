/*
 * Shows a title card in place of the splash clip. TitleCardVideo puts the page up, and the
 * SplashCard on it announces itself through the static `current`, which is how playing() and
 * Stop() find it. The card then runs on its own: it fades in and out by real time and removes its
 * page at the end.
 */
#include "frontend/splash_video.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/ui.h"
#include "platform/ui_pages.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(SplashCard, "SplashCard");

SplashCard* SplashCard::current = nullptr;

bool TitleCardVideo::Play(const std::string& file, const engine::VideoOptions& options) {
    (void)options;  // the card is drawn without controls, fitted to the screen, on black
    engine::UISystem* ui = world_.Get<engine::UISystem>();
    // Nothing is drawn: nothing to play, and nothing to wait for.
    if (!ui || !ui->layoutAfterUpdate) return false;
    // Any earlier card goes first, so two are never up together.
    Stop();
    std::string error;
    if (ShowUiFile(world_, page_, &error).empty()) {
        engine::Log().warn("the splash '{}' cannot be shown: {}", file, error);
        return false;
    }
    engine::Log().info("splash '{}' (the title card stands in for the clip)", file);
    // True only if the page brought a SplashCard whose Awake has set `current`.
    return playing();
}

void TitleCardVideo::Stop() {
    if (SplashCard* card = SplashCard::current) {
        // Cleared before the destroy, so playing() is false at once.
        SplashCard::current = nullptr;
        world_.Destroy(card->gameObject());
    }
}

bool TitleCardVideo::playing() const {
    return SplashCard::current != nullptr;
}

void SplashCard::Describe(engine::Fields<SplashCard>& f) {
    f("_Card", &SplashCard::_Card)("_Seconds", &SplashCard::_Seconds)("_Fade", &SplashCard::_Fade);
}

void SplashCard::Awake() {
    current = this;
    elapsed = 0;
    if (_Card) _Card->alpha = 0;
}

void SplashCard::Update() {
    elapsed += static_cast<float>(world().time().unscaledDeltaTime);
    if (elapsed >= _Seconds) {
        if (current == this) current = nullptr;
        world().Destroy(gameObject());
        return;
    }
    // A floor keeps a `_Fade` of zero from dividing by zero.
    const float fade = std::max(0.01f, _Fade);
    const float in = elapsed / fade;
    const float out = (_Seconds - elapsed) / fade;
    // The nearer end decides: with 3 seconds and a fade of 0.6, alpha is 0.5 at 0.3 s, 1 at 1.5 s
    // and 0.5 again at 2.7 s.
    if (_Card) _Card->alpha = std::clamp(std::min(in, out), 0.0f, 1.0f);
}

void SplashCard::OnDestroy() {
    // Only the card still registered clears the pointer, so an old one going late leaves a newer
    // one alone.
    if (current == this) current = nullptr;
}
