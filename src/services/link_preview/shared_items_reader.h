#pragma once

#include "models/chat/media/shared_item.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The current facts of shared items: one GET "/api/v1/internal-link-preview/items"
// with a "ref" per reference ("<type>:<id>"). The raw item objects of a 200
// answer (none listed: empty); none without an access token from `tokens` (the account's) or on
// any failure.
[[nodiscard]] QCoro::Task<std::optional<QList<Json>>> fetchSharedItems(std::function<std::optional<QString>()> tokens,
                                                                       QList<SharedItemRef> references);

} // namespace tolvik
