#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// A typed key-value store for settings, persisted in one JSON file.
//
// Keys are kept verbatim ("a/b:c" is one key, unlike QSettings), and types are
// kept too: an int stays an int and a double a double across restarts. A getter
// asked for a type the key does not hold answers "absent".
//
// Values are loaded at construction, so they are readable at once. Changes
// apply in memory at once and are written on the next event-loop turn (several
// changes in one turn cost one write; changes made while a write is under way or
// within kWriteSpacingMs of the last, one write after), atomically and readable only by the user,
// on a worker thread, so a change never waits for the disk. A failed write is
// told by writeFailed and retried with the next change or flush. flush() writes
// now, after any write still running; destruction flushes. A damaged file is moved aside to
// "<file>.corrupt" and the store keeps the entries before the damage. Server answers older
// builds kept here (isRetiredAnswerPreference) are left unread and the file written without them.
class Preferences : public QObject
{
    Q_OBJECT

public:
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    // The user's store: <per-user application data folder>/preferences.json.
    static Preferences& instance();
    // Empties the process store, in memory and on disk, without signals.
    static void resetForTesting();

    QString filePath() const;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool contains(const QString& key) const;
    QStringList keys() const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    // NaN and infinities have no JSON form: they are refused (the old value stays).
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    // Reads the string under `key` and stores what `change` makes of it (none: left as it is), with
    // no other update in between, so two writers on different threads each build on the other's
    // result. `change` must not use this store.
    void updateString(const QString& key,
                      const std::function<std::optional<QString>(const std::optional<QString>&)>& change);
    // Removes every key (one changed signal per removed key).
    void clear();

    // Writes pending changes now; false when the write failed (it is retried
    // with the next change or flush).
    bool flush();
    // Writes behind begin at least this far apart; flush() and destruction write at once.
    static constexpr qint64 kWriteSpacingMs = 250;
    // How many writes behind began: changes made while one is under way go with the next.
    int writesBehindStarted() const;

Q_SIGNALS:
    void changed(const QString& key);
    // A write behind the changes failed; the values stay pending.
    void writeFailed();

private:
    struct Private;
    std::unique_ptr<Private> _d;

    void scheduleWrite();
    // The write behind now, or once the spacing since the last one has passed.
    void startWriteBehind();
    QCoro::Task<void> writeBehind();
    // Once no write is under way: the changes made during the last one are written. Under the mutex.
    void writeAgainIfChanged();
    void clearForTesting();
};

} // namespace tolvik
