// The finish of a race: a gantry over the line with a chequered banner, at the object (which
// stands on the line's centre 2 m above the rail head, where the finish volume is).
#pragma once

#include "platform/object.h"
#include "platform/registry.h"

class FinishView : public engine::Component {
  public:
    void Start() override;
    static void Describe(engine::Fields<FinishView>&) {}
};
