/*
 * Builds a page from a UI file into the running scene, ties its close buttons to its removal, and
 * lets callers fill in its texts by path.
 */
#include "services/service_pages.h"

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_pages.h"
#include "platform/world.h"

engine::GameObject* ShowServicePage(engine::World& world, const std::string& file) {
    std::string error;
    const std::vector<engine::GameObject*> roots = engine::ShowUiFile(world, file, &error);
    if (roots.empty()) {
        if (!error.empty()) engine::Log().error("cannot show the page {}: {}", file, error);
        return nullptr;
    }
    // The first root stands for the page: it is the one returned and the one that "Close"
    // destroys.
    engine::GameObject* page = roots.front();
    for (engine::Button* button : page->GetComponentsInChildren<engine::Button>(true))
        if (button->gameObject().name() == "Close")
            button->onClick.Add([&world, page] { world.Destroy(*page); });
    return page;
}

bool SetPageText(engine::GameObject& page, const std::string& path, const std::string& text) {
    engine::Transform* at = page.transform().Find(path);
    auto* label = at ? at->gameObject().GetComponent<engine::Text>() : nullptr;
    if (!label) {
        // A wrong path costs only that text; the page stays up and the log names the path.
        engine::Log().warn("page {} has no text '{}'", page.name(), path);
        return false;
    }
    label->text = text;
    return true;
}
