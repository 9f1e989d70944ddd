#pragma once

#include "models/chat/composer/composer_attachment_ui.h"
#include "models/chat/messages/chat_enums.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class Analytics;
class ChatDatabaseHelper;
class ChatOutboxCache;
class OutboxRegistry;
class ChatService;
class ChatTrace;

// What the composer knows about files before and while they upload: the
// message type by extension, the server's size limit and its texts, and the
// large-upload estimate. Plain functions, no input or output.

// Without a limit from the server: 10 GiB.
inline constexpr qint64 kComposerDefaultUploadLimit = 10737418240LL;
// How long staging a file waits for the server's limit: with the service out of reach the file
// is staged against the default (an upload refused as too large still says so) and queued.
inline constexpr qint64 kComposerUploadLimitWaitMs = 3000;
// From 500 MiB the user is asked before the file is staged.
inline constexpr qint64 kComposerLargeUploadBytes = 524288000LL;

bool isComposerVideoExtension(const QString& extension);
bool isComposerAudioExtension(const QString& extension);
// Image, video, audio or file, by the lower-cased text after the last "."
// (a name without "." is compared whole).
MessageType stagedMessageType(const QString& fileName);
// "att_<ms>_<count>": the staging time and how many were staged before.
QString stagedAttachmentId(qint64 epochMs, qsizetype pendingCount);

// "<name> is <size>, larger than the <limit> this server accepts." (MB
// without decimals below 1 GiB, GB with one decimal from there).
QString uploadTooLargeText(const QString& fileName, qint64 size, qint64 limit);
// Two decimals, "MB" below 1 GiB, "GB" from there.
QString formatUploadBytes(qint64 bytes);
// The time at 2 MiB/s: "75s", "5 min", "1h", "1h 25m".
QString formatEstimatedUploadDuration(qint64 bytes);
// The panel shows names past 48 characters as their first 45 and "…".
QString largeUploadShownName(const QString& fileName);

// True when a failed upload means the file is too large for the server: the
// upload client's 413 or size-limit body, or the backend refusing the upload
// link with 413.
bool isComposerTooLargeError(const std::exception_ptr& error);
// The HTTP status of the failure's answer, when it had one.
std::optional<int> uploadErrorStatus(const std::exception_ptr& error);

// The collaborators of the composer's uploads: the account's chat service, file stash, chat cache,
// send queues and sync drain are required once an upload runs.
struct ComposerMediaDeps
{
    ChatService* chat = nullptr;
    ChatOutboxCache* outbox = nullptr;
    ChatDatabaseHelper* chatDb = nullptr;
    // The account's send queues: an upload left to the sync engine is queued there.
    OutboxRegistry* queues = nullptr;
    // Asks the sync engine to drain its queues.
    std::function<void()> onMessageQueued;
    // Puts a file just uploaded into the account's media caches under its address, so the
    // sender's own view shows it without a download; unset: nothing is kept.
    std::function<void(QString path, QString contentType, QString url)> keepUploaded;
    ChatTrace* trace = nullptr;
    Analytics* analytics = nullptr;
    // The room whose screen is open (none: no room open); unset: the composer's room.
    std::function<std::optional<QString>()> openRoomId;
    // Opens the pre-send preview for what was staged after `before`; unset: photos stay staged.
    std::function<void(QList<QString> stagedBefore)> openMediaPreview;
    // Deletes the app's own screen recording once its copy is safe; unset: nothing.
    std::function<bool(QString copyPath, QString recordingPath)> releaseScreenRecordingOriginal;
};

} // namespace tolvik
