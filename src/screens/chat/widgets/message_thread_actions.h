#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/message_thread_actions.h"
