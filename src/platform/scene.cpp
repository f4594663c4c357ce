/*
 * Turns JSON scene descriptions into objects in the world step by step, then swaps the finished
 * scene in for the running one. A load is a Job that StepJob takes through its stages in order,
 * while its objects stay under construction beneath a scene id of their own. Activate removes the
 * old objects, wakes the new ones and tells the listeners; Fail destroys what was built and leaves
 * the running scene alone. LoadSceneNow does all this in one call, while EndOfFrame advances a job
 * frame by frame and also carries out the load that LoadScene queued. job_ holds at most one job,
 * and Fail or Activate empties it.
 */
#include "platform/scene.h"

#include <chrono>
#include <filesystem>

#include "platform/log.h"
#include "platform/world.h"

namespace engine {

namespace {

// The steady clock cannot jump when the system time is changed, so a step budget measured with it
// holds. Only differences between two results mean anything.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Reads one authored value with the field name on the error path.
template <class T>
void ReadKey(T& out, const Json& desc, const char* key, ReadContext& ctx) {
    ctx.PushField(key);
    // at() needs the key to exist, so callers test contains() first. If the read throws, PopField
    // is skipped and the key stays on the context's path.
    FieldReader<T>::Read(out, desc.at(key), ctx);
    ctx.PopField();
}

// The full set of keys BuildObject accepts; a new key must be added here as well as handled there,
// or descriptions using it are refused. "comment" is accepted but not read, which leaves room for
// notes in the JSON.
const char* const kObjectKeys[] = {"name",     "tag",      "layer",  "active",
                                   "position", "rotation", "scale",  "components",
                                   "children", "template", "comment"};

}  // namespace

// One scene being built, step by step.
struct SceneManager::Job {
    enum class Stage { Parse, Templates, Builders, Objects, Resolve, Ready };
    std::string scene;
    std::string file;
    // Shared with the caller of LoadSceneAsync, so the result can still be read after the job is
    // gone.
    std::shared_ptr<AsyncLoad> handle;
    Stage stage = Stage::Parse;
    Json doc;
    std::unique_ptr<ReadContext> ctx;
    std::map<std::string, std::shared_ptr<Prefab>> prefabs;
    // Marks the objects of this load; BuildingRoots finds them by it, for activation or for
    // clean-up.
    int sceneId = 0;
    std::size_t nextBuilder = 0;
    std::size_t nextObject = 0;
    // Starts at 1 so that the progress division has a nonzero divisor before Parse has counted the
    // real steps.
    std::size_t totalSteps = 1;
    std::size_t doneSteps = 0;
};

SceneManager::SceneManager(World& world) : world_(world), contentDir_(PR_CONTENT_DIR) {}
// Defined here because the unique_ptr to Job needs the complete type to delete it, and the header
// only declares Job.
SceneManager::~SceneManager() = default;

std::string SceneManager::ContentPath(const std::string& relative) const {
    return (std::filesystem::path(contentDir_) / relative).string();
}

// Returns the first match, so a name listed twice reports its lower index; -1 means the name is
// not listed.
int SceneManager::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name) return static_cast<int>(i);
    return -1;
}

bool SceneManager::LoadScene(const std::string& name) {
    if (IndexOf(name) < 0) {
        lastError_ = "scene '" + name + "' is not in the build list";
        Log().error("{}", lastError_);
        return false;
    }
    // Only the name is kept, and EndOfFrame does the work. A second call in the same frame
    // replaces the first, so the last request wins.
    pendingSync_ = name;
    return true;
}

bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        lastError_ = fmt::format("no scene at build index {}", buildIndex);
        Log().error("{}", lastError_);
        return false;
    }
    return LoadScene(buildList_[static_cast<std::size_t>(buildIndex)]);
}

std::shared_ptr<AsyncLoad> SceneManager::LoadSceneAsync(const std::string& name) {
    auto handle = std::make_shared<AsyncLoad>();
    handle->scene = name;
    // An unlisted name fails on its own handle before job_ is touched, so a load already under way
    // carries on.
    if (IndexOf(name) < 0) {
        handle->failed = true;
        handle->isDone = true;
        handle->error = "scene '" + name + "' is not in the build list";
        lastError_ = handle->error;
        Log().error("{}", lastError_);
        return handle;
    }
    // The older job must be failed before job_ is overwritten: its half-built objects are
    // destroyed and its handle tells its owner why it ended.
    if (job_) Fail(*job_, "replaced by a later load of '" + name + "'");
    job_ = std::make_unique<Job>();
    job_->scene = name;
    job_->handle = handle;
    // A fresh id keeps the new objects apart from those of the running scene until Activate makes
    // it the current one.
    job_->sceneId = world_.NewSceneId();
    return handle;
}

