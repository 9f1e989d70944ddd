#pragma once

#include "models/search/search_result.h"
#include "services/search/search_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// A people search of its own for one mention picker: a new search overtakes only the picker's
// earlier one, never the window's global search. The search client goes with the last copy.
struct ShareMentionSearch
{
    std::function<QCoro::Task<QList<SearchResult>>(QString query, std::optional<QString> workspaceId,
                                                   SearchOptions options)>
        search;
    std::function<void()> cancel;
};

// Asks as the account signed in on `window` when each search starts.
ShareMentionSearch makeShareMentionSearch(StateContainer& window);

} // namespace tolvik
