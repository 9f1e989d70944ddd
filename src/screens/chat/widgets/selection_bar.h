#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/selection_bar.h"
