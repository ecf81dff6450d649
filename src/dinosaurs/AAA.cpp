/*
 * Schedules Up by name, so describe must register that name.
 */
#include "dinosaurs/AAA.h"

void AAA::start() { invoke("Up", kDelay); }

void AAA::Up() { (void)engine().scenes().load_async(kMenuScene); }

void AAA::describe(engine::TypeBuilder<AAA>& type) { type.op("Up", &AAA::Up); }
