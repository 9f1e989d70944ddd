#pragma once

// Until the page tour names the new place.
#include "screens/chat/views/thread_share_sheet.h"
