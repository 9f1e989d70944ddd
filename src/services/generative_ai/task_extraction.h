#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <vector>

namespace tolvik {

// The fixed prompt that asks a model for a document's tasks as a JSON array.
QString buildTaskExtractionPrompt(const QString& content, const QString& title);

// The task objects of a model's reply. Models wrap, fence, prefix and cut
// their JSON; this repairs what it can and answers nothing for the rest.
std::vector<Json> parseTaskExtractionResponse(const QString& reply);

} // namespace tolvik