bool SceneManager::LoadSceneNow(const std::string& name, std::string* error) {
    auto handle = LoadSceneAsync(name);
    if (handle->failed) {
        if (error) *error = handle->error;
        return false;
    }
    Job& job = *job_;
    // A budget of 1e9 seconds never runs out in practice, so this goes on until the job is Ready
    // or has failed.
    while (StepJob(job, 1e9)) {
    }
    // Ask the handle, not the job: on failure Fail has already freed the job, and the reference
    // above is dangling. The local shared_ptr keeps the handle alive.
    if (handle->failed) {
        if (error) *error = handle->error;
        return false;
    }
    Activate(job);
    return true;
}

void SceneManager::EndOfFrame() {
    if (!pendingSync_.empty()) {
        // The name is taken out and the member cleared before loading, so a LoadScene call made
        // while the new scene activates is kept for the next frame. This load also replaces any
        // asynchronous job in progress, through LoadSceneAsync.
        const std::string name = std::move(pendingSync_);
        pendingSync_.clear();
        LoadSceneNow(name);
        return;
    }
    if (!job_) return;
    Job& job = *job_;
    // A slice of each frame, so a loading page keeps animating. A world nobody sees builds the
    // whole scene at once: slices cut by the clock would let a run's frames depend on the
    // machine's speed, and a run with the same seed must repeat exactly.
    if (job.stage != Job::Stage::Ready) StepJob(job, world_.presenting() ? 0.008 : 1e9);
    // StepJob may have freed the job by way of Fail, so job_ must be tested before the reference
    // is used.
    if (!job_ || job.handle->failed) return;
    // A job that became Ready just above can activate in the same frame. With allowSceneActivation
    // false it stays Ready, and this test is repeated each frame until the flag is set.
    if (job.stage == Job::Stage::Ready && job.handle->allowSceneActivation) Activate(job);
}

