// The game's sounds, made in code: the same clips on every run and every machine.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"

namespace engine {

// Names of the clips SynthesizeGameClips makes. The loops ("train_loop", "crowd", "rain")
// repeat without a seam; "train_loop" is meant to be pitched up as the train speeds up.
const std::vector<std::string>& GameClipNames();

// Adds (or replaces) every game clip; `sampleRate` is 22050 or 44100.
void SynthesizeGameClips(AudioClips& clips, int sampleRate = 22050);

// One clip by name; an empty clip for an unknown name.
AudioClip SynthesizeGameClip(const std::string& name, int sampleRate = 22050);

}  // namespace engine
