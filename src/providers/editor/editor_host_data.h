#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class MentionSearch;
class StateContainer;
struct SearchResult;

// What the web editor asks of the app, answered as the JSON its bridge returns.

// {"html", "title"} of a prototype document with its page, else none. The
// listed copy is used unless it lacks the page; then the document is fetched,
// and a failed fetch falls back to the listed copy.
[[nodiscard]] QCoro::Task<std::optional<Json>> getEditorPrototype(StateContainer& state, QString documentId);

// {"hits": [...]} of the mention search for the query in the workspace.
[[nodiscard]] QCoro::Task<Json> searchEditorMentions(MentionSearch& search, QString query,
                                                     std::optional<QString> teamId);

// "type", "title", "subtitle", "snippet", "sourceId", "actor".
Json editorMentionHit(const SearchResult& result);

} // namespace tolvik
