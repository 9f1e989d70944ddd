#pragma once

#include "json_util.h"

#include <QString>
#include <QStringList>

#include <optional>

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

// Test switches of the tracker's upload, kept in the store: the answer for one block's client id
// ({"status", "task_refused", "ended_at"}, each optional; a null outcome clears it), and every
// post holding a client id refused as a whole (422 "block_refused") while set.
void standInScriptTrackerBlock(Store& store, const QString& clientId, const Json& outcome);
void standInRefuseTrackerPostsHolding(Store& store, const QString& clientId, bool refuse);
// The next judge-change answers "ended" as given; nothing goes back to the fixed rule.
void standInScriptTrackerJudge(Store& store, std::optional<bool> ended);
// Test switches of the tracker's classify: the next `requests` calls are refused (503
// "unavailable"); while `answered` is set only the apps (by id) and sites (by domain) it names are
// judged, the rest left out of the answer; none judges everything again.
void standInFailTrackerClassify(Store& store, int requests);
void standInLimitTrackerClassify(Store& store, const std::optional<QStringList>& answered);

} // namespace tolvik::devbackend
