/*
 * Switches the active hooks through a never-null pointer; installed objects are not deleted here.
 */
#include "core/service_hooks.h"

namespace {
ServiceHooks gNoServices;
ServiceHooks* gServices = &gNoServices;
}  // namespace

ServiceHooks& ServiceHooks::Current() {
    return *gServices;
}
void ServiceHooks::Install(ServiceHooks* hooks) {
    gServices = hooks ? hooks : &gNoServices;
}
