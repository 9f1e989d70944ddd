#pragma once

namespace tolvik::devbackend {

struct ApiContext;
class Router;
class Store;

// Every "/api/v1/time-entries" path: the timer with its pauses, logged blocks, edits, listings,
// deletion and reassignment with their undo, drafts, earnings, the week report, rates and the
// desktop tracker's calls, kept in the store; every write tells the user's inbox "time.changed".
void registerTimeEntryRoutes(Router& router, ApiContext& context);

// Test switch: every listing page answers a next cursor while set.
void standInSetTimeEntriesAlwaysCursor(Store& store, bool always);

} // namespace tolvik::devbackend
