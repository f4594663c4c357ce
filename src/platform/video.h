// Full-screen video playback. No decoder is built into the engine: a game provides a player
// as a world service (World::Provide<VideoPlayer>), a real one or a stand-in of its own, and
// asks for a clip by file name.
#pragma once

#include <string>

namespace engine {

struct VideoOptions {
    bool controls = false;    // the player's own controls over the picture
    bool scaleToFit = true;   // the whole picture on screen, bars where the shapes differ
    bool blackBehind = true;  // what is around the picture
};

class VideoPlayer {
  public:
    virtual ~VideoPlayer() = default;
    // Starts `file` over everything else on screen; false when it cannot be shown (nothing
    // is shown then, and nothing waits for it).
    virtual bool Play(const std::string& file, const VideoOptions& options) = 0;
    virtual void Stop() = 0;
    virtual bool playing() const = 0;
};

}  // namespace engine