// Runs build steps until the budget is spent; false when nothing is left to do.
bool SceneManager::StepJob(Job& job, double budgetSeconds) {
    const double until = NowSeconds() + budgetSeconds;
    using Stage = Job::Stage;
    try {
        // The clock is read after a step, so each call makes at least one step and may overrun by
        // the length of the last. With a budget of 0.008 s and steps of 3 ms, the checks fall at
        // 3, 6 and 9 ms, so three steps run.
        do {
            switch (job.stage) {
                case Stage::Parse: {
                    job.file = ContentPath("scenes/" + job.scene + ".json");
                    job.doc = LoadJsonFile(job.file);
                    job.ctx = std::make_unique<ReadContext>(job.file, world_);
                    // The code after each Fail call relies on it not returning: it leaves by an
                    // exception, which the catch at the end of this function turns into a failed
                    // load.
                    if (!job.doc.is_object())
                        job.ctx->Fail("expected a scene object with \"objects\", got " +
                                      JsonKind(job.doc));
                    // Unknown keys are refused so that a misspelt section stops the load instead
                    // of being silently ignored.
                    for (auto it = job.doc.begin(); it != job.doc.end(); ++it)
                        if (it.key() != "templates" && it.key() != "builders" &&
                            it.key() != "objects" && it.key() != "comment")
                            job.ctx->Fail("unknown key '" + it.key() +
                                          "' (a scene has templates, builders and objects)");
                    // The map is still empty here; the context holds its address, so it sees the
                    // templates the next stage adds.
                    job.ctx->SetPrefabs(&job.prefabs);
                    const std::size_t builders =
                        job.doc.contains("builders") ? job.doc["builders"].size() : 0;
                    const std::size_t objects =
                        job.doc.contains("objects") ? job.doc["objects"].size() : 0;
                    // The 3 extra steps are credited together in Resolve. With 2 builders and 5
                    // objects the total is 10, so progress reaches 0.9 * 7 / 10 = 0.63 after the
                    // last object and 0.9 once resolved.
                    job.totalSteps = 3 + builders + objects;
                    job.stage = Stage::Templates;
                    break;
                }
                case Stage::Templates: {
                    if (job.doc.contains("templates")) {
                        const Json& templates = job.doc["templates"];
                        if (!templates.is_object())
                            job.ctx->Fail("\"templates\" must map names to object descriptions");
                        for (auto it = templates.begin(); it != templates.end(); ++it) {
                            auto prefab = std::make_shared<Prefab>();
                            prefab->name = it.key();
                            const Json desc = it.value();
                            const std::string file = job.file;
                            // The description and file name are captured by value because the
                            // template outlives the job and its document, moving into
                            // scenePrefabs_ on activation. Each call uses a context of its own
                            // whose only root is the new tree, so deferred references are settled
                            // per instance before the tree is returned. The captured this means
                            // the manager must outlive its templates.
                            prefab->build = [this, desc, file](World& world, GameObject* parent) {
                                ReadContext ctx(file, world);
                                GameObject& root = BuildObject(desc, parent, ctx);
                                ctx.SetRoots({&root});
                                ctx.ResolveDeferred();
                                return &root;
                            };
                            job.prefabs[it.key()] = prefab;
                        }
                    }
                    job.stage = Stage::Builders;
                    break;
                }
                case Stage::Builders: {
                    const Json* list =
                        job.doc.contains("builders") ? &job.doc["builders"] : nullptr;
                    if (list && !list->is_array()) job.ctx->Fail("\"builders\" must be an array");
                    // One builder runs per pass, and a final pass finds the list used up and moves
                    // on. A missing or empty list moves on at the first pass.
                    if (!list || job.nextBuilder >= list->size()) {
                        job.stage = Stage::Objects;
                        break;
                    }
                    const Json& args = (*list)[job.nextBuilder];
                    // Clear what the previous step left in the context, so an error here names
                    // builders[2], say, and not an earlier object.
                    job.ctx->SetObject(nullptr);
                    job.ctx->SetComponent("");
                    const std::string where = fmt::format("builders[{}]", job.nextBuilder);
                    job.ctx->PushField(where);
                    if (!args.is_object() || !args.contains("builder") ||
                        !args["builder"].is_string())
                        job.ctx->Fail("expected {\"builder\": name, ...}, got " + JsonKind(args));
                    const std::string name = args["builder"].get<std::string>();
                    auto it = builders_.find(name);
                    if (it == builders_.end()) job.ctx->Fail("no builder named '" + name + "'");
                    // The path is emptied before the builder runs, so its own errors start from a
                    // clean path; the catch below adds the builders[...] position back to the
                    // message.
                    job.ctx->PopField();
                    // BeginBuild and EndBuild must pair on every way out, which is why both catch
                    // blocks close the build before throwing again. Between them, new objects go
                    // to this job's scene id.
                    world_.BeginBuild(job.sceneId);
                    try {
                        it->second(world_, args, *job.ctx);
                    } catch (const ContentError& e) {
                        world_.EndBuild();
                        throw ContentError(
                            fmt::format("{} (made by {} '{}')", e.what(), where, name));
                    } catch (...) {
                        world_.EndBuild();
                        throw;
                    }
                    world_.EndBuild();
                    ++job.nextBuilder;
                    ++job.doneSteps;
                    break;
                }
                case Stage::Objects: {
                    const Json* list = job.doc.contains("objects") ? &job.doc["objects"] : nullptr;
                    if (list && !list->is_array()) job.ctx->Fail("\"objects\" must be an array");
                    if (!list || job.nextObject >= list->size()) {
                        job.stage = Stage::Resolve;
                        break;
                    }
                    world_.BeginBuild(job.sceneId);
                    try {
                        job.ctx->SetComponent("");
                        BuildObject((*list)[job.nextObject], nullptr, *job.ctx);
                    } catch (...) {
                        world_.EndBuild();
                        throw;
                    }
                    world_.EndBuild();
                    // Counted only after the object was built, so nextObject is always the index
                    // of the next entry to build.
                    ++job.nextObject;
                    ++job.doneSteps;
                    break;
                }
                case Stage::Resolve: {
                    job.ctx->SetObject(nullptr);
                    job.ctx->SetComponent("");
                    // Deferred references wait until all builders and objects have run, because an
                    // early object may refer to one created later. The roots must be set first, as
                    // they are what the lookup works on.
                    job.ctx->SetRoots(world_.BuildingRoots(job.sceneId));
                    job.ctx->ResolveDeferred();
                    job.stage = Stage::Ready;
                    job.doneSteps = job.totalSteps;
                    break;
                }
                case Stage::Ready:
                    break;
            }
            // Stops at 0.9 even when every step is done; Activate sets the final 1.
            job.handle->progress =
                0.9f * static_cast<float>(job.doneSteps) / static_cast<float>(job.totalSteps);
        } while (job.stage != Stage::Ready && NowSeconds() < until);
    } catch (const std::exception& e) {
        // Frees the job when it is the current one, so nothing may read job after this call.
        Fail(job, e.what());
        return false;
    }
    return job.stage != Stage::Ready;
}

