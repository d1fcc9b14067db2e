#pragma once
// The user interface: flexbox layout of node trees, text with FreeType, the
// nodes' looks and their drawing, buttons, and the plugins that put them on
// entities (UiPlugin) and on screen (UiRenderPlugin).
#include "engine/ui/layout.h"
#include "engine/ui/nodes.h"
#include "engine/ui/render.h"
#include "engine/ui/style.h"
#include "engine/ui/text.h"
