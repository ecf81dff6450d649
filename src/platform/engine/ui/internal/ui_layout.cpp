/*
 * Turns the trees of objects under canvases into screen rectangles and routes the pointer to
 * buttons and sliders. Root canvases are sorted into drawing order and walked parent first into a
 * flat list; hit tests read that list backwards, so what is drawn last is found first. The pointer
 * method builds on these tests and remembers the hovered, pressed and dragged widgets between
 * calls. Those and the canvas list are plain pointers, which release and leave must drop before a
 * widget or canvas goes away.
 */
#include "platform/engine/ui/internal/ui_layout.h"

#include <algorithm>
#include <array>

#include "platform/engine/ui/internal/button.h"
#include "platform/engine/render/internal/camera.h"
#include "platform/engine/ui/internal/canvas.h"
#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/graphics.h"
#include "platform/engine/ui/internal/rect_transform.h"
#include "platform/engine/ui/internal/slider.h"
#include "platform/engine/ui/internal/ui_image.h"
#include "platform/engine/ui/internal/ui_text.h"

namespace engine {

namespace {

/// A rectangle in the canvas's target space (screen pixels with y up, or a world-space
/// canvas's local units) and the target units per reference unit at this depth.
struct Placement {
    vec2 min{0.0f};
    vec2 max{0.0f};
    vec2 scale{1.0f};
};

// Anchors scale with the parent's rectangle, offsets and sizes with its units. In a 2560 × 1440
// parent at scale 2, a default RectTransform (centred, 100 × 100) has its pivot at (1280, 720) and
// a size of 200, so it spans (1180, 620) to (1380, 820).
Placement place(const Placement& parent, const RectTransform& rt, vec2 local_scale) {
    const vec2 parent_size = parent.max - parent.min;
    const vec2 anchor_lo = parent.min + rt.anchor_min * parent_size;
    const vec2 anchor_hi = parent.min + rt.anchor_max * parent_size;
    const vec2 size = (anchor_hi - anchor_lo) + rt.size_delta * parent.scale;
    const vec2 pivot_point = anchor_lo + (anchor_hi - anchor_lo) * rt.pivot + rt.anchored_position * parent.scale;
    // A negative scale mirrors the drawing, not the layout.
    const vec2 k = glm::abs(local_scale);
    const vec2 scaled = size * k;
    const vec2 a = pivot_point - rt.pivot * scaled;
    const vec2 b = a + scaled;
    // A size_delta more negative than the anchors' span turns the size negative; taking min and
    // max keeps the corners in order. The scale is passed on so that children's sizes and offsets
    // shrink or grow too.
    return {glm::min(a, b), glm::max(a, b), parent.scale * k};
}

/// An object without a RectTransform takes its parent's rectangle.
Placement place_child(const Placement& parent, const GameObject& child) {
    const auto* rt = child.get_component<RectTransform>();
    // The local scale of such an object is not applied either.
    if (!rt) return parent;
    const vec3 s = child.transform().local_scale();
    return place(parent, *rt, {s.x, s.y});
}

Placement canvas_placement(const Canvas& canvas, vec2 screen) {
    // A screen-space canvas fills the screen whatever its own RectTransform says.
    if (canvas.render_mode != CanvasRenderMode::WorldSpace) return {{0.0f, 0.0f}, screen, vec2(canvas.scale_for(screen))};
    static const RectTransform kDefault;
    const auto* found = canvas.game_object().get_component<RectTransform>();
    const RectTransform& rt = found ? *found : kDefault;
    // Only pivot and size matter here, as the canvas's transform does the placing later: size 100
    // with pivot 0.5 runs from -50 to 50.
    const vec2 lo = -rt.pivot * rt.size_delta;
    return {lo, lo + rt.size_delta, vec2(1.0f)};
}

std::optional<vec2> through_camera(const Canvas& canvas, const vec3& world, vec2 screen) {
    const Camera* camera = canvas.world_camera.get();
    // A canvas that names no camera is seen through the main one (a dinosaur's health bar).
    if (!camera) camera = canvas.engine().service<Graphics>().main_camera();
    if (!camera || !camera->is_active_and_enabled()) return std::nullopt;
    const vec3 v = camera->world_to_viewport_point(world);
    // A point that is not in front of the camera has no place on the screen.
    if (v.z <= 0.0f) return std::nullopt;
    // Viewport y points up and pixels count down: (0.25, 0.75) on 1280 × 720 becomes (320, 180).
    return vec2(v.x * screen.x, (1.0f - v.y) * screen.y);
}

std::optional<UiRect> to_screen(const Canvas* canvas, const Placement& p, vec2 screen,
                                const WorldProjector& projector) {
    // Layout y points up, so the top edge is measured from max.y: 700 on a 720-pixel screen gives
    // y 20.
    if (!canvas || canvas->render_mode != CanvasRenderMode::WorldSpace)
        return UiRect{p.min.x, screen.y - p.max.y, p.max.x - p.min.x, p.max.y - p.min.y};
    // A turned canvas does not project to an upright rectangle, so the result is the box around
    // all four corners. One corner that cannot be projected leaves the widget without a rectangle.
    const std::array<vec2, 4> corners{p.min, vec2(p.max.x, p.min.y), vec2(p.min.x, p.max.y), p.max};
    vec2 lo(0.0f), hi(0.0f);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const vec3 world = canvas->transform().transform_point(vec3(corners[i], 0.0f));
        const auto on_screen = projector ? projector(*canvas, world) : through_camera(*canvas, world, screen);
        if (!on_screen) return std::nullopt;
        lo = i == 0 ? *on_screen : glm::min(lo, *on_screen);
        hi = i == 0 ? *on_screen : glm::max(hi, *on_screen);
    }
    return UiRect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool has_canvas_above(const GameObject& object) {
    // Starts at the parent, so a canvas does not count itself. Disabled canvases count too, which
    // keeps a canvas nested in a disabled one from becoming a root.
    for (const GameObject* o = object.parent_object(); o; o = o->parent_object())
        if (o->get_component<Canvas>()) return true;
    return false;
}

/// Drawn first: world space inside the scene, then camera planes, then overlays.
int mode_rank(CanvasRenderMode mode) {
    switch (mode) {
        case CanvasRenderMode::WorldSpace: return 0;
        case CanvasRenderMode::ScreenSpaceCamera: return 1;
        case CanvasRenderMode::ScreenSpaceOverlay: return 2;
    }
    return 2;
}

// Interactable is not asked, so a greyed button or slider still shields what lies beneath it.
bool catches_pointer(const GameObject& o) {
    if (const auto* b = o.get_component<Button>(); b && b->enabled()) return true;
    if (const auto* s = o.get_component<Slider>(); s && s->enabled()) return true;
    const auto* image = o.get_component<Image>();
    return image && image->enabled() && image->raycast_target;
}

/// The nearest enabled T on `from` or above it, up to the canvas object.
template <class T>
T* handler_above(GameObject* from, const GameObject* canvas_object) {
    for (GameObject* o = from; o; o = o->parent_object()) {
        if (auto* t = o->get_component<T>(); t && t->enabled()) return t;
        // Tested after the lookup, so a handler on the canvas object itself is still found.
        if (o == canvas_object) break;
    }
    return nullptr;
}

void visit(GameObject& object, const Placement& placement, Canvas& canvas, vec2 screen,
           const WorldProjector& projector, std::vector<UiElement>& out) {
    // Added before its children, which draw over it. An element without a rectangle stays in the
    // list and its children are still visited.
    out.push_back({&object, &canvas, to_screen(&canvas, placement, screen, projector)});
    for (Transform* t : object.transform().children()) {
        GameObject& child = t->game_object();
        if (!child.active_in_hierarchy() || child.is_destroyed()) continue;
        // An enabled nested canvas is walked like any other child and keeps the root's mode and
        // scale; a disabled one hides its whole branch.
        if (const auto* nested = child.get_component<Canvas>(); nested && !nested->enabled()) continue;
        visit(child, place_child(placement, child), canvas, screen, projector, out);
    }
}

}  // namespace

std::optional<UiRect> layout_screen_rect(const GameObject& widget, vec2 screen, const WorldProjector& projector) {
    std::vector<const GameObject*> chain;
    const Canvas* root = nullptr;
    std::size_t root_index = 0;
    for (const GameObject* o = &widget; o; o = o->parent_object()) {
        chain.push_back(o);
        if (const auto* c = o->get_component<Canvas>()) {
            // Overwritten on the way up, so the topmost canvas becomes the root, as in elements().
            root = c;
            root_index = chain.size() - 1;
        }
    }
    Placement p{{0.0f, 0.0f}, screen, vec2(1.0f)};
    std::size_t first = chain.size();
    if (root) {
        p = canvas_placement(*root, screen);
        first = root_index;
    }
    // Walks down from just below the root to the widget, since canvas_placement has already placed
    // the root; for the root itself the loop does not run. With no canvas, the whole chain is
    // placed in the screen at scale 1.
    for (std::size_t i = first; i-- > 0;) p = place_child(p, *chain[i]);
    return to_screen(root, p, screen, projector);
}

vec2 UiLayout::screen_size() const {
    const Graphics& g = engine_.service<Graphics>();
    return {static_cast<float>(g.screen_width()), static_cast<float>(g.screen_height())};
}

std::vector<UiElement> UiLayout::elements() const {
    const vec2 screen = screen_size();
    std::vector<Canvas*> roots;
    for (Canvas* c : canvases_)
        if (!c->is_destroyed() && !has_canvas_above(c->game_object())) roots.push_back(c);
    // Stable, so canvases with equal mode and sort_order keep the serial order that join
    // maintains.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        const int ra = mode_rank(a->render_mode), rb = mode_rank(b->render_mode);
        return ra != rb ? ra < rb : a->sort_order < b->sort_order;
    });
    std::vector<UiElement> out;
    for (Canvas* c : roots) visit(c->game_object(), canvas_placement(*c, screen), *c, screen, projector_, out);
    return out;
}

