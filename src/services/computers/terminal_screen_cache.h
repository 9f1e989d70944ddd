#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorofwd.h>

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

// One terminal screen as it was last painted: ANSI text that rebuilds it in a fresh emulator, and
// the id of the last live frame it contains (the follower resumes after it).
struct SavedScreen
{
    QString screen;
    QString cursor;
    std::optional<int> cols;
    std::optional<int> rows;
    bool operator==(const SavedScreen&) const = default;
};

// The last screens of one user's terminal sessions, in memory for instant reads and on disk under
// "<root>/terminal_screens/<owner>/<execution>.json" so that they survive a restart. At most
// kMaxScreens files per owner, the most recently written kept. Only the current owner's screens
// are in memory, and only the current owner's are written: a save that arrives after clearAll
// (a debounce firing after sign-out) writes nothing until the next warm. Disk errors are swallowed.
class TerminalScreenCache
{
public:
    static constexpr int kMaxScreens = 8;
    static constexpr int kFormatVersion = 2;

    // `root` is the application data folder.
    explicit TerminalScreenCache(QString root);

    // Makes the owner current and loads its screens; nothing when it already is.
    [[nodiscard]] QCoro::Task<void> warm(QString ownerId);
    // Memory only; none for an owner that is not current.
    std::optional<SavedScreen> peek(const std::optional<QString>& ownerId, const QString& executionId) const;
    [[nodiscard]] QCoro::Task<void> save(QString ownerId, QString executionId, SavedScreen screen);
    // Forgets every owner's screens, in memory and on disk.
    [[nodiscard]] QCoro::Task<void> clearAll();

    const std::optional<QString>& owner() const { return _owner; }
    // The owner's folder; none for an id that is not a safe path part.
    std::optional<QString> folderOf(const QString& ownerId) const;

    // The file text of a screen, and back; none for anything but a version-2 object with text
    // "screen" and "cursor".
    static QByteArray encode(const SavedScreen& screen);
    static std::optional<SavedScreen> decode(const QByteArray& text);
    static bool validId(const QString& id);
    // Deletes every owner's screen files under `root` (sign-out, also when no cache was made).
    static void removeFiles(const QString& root);
    // The application data folder, where the app keeps the screens.
    static QString defaultRoot();

private:
    void prune(const QString& folder);

    QString _root;
    std::optional<QString> _owner;
    QHash<QString, SavedScreen> _screens;
    // The order of this process's writes, which breaks ties of equal modification times.
    QHash<QString, quint64> _writeOrder;
    quint64 _writes = 0;
    quint64 _generation = 0; // bumped by every warm and clearAll: a slower load yields
    // A read or write can finish after the cache (its session) is gone.
    AliveToken _alive;
};

} // namespace tolvik
