#include "providers/editor/editor_host_data.h"

#include "models/search/search_result.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "services/documents/document_service.h"
#include "providers/search/mention_search.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

Json editorHostText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

} // namespace

QCoro::Task<std::optional<Json>> getEditorPrototype(StateContainer& state, QString documentId)
{
    QPointer<StateContainer> container(&state);
    std::optional<Document> document;
    for (const Document& listed : state.read(allDocumentsProvider).state().allDocuments) {
        if (listed.id == documentId) {
            document = listed;
            break;
        }
    }
    if (!document || document->prototypeHtml.value_or(QString()).isEmpty()) {
        DocumentService& service = state.read(documentServiceProvider).service();
        try {
            auto fetch = service.getDocument(documentId);
            if (std::optional<Document> fetched = co_await std::move(fetch))
                document = std::move(fetched);
        } catch (...) {
            // The listed copy, if any, stands.
            logCaughtFailure(logCategory("editor"), "fetching the document for its prototype", QtDebugMsg);
        }
    }
    if (!document || !document->isPrototype() || document->prototypeHtml.value_or(QString()).isEmpty())
        co_return std::nullopt;
    co_return Json{{"html", document->prototypeHtml->toStdString()}, {"title", document->title.toStdString()}};
}

Json editorMentionHit(const SearchResult& result)
{
    Json actor;
    if (result.actor) {
        const SearchResultActor& who = *result.actor;
        actor = Json{{"id", who.id.toStdString()},
                     {"kind", who.kind.toStdString()},
                     {"agentType", editorHostText(who.agentType)},
                     {"personal", who.personal},
                     {"own", who.own},
                     {"avatarUrl", editorHostText(who.avatarUrl)},
                     {"seatable", who.seatable ? Json(*who.seatable) : Json()}};
    }
    return Json{{"type", result.rawType.toStdString()},
                {"title", result.title.toStdString()},
                {"subtitle", editorHostText(result.subtitle)},
                {"snippet", editorHostText(result.snippet)},
                {"sourceId", editorHostText(result.navigationId)},
                {"actor", std::move(actor)}};
}

QCoro::Task<Json> searchEditorMentions(MentionSearch& search, QString query, std::optional<QString> teamId)
{
    auto fetch = search.fetch(query, teamId);
    const QList<SearchResult> results = co_await std::move(fetch);
    Json hits = Json::array();
    for (const SearchResult& result : results)
        hits.push_back(editorMentionHit(result));
    co_return Json{{"hits", std::move(hits)}};
}

} // namespace tolvik
