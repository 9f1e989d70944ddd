#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The last locations the main window's router showed, oldest first, at most
// 50. Lives for the process; sign-out keeps it (it is about the window).
class LocationHistory
{
public:
    static constexpr int kLimit = 50;

    explicit LocationHistory(QStringList entries = {}) : _entries(std::move(entries)) {}

    static LocationHistory& instance();
    static void resetForTesting();

    // Appends unless it equals the last entry; drops the oldest past the limit.
    void record(const QString& location);
    // Swaps the last entry for `location` (not doubled); nothing on an empty history.
    void replaceLast(const QString& location);
    // Drops the trailing entries equal to `current` and answers the last one
    // left, which stays; nothing when the history is empty.
    std::optional<QString> back(const QString& current);

    const QStringList& entries() const { return _entries; }

private:
    QStringList _entries;
};

} // namespace tolvik
