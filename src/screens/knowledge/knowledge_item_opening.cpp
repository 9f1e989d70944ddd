#include "screens/knowledge/knowledge_item_opening.h"

#include "providers/knowledge/knowledge_services.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/document_viewers/document_viewer_support.h"
#include "services/knowledge/knowledge_content_service.h"
#include "services/knowledge/knowledge_streams.h"
#include "services/session/account_session.h"
#include "widgets/knowledge/book_detail_sheet.h"
#include "widgets/knowledge/in_app_content_viewer.h"

#include <QPointer>
#include <QUrl>

namespace tolvik {

namespace {

// The account signed in at the start is asked; its look-up stops once that session ends.
QCoro::Task<std::optional<QString>> knowledgeStreamIn(QPointer<StateContainer> window, QString videoId)
{
    AccountSession* account = window ? sessionOf(*window) : nullptr;
    if (!account)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> finding = sessionKnowledgeStreams(*account).streamFor(std::move(videoId));
    co_return co_await std::move(finding);
}

} // namespace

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
    media.streamFor = [window](QString videoId) { return knowledgeStreamIn(window, std::move(videoId)); };
    if (AccountSession* account = sessionOf(state))
        media.videoImageHost = sessionKnowledgeContent(*account).hosts().videoImages;
    return media;
}

KnowledgeOpening knowledgeOpeningOf(StateContainer& state)
{
    KnowledgeOpening opening;
    opening.engine = untrustedWebEngineOf(state);
    opening.images = knowledgeNetworkImages();
    if (AccountSession* account = sessionOf(state))
        opening.archiveHost = QUrl(sessionKnowledgeContent(*account).hosts().archiveReader).host();
    return opening;
}

} // namespace tolvik
