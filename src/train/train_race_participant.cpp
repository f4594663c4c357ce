#include "train/train_race_participant.h"

#include <array>
#include <cstdint>

#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

const TrainRaceParticipant* FindParticipant(engine::GameObject& partOfTrain) {
    if (const auto* race = partOfTrain.GetComponentInParent<TrainRaceParticipant>()) return race;
    // The race handler may sit on any part of the train (its engine, say).
    if (auto* train = partOfTrain.GetComponentInParent<TrainMovementScript>())
        return train->gameObject().GetComponentInChildren<TrainRaceParticipant>(true);
    return nullptr;
}

}  // namespace

bool IsRacingTrain(engine::GameObject& partOfTrain) {
    return FindParticipant(partOfTrain) != nullptr;
}

bool IsOpponentTrain(engine::GameObject& partOfTrain) {
    // Every wheel asks every frame; the handler found stays valid until the objects change.
    struct Entry {
        const engine::GameObject* part = nullptr;
        std::uint64_t version = 0;
        const TrainRaceParticipant* race = nullptr;
    };
    static thread_local std::array<Entry, 64> cache;
    Entry& e = cache[(reinterpret_cast<std::uintptr_t>(&partOfTrain) >> 4) % cache.size()];
    const std::uint64_t version = partOfTrain.world().structureVersion();
    if (e.part != &partOfTrain || e.version != version)
        e = Entry{&partOfTrain, version, FindParticipant(partOfTrain)};
    return e.race && e.race->isAI;
}
