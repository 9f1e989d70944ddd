#include "providers/chat/composer/room_attach_sources.h"

#include "providers/session/account_session_provider.h"
#include "services/chat/media_bytes_fetch.h"
#include "services/entities/entity_service.h"
#include "services/media/download_save_service.h"

#include <QPointer>

#include <utility>

namespace tolvik {

MentionableEntitiesLoader mentionableEntitiesLoader(StateContainer& state)
{
    // The account's token as it is when the picker opens: read at each call, so a later account
    // never reads with an earlier one's.
    QPointer<StateContainer> window(&state);
    return [window](QString roomId, QList<EntityType> kinds) -> QCoro::Task<QList<Entity>> {
        const EntityService entities(window ? sessionTokensOf(*window) : SessionTokenSource([] {
            return std::optional<QString>();
        }));
        co_return co_await entities.getMentionableEntities(std::move(roomId), std::move(kinds));
    };
}

PreviewFileActions previewFileActions()
{
    PreviewFileActions actions;
    actions.download = [](QString url) { return fetchMediaBytes(nullptr, std::move(url), std::nullopt); };
    actions.saveCopy = [](const QByteArray& bytes, const QString& fileName) {
        return DownloadSaveService::instance().saveBytes(bytes, fileName).location;
    };
    return actions;
}

} // namespace tolvik
