#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// waiting: kept on this device until the backend answers again (not a failure).
enum class SaveStatus { idle, saving, saved, error, waiting };

// "idle", "saving", "saved", "error", "waiting".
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
    static SaveState waiting() { return {SaveStatus::waiting, std::nullopt}; }

    // "SaveState(SaveStatus.error, <message>)", or without the message part when there is none.
    QString toString() const;
    bool operator==(const SaveState&) const = default;
};

} // namespace tolvik
