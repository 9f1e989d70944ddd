#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/editor/editor_host_service.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// The editors' uploads and link search for the window's account: made over the signed-in
// session and gone with it, so a search of one account never answers another's. A call in
// flight holds the service (a copy of `service`), not the holder.
class EditorHostHolder final : public StateNotifier<int>
{
public:
    explicit EditorHostHolder(std::shared_ptr<EditorHostService> service);
    const std::shared_ptr<EditorHostService>& service() const { return _service; }

private:
    std::shared_ptr<EditorHostService> _service;
};

extern const Provider<EditorHostHolder> editorHostProvider;

// Uploads an image put into a document's editor as the window's account; answers its address.
// Throws EditorUploadError "Nobody is signed in" without a host, and the upload's failures.
[[nodiscard]] QCoro::Task<QString> uploadEditorDocumentImage(StateContainer& state, QString documentId,
                                                             QString fileName, QString mimeType, QByteArray bytes);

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

// The members of `teamId` (none: the active workspace) other than the
// signed-in user whose display name is not blank, in member order; empty
// without a team. Waits for the member list; its failure propagates.
[[nodiscard]] QCoro::Task<QList<EditorPerson>> listEditorPeople(StateContainer& state,
                                                                std::optional<QString> teamId = std::nullopt);

} // namespace tolvik
