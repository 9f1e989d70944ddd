#pragma once

// The opener lives with the router view, so controls below the screens (a
// room's ways in) open connector pages through the same action.
#include "widgets/routing/connector_page_opener.h"
