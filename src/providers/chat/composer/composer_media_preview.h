#pragma once

#include "models/chat/media/media_preview_rules.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MessageInputState;
struct PendingAttachment;

// What staged files become in the pre-send preview: images "image" and "hd",
// videos "video", everything else "file" (audio too), all "standard" but photos.
PreviewAttachment previewAttachmentFor(const PendingAttachment& attachment);
// "IMG_0042.jpg" replaced by "/tmp/cropped_1.png" is "IMG_0042.png"; a new
// file without a type gives ".png".
QString replacedAttachmentName(const QString& oldName, const QString& newPath);

// Opens the pre-send preview from the composer and applies what it reports:
// removals leave the composer at once, replaced photos upload again, add-more
// keeps the caption and reopens the photo picker, send hands the captions to
// the composer's send. A preview opened after a pick owns the files just
// picked: closing it without sending drops them.
class ComposerMediaPreview final : public QObject
{
public:
    struct Hooks
    {
        // Shows the preview; completes once it has closed. Unset: nothing opens.
        std::function<QCoro::Task<void>(MediaPreviewRequest request)> present;
        // Writes the composer's field (the field shows it); unset: the state's text as if typed.
        std::function<void(QString text)> setText;
        // The selected room's name for the signed-in user; none without a room.
        std::function<std::optional<QString>()> recipient;
    };

    ComposerMediaPreview(MessageInputState& state, Hooks hooks, QObject* parent = nullptr);
    ~ComposerMediaPreview() override;

    Hooks& hooks() { return _hooks; }
    bool isOpen() const { return _open; }

    // The attachments a preview offers now: those not yet handed to a send, in order.
    QList<PreviewAttachment> offeredAttachments() const;
    // After staging: opens on the last new photo or video (nothing without one),
    // owning every new photo and video.
    void autoOpenAfterPick(const QList<QString>& stagedBefore);
    // Opens on the attachment at `position` of the full pending list.
    [[nodiscard]] QCoro::Task<void> open(int position, QList<QString> pickedIds = {});
    // The preview's send: the captions are kept for the send, the field is cleared.
    void sendFromPreview(const QMap<QString, QString>& captionsById);

    struct Run
    {
        bool sent = false;
        bool reopenPicker = false;
        std::function<void()> close;
    };

private:
    MediaPreviewRequest buildRequest(QList<PreviewAttachment> offered, int start,
                                     bool dropsPicked, std::shared_ptr<Run> run);
    void writeText(const QString& text);

    MessageInputState& _state;
    Hooks _hooks;
    bool _open = false;
};

} // namespace tolvik
