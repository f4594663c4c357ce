// Pop-up pages enter and leave through two components: MoveUIBase on every element that moves
// (slide, pop-in, shrink, fade, move to a place) and ButtonAnims on the page's root, which
// plays all the movers below it at once and switches an optional dark backdrop with them.
//
// Positions are the elements' local positions in canvas units; the motion runs in real time,
// so a page keeps moving while the game clock is stopped.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "presentation/popup_animator.h"

class MoveUIBase : public engine::Component {
  public:
    // ----- authored
    bool xDir = false, yDir = false;  // slide along x, along y
    bool left = false, up = false;    // start to the left (x smaller) / above (y larger)
    bool scale = false;               // shrink by (0.5, 0.5) on entrance
    bool popup = false;               // grow from a smaller size on entrance
    bool directPlay = false;          // play the entrance as soon as the element is made
    float distance = 0;
    float time = 0;  // seconds of every tween; 1 when authored as 0
    float delay = 0;
    float revdelay = 0;
    float alphaVal = 0;  // opacity of a fade-in; 1 when authored as 0
    float _val = 0;      // pop-in start scale (its x scale - 0.5 when authored as 0)
    engine::Ease effectType = engine::Ease::Linear;
    engine::LoopType loopType = engine::LoopType::None;
    int addValue = 0;  // slide offset, canvas units; 1 when authored as 0
    engine::Vec3 _pos{0, 0, 0};
    bool alphaFade = false;
    bool withReverse = false;
    bool moveToPos = false;
    bool IsText = false;  // the faded element is a text, otherwise an image
    engine::Color _textColor = engine::Color::White();

    void CallStart();        // the whole entrance
    void Call();             // only the slide
    void Reverse();          // the exit
    void CallWithReverse();  // slide in, then the exit
    void TextFade(float alpha);
    void SpriteFade(float alpha);
    void OnTextFadeComplete();
    void OnSpriteFadeComplete();
    void OnTextFadeReverseComplete();
    void OnSpriteFadeReverseComplete();

    // Where the slides come to rest, taken when the element is made.
    engine::Vec2 restPosition() const { return {restX_, restY_}; }

    void Awake() override;

    static void Describe(engine::Fields<MoveUIBase>& f);

  private:
    engine::Tween Slide(int axis, float to, float wait, bool entrance);
    void Fade(float to, bool entrance);
    float Opacity() const;
    void SetOpacity(float alpha);

    float popFrom_ = 0;  // start scale of the pop-in
    float restX_ = 0, restY_ = 0;
    bool prepared_ = false;
};

class ButtonAnims : public PopUpAnimator {
  public:
    std::vector<MoveUIBase*> _buttons;  // collected from the children when the group starts
    bool firstTime = false;
    bool blackScreen = false;   // authored: the group has a dark backdrop
    bool mb_IsOnStart = false;  // authored: play the entrance when the group starts
    engine::GameObject* _blackTexture = nullptr;  // authored: the backdrop

    void CallAllAnims() override;
    void ReverseAll() override;

    void Start() override;
    void OnEnable() override;

    static void Describe(engine::Fields<ButtonAnims>& f);

  private:
    void Backdrop(bool on);
    void Collect();
};
