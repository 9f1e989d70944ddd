#pragma once

#include "services/editor/editor_host_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class StateContainer;

// A workspace member the editors and the assistant bar may mention.
struct EditorPerson
{
    QString id; // the member's user id
    QString name;
    std::optional<QString> avatarUrl;

    // "id", "name", "avatarUrl" (null when none).
    Json toJson() const;
    bool operator==(const EditorPerson&) const = default;
};

// Tasks and documents to link or mention. An empty query answers recent items
// of the active workspace without a search: its 8 most recent documents (when
// "document" is asked), then its 8 most recently changed live tasks of the
// task state (when "task" is asked). Otherwise the link search of the active
// workspace. Failures propagate.
[[nodiscard]] QCoro::Task<QList<LinkableEntity>> searchEditorEntities(StateContainer& state, QString query,
                                                                      QStringList kinds);

// The members of `teamId` (none: the active workspace) other than the
// signed-in user whose display name is not blank, in member order; empty
// without a team. Waits for the member list; its failure propagates.
[[nodiscard]] QCoro::Task<QList<EditorPerson>> listEditorPeople(StateContainer& state,
                                                                std::optional<QString> teamId = std::nullopt);

} // namespace tolvik
