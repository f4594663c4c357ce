#include "services/service_pages.h"

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_pages.h"
#include "platform/world.h"

engine::GameObject* ShowServicePage(engine::World& world, const std::string& file) {
    const std::string path = world.scenes().ContentPath(file);
    const int scene = world.currentSceneId();
    engine::ReadContext ctx(path, world);
    world.BeginBuild(scene);
    try {
        engine::BuildUiFile(world, path, ctx);
        ctx.SetRoots(world.BuildingRoots(scene));
        ctx.ResolveDeferred();
    } catch (const engine::ContentError& e) {
        world.EndBuild();
        for (engine::GameObject* root : world.BuildingRoots(scene)) world.DestroyImmediate(*root);
        engine::Log().error("cannot show the page {}: {}", file, e.what());
        return nullptr;
    }
    world.EndBuild();
    engine::GameObject* page = nullptr;
    for (engine::GameObject* root : world.BuildingRoots(scene)) {
        if (!page) page = root;
        world.ActivateBuiltTree(*root);
    }
    if (!page) return nullptr;
    for (engine::Button* button : page->GetComponentsInChildren<engine::Button>(true))
        if (button->gameObject().name() == "Close")
            button->onClick.Add([&world, page] { world.Destroy(*page); });
    return page;
}

bool SetPageText(engine::GameObject& page, const std::string& path, const std::string& text) {
    engine::Transform* at = page.transform().Find(path);
    auto* label = at ? at->gameObject().GetComponent<engine::Text>() : nullptr;
    if (!label) {
        engine::Log().warn("page {} has no text '{}'", page.name(), path);
        return false;
    }
    label->text = text;
    return true;
}
