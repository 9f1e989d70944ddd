#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/pinned_message_bar.h"
