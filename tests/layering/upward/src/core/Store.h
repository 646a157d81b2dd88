#pragma once
#include "platform/Clock.h"
#include "portal/Engine.h"
