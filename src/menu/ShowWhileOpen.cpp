/*
 * Copies the panel's activity, parents included, to the target each late update; a missing panel
 * counts as closed.
 */
#include "menu/ShowWhileOpen.h"

void ShowWhileOpen::late_update() {
    if (!target) return;
    const bool open = panel && panel->active_in_hierarchy();
    if (target->active_self() != open) target->set_active(open);
}

void ShowWhileOpen::describe(engine::TypeBuilder<ShowWhileOpen>& type) {
    type.field("panel", &ShowWhileOpen::panel).field("target", &ShowWhileOpen::target);
}
