// The game's sounds, made in code: the same clips on every run and every machine.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"

namespace engine {

// Names of the clips SynthesizeGameClips makes. The loops ("train_idle", "train_slow",
// "train_fast", "crowd", "rain", "countryside") repeat without a seam. "train_idle" is made to
// be played at a fifth of its speed (pitch 0.2); "countryside" is mixed quiet, to lie under
// the train. Every peak stays below -1 dBFS.
const std::vector<std::string>& GameClipNames();

// Adds (or replaces) every game clip; `sampleRate` is 22050 or 44100.
void SynthesizeGameClips(AudioClips& clips, int sampleRate = 22050);

// Every game clip as a silent one (`silentFrames`, no samples) of the same name, rate, loop and
// length, for a run nobody hears.
void AddSilentGameClips(AudioClips& clips, int sampleRate = 22050);

// One clip by name; an empty clip for an unknown name.
AudioClip SynthesizeGameClip(const std::string& name, int sampleRate = 22050);

}  // namespace engine
