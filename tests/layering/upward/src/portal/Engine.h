#pragma once
#include "core/Store.h"
#include "Local.h"
