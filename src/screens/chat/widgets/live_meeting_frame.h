#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/live_meeting_frame.h"
