#pragma once

#include "store.h"

#include <QString>

namespace tolvik::devbackend {

// The people who talked to an embed, in the order its end-users list pages them
// (objects of the end-user wire form); replaces what was kept.
void standInSetEmbedPeople(Store& store, const QString& embedId, const Json& people);

// The linked products of one user (objects of the link wire form); replaces what was kept.
void standInSetEmbedLinks(Store& store, const QString& userId, const Json& links);

} // namespace tolvik::devbackend
