#pragma once

#include <qcoro/qcorotask.h>
#include "providers/chat/media/chat_media_saves.h"
#include "providers/media/message_media_files.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {


// One file to share: its name (none: a made-up one) and where its bytes are.
struct MediaShareFile
{
    std::optional<QString> name;
    QString url;
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
};

// Where media leaves the chat: the desktop's share panel and the picture
// editor install theirs; absent hooks fall back as each says.
struct MediaHandoffHooks
{
    // Hands local files and an optional text to the share panel, anchored at a
    // screen rectangle; throws what fails. Absent: the files go to the
    // clipboard as a URI list.
    std::function<QCoro::Task<void>(QWidget* context, QStringList paths, std::optional<QString> text, QRect anchor)>
        shareFiles;
    // Opens the picture editor over `context` on a local file with its draw
    // tool; answers the edited picture's path once it closes (none when
    // nothing was made). Absent: editing is unavailable.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString path)> editImage;
    // What becomes of an edited picture; absent: it stays where the editor wrote it.
    std::function<void(const QString& editedPath)> onEdited;
};

// What a message's media does beyond the viewer: save, edit and share. Each
// operation reports its outcome in the snack bar of `context`'s window, found
// before its first wait, and never throws to its caller.
class MessageMediaOps
{
public:
    struct Options
    {
        MediaHandoffHooks hooks;
        std::optional<ChatMediaSaves> downloads;     // the account's; the saves need them
        QString temporaryFolder;                     // empty: temporaryFilesFolder()
    };

    static constexpr qint64 kEditVideoNoticeMs = 4000;

    MessageMediaOps();
    explicit MessageMediaOps(Options options);

    const MediaHandoffHooks& hooks() const { return _options.hooks; }
    const Options& options() const { return _options; }

    // Saves a picture to the device and waits for it.
    [[nodiscard]] QCoro::Task<void> downloadImage(QWidget* context, QString url, QString messageId) const;
    // Saves a video (or any file) under its name, "video.mp4" without one.
    [[nodiscard]] QCoro::Task<void> downloadVideo(QWidget* context, QString url, QString fileName,
                                                  QString messageId) const;
    // Opens the picture editor on a local copy and waits until it closes.
    [[nodiscard]] QCoro::Task<void> editImage(QWidget* context, QString url, QString fileName, bool ownMessage) const;
    // "Editing is available for photos".
    static void refuseVideoEdit(QWidget* context);
    [[nodiscard]] QCoro::Task<void> shareImage(QWidget* context, QString url, QString fileName,
                                               std::optional<QString> caption, bool ownMessage) const;
    // All files or none: any failure shares nothing.
    [[nodiscard]] QCoro::Task<void> shareFiles(QWidget* context, QList<MediaShareFile> files,
                                               std::optional<QString> caption) const;
    // A local file with the media's bytes (see localMediaFileFor).
    [[nodiscard]] QCoro::Task<QString> localFileFor(QString url, QString name, bool ownMessage) const;

    // The names files are shared under: plain names, "image_<ms>.jpg" for
    // none, and "<i>_" in front when there are several.
    static QStringList shareNames(const QList<MediaShareFile>& files, qint64 nowMs);
    // The top half of the screen `context` is on.
    static QRect shareAnchor(const QWidget* context);

private:
    static MessageMediaFileRequest shareRequest(const Options& options, QString url, QString name, bool ownMessage);

    Options _options;
};

} // namespace tolvik
