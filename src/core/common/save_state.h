#pragma once

#include <QString>

#include <optional>

namespace tolvik {

enum class SaveStatus { idle, saving, saved, error };

// "idle", "saving", "saved", "error".
QString wireValue(SaveStatus status);

// Where the latest edit of an editor stands.
struct SaveState
{
    SaveStatus status = SaveStatus::idle;
    std::optional<QString> message; // the error text

    static SaveState idle() { return {}; }
    static SaveState saving() { return {SaveStatus::saving, std::nullopt}; }
    static SaveState saved() { return {SaveStatus::saved, std::nullopt}; }
    static SaveState error(QString message) { return {SaveStatus::error, std::move(message)}; }

    // "SaveState(SaveStatus.error, <message>)", or without the message part when there is none.
    QString toString() const;
    bool operator==(const SaveState&) const = default;
};

} // namespace tolvik
