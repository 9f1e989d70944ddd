#include "screens/knowledge/knowledge_item_opening.h"

#include "providers/knowledge/knowledge_services.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/document_viewers/document_viewer_support.h"
#include "widgets/knowledge/book_detail_sheet.h"
#include "widgets/knowledge/in_app_content_viewer.h"

#include <QPointer>
#include <QUrl>

namespace tolvik {

PanelRoute* openKnowledgeItem(QWidget* context, const KnowledgeItem& item, const KnowledgeOpening& opening)
{
    if (!context || !item.url || item.url->isEmpty())
        return nullptr;
    if (item.type == KnowledgeContentType::books)
        return BookDetailSheet::present(context, item, opening.images, opening.archiveHost);
    return InAppContentViewer::present(context, item, opening.engine);
}

KnowledgeCardMedia knowledgeCardMediaOf(StateContainer& state)
{
    KnowledgeCardMedia media;
    media.images = knowledgeNetworkImages();
    media.players = systemKnowledgeMediaPlayers();
    QPointer<StateContainer> window(&state);
    media.streamFor = [window](QString videoId) { return windowKnowledgeStream(window, std::move(videoId)); };
    if (const std::optional<QString> host = windowKnowledgeVideoImageHost(state))
        media.videoImageHost = *host;
    return media;
}

KnowledgeOpening knowledgeOpeningOf(StateContainer& state)
{
    KnowledgeOpening opening;
    opening.engine = untrustedWebEngineOf(state);
    opening.images = knowledgeNetworkImages();
    if (const std::optional<QString> reader = windowKnowledgeArchiveReader(state))
        opening.archiveHost = QUrl(*reader).host();
    return opening;
}

} // namespace tolvik
