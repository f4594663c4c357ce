// The services' own pages (the games service's leaderboard and achievements, the reminder
// notice): a UI file of content/ui built over whatever scene runs, closed by its "Close"
// button and gone with the scene.
#pragma once

#include <string>

namespace engine {
class GameObject;
class World;
}  // namespace engine

// Builds `file` (under the content folder) into the running scene and shows it; null, with
// the file's mistake in the log, when it cannot be built.
engine::GameObject* ShowServicePage(engine::World& world, const std::string& file);
// The text of the element at `path` under `page`; false when there is none.
bool SetPageText(engine::GameObject& page, const std::string& path, const std::string& text);
