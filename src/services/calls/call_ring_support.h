#pragma once

// The ring claim key and the media credentials a ring carries live with the call records.
#include "models/calls/call_session.h"
