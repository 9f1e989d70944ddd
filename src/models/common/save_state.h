#pragma once

#include <QString>

#include <optional>

namespace tolvik {

enum class SaveStatus { idle, saving, saved, error };

// Where the latest edit of an editor stands.
struct SaveState
{
    SaveStatus status = SaveStatus::idle;
    std::optional<QString> message; // the error text

    bool operator==(const SaveState&) const = default;
};

} // namespace tolvik
