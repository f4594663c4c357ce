/*
 * Two trigger zones that switch off a named object when part of the train enters. They differ only
 * in the test, coach name or engine tag, and share Hide for the result.
 */
#include "traffic/scenery_hiders.h"

#include "platform/physics/collider.h"

ENGINE_REGISTER_COMPONENT(CharDisableHandler, "CharDisableHandler");
ENGINE_REGISTER_COMPONENT(ObjectDisableHandler, "ObjectDisableHandler");

namespace {

// The box goes off even when no object is set, so the coaches that follow do not run this again.
// The zone's own object stays active.
void Hide(engine::Component& zone, engine::GameObject* object) {
    if (object) object->SetActive(false);
    if (auto* box = zone.GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
}

}  // namespace

// Whole names are compared, so "Compartment5" or a name with a suffix does not count.
bool CharDisableHandler::IsCoach(std::string_view objectName) {
    return objectName == "Compartment1" || objectName == "Compartment2" ||
           objectName == "Compartment3" || objectName == "Compartment4";
}

void CharDisableHandler::Describe(engine::Fields<CharDisableHandler>& f) {
    f("disableObject", &CharDisableHandler::disableObject);
}

void CharDisableHandler::OnTriggerEnter(engine::Collider& other) {
    if (IsCoach(other.gameObject().name())) Hide(*this, disableObject);
}

void ObjectDisableHandler::Describe(engine::Fields<ObjectDisableHandler>& f) {
    f("disableObject", &ObjectDisableHandler::disableObject);
}

void ObjectDisableHandler::OnTriggerEnter(engine::Collider& other) {
    if (other.CompareTag("TrainDriver")) Hide(*this, disableObject);
}
