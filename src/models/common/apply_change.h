#pragma once

#include <optional>

namespace tolvik {

// copyWith's rule: an absent change keeps the field, a present one replaces it.
template<typename Field, typename Value>
void applyChange(Field& field, const std::optional<Value>& change)
{
    if (change)
        field = *change;
}

} // namespace tolvik
