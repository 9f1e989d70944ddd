#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/forward_to_screen.h"
