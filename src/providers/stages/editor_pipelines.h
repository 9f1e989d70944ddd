#pragma once

#include "models/stages/stage_group.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// {"pipelines": [...]} of the workspace's task pipelines. Waits for the load
// only when the state holds none for the workspace yet; otherwise the state
// refreshes behind the answer.
[[nodiscard]] QCoro::Task<Json> listEditorPipelines(StateContainer& state, QString teamId);

// The pipelines that apply to tasks, in order, as pipeline objects.
Json editorPipelinesJson(const std::optional<QList<StageGroup>>& groups);

// Saves the pipeline designer's draft (request "draft", "create"). A request
// without a draft object, or a draft without a key or a text name, fails
// (std::invalid_argument); a refused save is answered {"ok": false, "message",
// "forbidden"}.
[[nodiscard]] QCoro::Task<Json> defineEditorPipeline(StateContainer& state, QString teamId, Json request);

} // namespace tolvik
