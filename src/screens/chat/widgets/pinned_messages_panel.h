#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/pinned_messages_panel.h"
