#pragma once

#include "models/user/suggested_person.h"

#include <qcoro/qcorotask.h>

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The backend's call endpoints that concern people: who was heard in a room's
// calls and is not a member yet, hiding such a suggestion, and naming a
// speaker label of a call's transcript. Failures are BackendApiException.
class CallBackendClient
{
public:
    // GET "/calls/<id>": the call session ("status", "created_at", "ended_at",
    // "chat_room_id", ...); none when the backend does not know it.
    [[nodiscard]] QCoro::Task<std::optional<Json>> call(QString sessionId) const;
    // The room's suggestions; rows without a user id or a call id are dropped.
    [[nodiscard]] QCoro::Task<QList<SuggestedPerson>> suggestedPeople(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> dismissSuggestion(QString callId, QString userId) const;
    [[nodiscard]] QCoro::Task<void> renameSpeaker(QString callId, QString speaker, QString name, QString userId,
                                                  bool merge = false) const;
};

} // namespace tolvik