void SceneManager::Fail(Job& job, const std::string& message) {
    // Nothing half-built survives: the running scene stays as it was.
    for (GameObject* root : world_.BuildingRoots(job.sceneId)) world_.DestroyImmediate(*root);
    job.handle->failed = true;
    job.handle->isDone = true;
    job.handle->error = message;
    lastError_ = message;
    Log().error("scene '{}' could not be loaded: {}", job.scene, message);
    // Comes last because it destroys the job the lines above still read. The comparison avoids
    // dropping a different job that has since taken its place.
    if (job_.get() == &job) job_.reset();
}

void SceneManager::Activate(Job& job) {
    // Taking the job out of job_ first lets scripts or listeners start a new load during
    // activation without failing this one. The local owner keeps job valid until the function
    // returns.
    std::unique_ptr<Job> owned = std::move(job_);
    // The order matters: the old objects go while the old id is still current, then the id,
    // templates and scene name change, and only then do the new trees wake. Code that runs on
    // waking therefore already finds the new scene's templates through FindPrefab.
    world_.DestroySceneObjects();
    world_.SetCurrentSceneId(job.sceneId);
    scenePrefabs_ = std::move(job.prefabs);
    activeScene_ = job.scene;
    const std::vector<GameObject*> roots = world_.BuildingRoots(job.sceneId);
    for (GameObject* root : roots) world_.ActivateBuiltTree(*root);
    ++loadsCompleted_;
    job.handle->progress = 1;
    job.handle->isDone = true;
    Log().info("scene '{}' loaded ({} objects)", job.scene, world_.objectCount());
    auto listeners = listeners_;  // a listener may add or remove listeners
    // The loop runs over the copy, so a listener added during it is first called at the next load.
    // A std::exception from one listener is logged and the rest are still called.
    for (auto& [id, fn] : listeners) {
        try {
            fn(job.scene);
        } catch (const std::exception& e) {
            Log().error("scene-loaded listener failed: {}", e.what());
        }
    }
}

int SceneManager::AddLoadedListener(LoadedListener fn) {
    // Ids start at 1 and are not reused, so 0 can stand for no listener.
    listeners_.emplace_back(nextListener_, std::move(fn));
    return nextListener_++;
}

void SceneManager::RemoveLoadedListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void SceneManager::RegisterPrefab(const std::string& name,
                                  std::function<GameObject*(World&, GameObject* parent)> build) {
    auto prefab = std::make_shared<Prefab>();
    prefab->name = name;
    prefab->build = std::move(build);
    // Registering a name again replaces the earlier template.
    prefabs_[name] = std::move(prefab);
}

const Prefab* SceneManager::FindPrefab(const std::string& name) const {
    // Templates of the active scene hide code templates of the same name. The pointer is only
    // borrowed: it can dangle once another scene activates or the name is registered again.
    if (auto it = scenePrefabs_.find(name); it != scenePrefabs_.end()) return it->second.get();
    if (auto it = prefabs_.find(name); it != prefabs_.end()) return it->second.get();
    return nullptr;
}

