// Scenes: a build list of names, each a JSON file under content/scenes/, loaded by name or
// index, at once or over several frames with a progress value, and a loaded signal.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace engine {

class World;
class GameObject;

// A template: builds a new object tree (under construction: the caller activates it).
struct Prefab {
    std::string name;
    std::function<GameObject*(World&, GameObject* parent)> build;
};

// Progress of an asynchronous load: 0 .. 0.9 while building, 1 once the scene is active.
struct AsyncLoad {
    std::string scene;
    float progress = 0;
    bool isDone = false;
    bool failed = false;
    std::string error;
    bool allowSceneActivation = true;  // when false the load waits at 0.9
};

// Creates objects of a scene from another content file (a route, a UI page...). Objects it
// creates are part of the scene being built; errors are reported with ctx.Fail.
using SceneBuilder = std::function<void(World&, const Json& args, ReadContext& ctx)>;

class SceneManager {
  public:
    explicit SceneManager(World& world);
    ~SceneManager();

    void SetContentDir(std::string dir) { contentDir_ = std::move(dir); }
    const std::string& contentDir() const { return contentDir_; }
    std::string ContentPath(const std::string& relative) const;

    void SetBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    int IndexOf(const std::string& name) const;

    // Loads at the end of this frame; false when the name or index is not in the build list.
    bool LoadScene(const std::string& name);
    bool LoadScene(int buildIndex);
    // Builds over the next frames; never null (a name not in the build list fails at once).
    std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name);
    // Loads now, outside the frame (start-up, tests). Returns false with the message.
    bool LoadSceneNow(const std::string& name, std::string* error = nullptr);

    const std::string& activeScene() const { return activeScene_; }
    int activeSceneIndex() const { return IndexOf(activeScene_); }
    const std::string& lastError() const { return lastError_; }
    int loadsCompleted() const { return loadsCompleted_; }

    using LoadedListener = std::function<void(const std::string& scene)>;
    int AddLoadedListener(LoadedListener fn);
    void RemoveLoadedListener(int id);

    // Templates built in code (trains, figures); scene files may add their own.
    void RegisterPrefab(const std::string& name,
                        std::function<GameObject*(World&, GameObject* parent)> build);
    const Prefab* FindPrefab(const std::string& name) const;
    void RegisterBuilder(const std::string& name, SceneBuilder builder);

    // Builds one object tree from its JSON description (name, tag, layer, active, position,
    // rotation, scale, components, children, template). The tree stays under construction.
    GameObject& BuildObject(const Json& desc, GameObject* parent, ReadContext& ctx);

    void EndOfFrame();  // called by the world after deferred destruction

  private:
    struct Job;
    bool StepJob(Job& job, double budgetSeconds);
    void Fail(Job& job, const std::string& message);
    void Activate(Job& job);

    World& world_;
    std::string contentDir_;
    std::vector<std::string> buildList_;
    std::string activeScene_;
    std::string lastError_;
    int loadsCompleted_ = 0;
    std::map<std::string, std::shared_ptr<Prefab>> prefabs_;       // code templates
    std::map<std::string, std::shared_ptr<Prefab>> scenePrefabs_;  // from the active scene
    std::map<std::string, SceneBuilder> builders_;
    std::vector<std::pair<int, LoadedListener>> listeners_;
    int nextListener_ = 1;
    std::unique_ptr<Job> job_;
    std::string pendingSync_;
};

}  // namespace engine
