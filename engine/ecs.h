#pragma once
// The entity-component-system framework: include this to write components and systems.
#include "engine/ecs/commands.h"
#include "engine/ecs/entity.h"
#include "engine/ecs/hierarchy.h"
#include "engine/ecs/message.h"
#include "engine/ecs/name.h"
#include "engine/ecs/profiler.h"
#include "engine/ecs/query.h"
#include "engine/ecs/removed.h"
#include "engine/ecs/schedule.h"
#include "engine/ecs/system.h"
#include "engine/ecs/world.h"