void SceneManager::RegisterBuilder(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

GameObject& SceneManager::BuildObject(const Json& desc, GameObject* parent, ReadContext& ctx) {
    // Remembered so that, after a nested call, the context names the parent object again.
    GameObject* const outer = ctx.object();
    if (!desc.is_object()) ctx.Fail("expected an object description, got " + JsonKind(desc));
    for (auto it = desc.begin(); it != desc.end(); ++it) {
        bool known = false;
        for (const char* k : kObjectKeys) known = known || it.key() == k;
        if (!known) ctx.Fail("unknown key '" + it.key() + "' in an object description");
    }
    // Read before the object exists because both creation and the missing-template message need
    // it.
    std::string name = "GameObject";
    if (desc.contains("name")) ReadKey(name, desc, "name", ctx);

    GameObject* object = nullptr;
    if (desc.contains("template")) {
        std::string templateName;
        ReadKey(templateName, desc, "template", ctx);
        const Prefab* prefab = ctx.ResolvePrefab(templateName);
        if (!prefab) ctx.Fail("object '" + name + "': no template named '" + templateName + "'");
        world_.BeginBuild(parent ? parent->sceneId() : world_.currentSceneId());
        try {
            // This Begin/End pair nests inside the one StepJob holds while a scene is being built,
            // so it too must be closed when the build throws.
            object = prefab->build(world_, parent);
        } catch (...) {
            world_.EndBuild();
            throw;
        }
        world_.EndBuild();
        if (!object) ctx.Fail("template '" + templateName + "' built nothing");
        // Without a "name" key the object keeps the name its template gave it; the default above
        // is not applied. The keys that follow work the same way: those present override the
        // template, those absent leave its values, while components and children are added to what
        // it made.
        if (desc.contains("name")) object->SetName(name);
    } else {
        object = &world_.CreateGameObject(name, parent);
    }
    ctx.SetObject(object);
    ctx.SetComponent("");

    if (desc.contains("tag")) {
        std::string tag;
        ReadKey(tag, desc, "tag", ctx);
        object->SetTag(tag);
    }
    if (desc.contains("layer")) {
        int layer = 0;
        ReadKey(layer, desc, "layer", ctx);
        // Both ends are allowed: 0 and 31 pass, -1 and 32 fail.
        if (layer < 0 || layer > 31) ctx.Fail("layer must be from 0 to 31");
        object->SetLayer(layer);
    }
    if (desc.contains("active")) {
        bool active = true;
        ReadKey(active, desc, "active", ctx);
        object->SetActive(active);
    }
    Transform& t = object->transform();
    if (desc.contains("position")) {
        Vec3 p;
        ReadKey(p, desc, "position", ctx);
        t.SetLocalPosition(p);
    }
    if (desc.contains("rotation")) {
        Quat q;
        ReadKey(q, desc, "rotation", ctx);
        t.SetLocalRotation(q);
    }
    if (desc.contains("scale")) {
        Vec3 s;
        ReadKey(s, desc, "scale", ctx);
        t.SetLocalScale(s);
    }

    if (desc.contains("components")) {
        const Json& list = desc["components"];
        if (!list.is_array()) ctx.Fail("\"components\" must be an array, got " + JsonKind(list));
        const ComponentRegistry& registry = ComponentRegistry::Global();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& c = list[i];
            // Until the type name is known, errors refer to the entry by index, such as #2; after
            // that they use the type name.
            ctx.SetComponent(fmt::format("#{}", i));
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                ctx.Fail("expected {\"type\": name, ...fields}, got " + JsonKind(c));
            const std::string typeName = c["type"].get<std::string>();
            ctx.SetComponent(typeName);
            const ComponentType* type = registry.Find(typeName);
            if (!type) ctx.Fail("unknown component type '" + typeName + "'");
            std::unique_ptr<Component> component = type->create();
            if (c.contains("enabled")) {
                // The flag is set before the component is attached, so the object never holds it
                // in the wrong enabled state.
                bool enabled = true;
                ReadKey(enabled, c, "enabled", ctx);
                component->SetEnabled(enabled);
            }
            Component& added = object->AddComponent(std::move(component));
            // Fields are read after attaching, so a reader works on a component that already
            // belongs to its object.
            type->read(added, c, ctx);
        }
        ctx.SetComponent("");
    }

    if (desc.contains("children")) {
        const Json& children = desc["children"];
        if (!children.is_array())
            ctx.Fail("\"children\" must be an array, got " + JsonKind(children));
        for (const Json& child : children) {
            // Depth first: a child and all its descendants are finished before its next sibling
            // starts.
            BuildObject(child, object, ctx);
            ctx.SetObject(object);
            ctx.SetComponent("");
        }
    }
    // Reached only on success; after an exception the context still names the object that failed.
    ctx.SetObject(outer);
    return *object;
}

}  // namespace engine
