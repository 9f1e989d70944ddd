#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// Private copies of the local files behind media messages waiting to be
// uploaded, in "chat_outbox" under the app data folder, so a send survives its
// source file going away. Neither operation ever fails.
class ChatOutboxCache
{
public:
    // `folder` overrides the media folder (tests).
    explicit ChatOutboxCache(std::optional<QString> folder = std::nullopt);

    // The path to upload from: the copy's, or `path` unchanged when no copy
    // was made. `path` may be a file path or a "file://" address.
    [[nodiscard]] QCoro::Task<QString> stash(QString id, QString path);
    // Deletes the copies of that message.
    [[nodiscard]] QCoro::Task<void> evict(QString id);
    // Deletes every copy but those at `kept` (paths of uploads still queued) and those a queue file
    // in `queueFolder` names (an account's outbox, kept intact): the copies no send can need any
    // more. Answers how many went.
    [[nodiscard]] QCoro::Task<int> sweepExcept(QSet<QString> kept, QString queueFolder);

    // "<id>__<base name with [^\w\-.] as _>", made safe as a plain file name.
    static QString copyName(const QString& id, const QString& baseName);
    QString folder() const;
    // Where the accounts' outbox files are, beside this folder's base.
    QString queueFolder() const;

private:
    std::optional<QString> _folder;
};

} // namespace tolvik
