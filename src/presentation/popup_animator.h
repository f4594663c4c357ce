// On a pop-up page: plays the page's entrance animations, and plays them back in reverse.
// The pages' own groups derive from it, so a level shows any page the same way.
#pragma once

#include "platform/object.h"

class PopUpAnimator : public engine::Component {
  public:
    virtual void CallAllAnims() {}
    virtual void ReverseAll() {}
};
