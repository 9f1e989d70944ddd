#pragma once

// The save indicator's value lives in core, beside the autosave that publishes it.
#include "core/common/save_state.h"
