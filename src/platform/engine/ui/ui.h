#pragma once

// The ui subsystem's public face: canvases, rect transforms, text, images, buttons, sliders and the immediate-mode GUI.

#include "platform/engine/ui/internal/button.h"
#include "platform/engine/ui/internal/canvas.h"
#include "platform/engine/ui/internal/rect_transform.h"
#include "platform/engine/ui/internal/slider.h"
#include "platform/engine/ui/internal/ui_image.h"
#include "platform/engine/ui/internal/ui_layout.h"
#include "platform/engine/ui/internal/ui_text.h"
#include "platform/engine/ui/internal/immediate_gui.h"
