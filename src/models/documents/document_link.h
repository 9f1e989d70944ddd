#pragma once

#include "utils/json/json.h"

#include <QString>

namespace tolvik {

// {"title", "description"} of an outside address a linked document points to; never fails.
Json documentLinkMetadata(const QString& url);
// An http or https address (any letter case); never fails.
bool isDocumentLinkUrl(const QString& url);

} // namespace tolvik
