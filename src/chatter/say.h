#pragma once
// The speech request lives in its own module, so that modules below chatter can write one.
#include "say/say.h"
