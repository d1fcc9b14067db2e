#pragma once
// The user interface without the ECS: flexbox layout of a node tree, text
// shaping and measuring, and the glyph atlas the renderer draws text from.
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/nodes.h"
#include "engine/ui/style.h"
