#pragma once

#include "utils/json/json.h"

namespace tolvik {

// The change set of one embed edit: embed JSON keys to their new values,
// only those given. Fixed once made.
class EmbedChanges
{
public:
    EmbedChanges() = default;
    // Keys an edit cannot change (ids, secret state, times) are left out.
    explicit EmbedChanges(const Json& values);

    const Json& values() const { return _values; }
    bool isEmpty() const { return _values.empty(); }

private:
    Json _values = Json::object();
};

} // namespace tolvik
