// UI pages described in content files (content/ui/*.json) and expanded into objects with the
// registry's UI components: a page file says what is on the page and where; named colours and
// styles shared between files carry the look. The format is in docs/content-format.md.
//
// A scene asks for pages with {"builder": "ui_pages", "file": "ui/level.json"} (and
// "parent": "Name" to hold them under one new object of that name); the file is a
// page ("page") or a list of page files ("pages"). Every mistake is refused with the file, the
// object and the field, through the scene loader's error path.
#pragma once

#include <string>
#include <vector>

namespace engine {

class GameObject;
class ReadContext;
class SceneManager;
class World;

// Builds the pages of the UI file at `path` into the scene being built, under `parent` when
// one is given (each page a root otherwise); references wait in `ctx` for the whole scene.
void BuildUiFile(World& world, const std::string& path, ReadContext& ctx,
                 GameObject* parent = nullptr);

// Builds the pages of the UI file `file` (under the content folder) into the running scene and
// wakes them: their root objects. Nothing is left behind when the file is refused; `error`
// then says why.
std::vector<GameObject*> ShowUiFile(World& world, const std::string& file, std::string* error);

// Registers the scene builder "ui_pages" ("file" is under the content folder).
void RegisterUiPageBuilder(SceneManager& scenes);

}  // namespace engine
