#pragma once

#include "store.h"

#include <QString>

namespace tolvik::devbackend {

class EventHub;

// The people who talked to an embed, in the order its end-users list pages them
// (objects of the end-user wire form); replaces what was kept.
void standInSetEmbedPeople(Store& store, const QString& embedId, const Json& people);

// The same, and tells each owner and admin of the embed's team "embed.people_changed".
void standInSetEmbedPeople(Store& store, EventHub& hub, const QString& embedId, const Json& people);

// How many sessions are open on an embed, as its next "sessions/revoke" ends them.
void standInSetEmbedSessions(Store& store, const QString& embedId, qint64 openSessions);

// This month's usage an embed answers (the usage wire form); replaces what was kept.
void standInSetEmbedUsage(Store& store, const QString& embedId, const Json& usage);

// While pending, a change of the embed's room table is refused 503 "seating_unavailable".
void standInSetEmbedSeatingPending(Store& store, const QString& embedId, bool pending);

// The linked products of one user (objects of the link wire form); replaces what was kept.
void standInSetEmbedLinks(Store& store, const QString& userId, const Json& links);

} // namespace tolvik::devbackend
