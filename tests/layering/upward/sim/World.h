#pragma once
#include "platform/Clock.h"
#include "core/Store.h"