GameObject* UiLayout::pick(vec2 point) const {
    const auto all = elements();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->rect && it->rect->contains(point) && catches_pointer(*it->object)) return it->object;
    return nullptr;
}

Button* UiLayout::hit_test(vec2 point) const {
    const auto all = elements();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->rect || !it->rect->contains(point) || !catches_pointer(*it->object)) continue;
        // The first element that catches the pointer decides. An image inside a button leads up to
        // that button, while an unrelated image on top yields null and blocks whatever is beneath.
        Button* b = handler_above<Button>(it->object, &it->canvas->game_object());
        return b && b->accepts_press() ? b : nullptr;
    }
    return nullptr;
}

Slider* UiLayout::slider_at(vec2 point) const {
    const auto all = elements();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->rect || !it->rect->contains(point) || !catches_pointer(*it->object)) continue;
        // Lets a drag start on a child of the slider, such as an image over its track.
        Slider* s = handler_above<Slider>(it->object, &it->canvas->game_object());
        return s && s->accepts_drag() ? s : nullptr;
    }
    return nullptr;
}

void UiLayout::pointer(vec2 position, bool down) {
    Button* over = hit_test(position);
    if (over != hovered_) {
        if (hovered_) hovered_->set_hovered(false);
        hovered_ = over;
        if (over) over->set_hovered(true);
    }
    // The slider is chosen only at the moment of pressing, so a drag goes on when the pointer
    // leaves the track.
    if (down && !was_down_) {
        pressed_ = over;
        if (over) over->set_pressed(true);
        dragged_ = slider_at(position);
    }
    // Runs on the first press as well, so a click on the track moves the value at once. With the
    // track at x 100 and 200 wide, a pointer at 150 gives 0.25; positions past the ends are
    // clamped by the slider.
    if (down && dragged_) {
        if (const auto rect = layout_screen_rect(dragged_->game_object(), screen_size(), projector_); rect && rect->width > 0)
            dragged_->set_normalized_value((position.x - rect->x) / rect->width);
    }
    if (!down && was_down_) {
        // Kept in a local so the stored state is cleared before press() runs bindings, which may
        // disable widgets and call release.
        Button* released = pressed_;
        pressed_ = nullptr;
        dragged_ = nullptr;
        if (released) {
            released->set_pressed(false);
            // A click counts only when the pointer comes up over the button it went down on.
            if (released == over) released->press();
        }
    }
    was_down_ = down;
}

void UiLayout::join(Canvas& canvas) {
    const auto by_serial = [](const Canvas* a, const Canvas* b) { return a->serial() < b->serial(); };
    // Inserting by serial keeps the list sorted, so a canvas that is disabled and enabled again
    // returns to its old place instead of moving to the end.
    canvases_.insert(std::upper_bound(canvases_.begin(), canvases_.end(), &canvas, by_serial), &canvas);
}

void UiLayout::leave(Canvas& canvas) { std::erase(canvases_, &canvas); }

// Forgetting the button here also means that letting go of the pointer later will not fire it.
void UiLayout::release(const Button& button) {
    if (hovered_ == &button) hovered_ = nullptr;
    if (pressed_ == &button) pressed_ = nullptr;
}

void UiLayout::release(const Slider& slider) {
    // The pointer may still be down; with no dragged slider, its further moves change no value
    // until a new press.
    if (dragged_ == &slider) dragged_ = nullptr;
}

void register_ui_types() {
    TypeRegistry& types = type_registry();
    types.add<RectTransform>("RectTransform");
    types.add<Canvas>("Canvas");
    types.add<Text>("Text");
    types.add<Image>("Image");
    types.add<Button>("Button");
    types.add<Slider>("Slider");
}

}  // namespace engine
