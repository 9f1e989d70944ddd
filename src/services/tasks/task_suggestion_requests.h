#pragma once

#include "models/tasks/editor/task_suggestion.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

// POST "/tasks/{id}/enrich": a 2xx whose "data" holds a "suggestions" list gives one suggestion
// per object in it (others skipped, as are entries that do not read); any other answer below 500
// gives none; 500 and up and no answer throw BackendApiException.
[[nodiscard]] QCoro::Task<QList<TaskSuggestion>> enrichTaskSuggestions(BackendJsonClient client,
                                                                       QString taskId);

// POST "/tasks/{id}/suggestions/accept" with each suggestion's title, description and source
// ids: true for any 2xx, false for another answer below 500; 500 and up and no answer throw.
// An empty list is true at once and sends nothing.
[[nodiscard]] QCoro::Task<bool> acceptTaskSuggestions(BackendJsonClient client, QString taskId,
                                                      QList<TaskSuggestion> suggestions);

} // namespace tolvik
