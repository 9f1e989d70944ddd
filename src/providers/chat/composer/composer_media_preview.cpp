#include "providers/chat/composer/composer_media_preview.h"

#include "providers/chat/composer/message_input_state.h"
#include "utils/async/spawn.h"

#include <QFileInfo>

namespace tolvik {

PreviewAttachment previewAttachmentFor(const PendingAttachment& attachment)
{
    PreviewAttachment item;
    item.id = attachment.id;
    item.localFilePath = attachment.localFilePath;
    item.fileUrl = attachment.fileUrl;
    item.fileName = attachment.fileName;
    item.fileSize = attachment.fileSize;
    switch (attachment.type) {
    case MessageType::image:
        item.kind = QStringLiteral("image");
        item.qualityMode = QStringLiteral("hd");
        break;
    case MessageType::video:
        item.kind = QStringLiteral("video");
        item.qualityMode = QStringLiteral("standard");
        break;
    default:
        item.kind = QStringLiteral("file");
        item.qualityMode = QStringLiteral("standard");
        break;
    }
    return item;
}

QString replacedAttachmentName(const QString& oldName, const QString& newPath)
{
    const qsizetype dot = oldName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? oldName.left(dot) : oldName;
    // The name follows the new file's type: an edit or crop writes PNG, a
    // standard-quality copy JPEG.
    const QString suffix = QFileInfo(newPath).suffix().toLower();
    return base + QLatin1Char('.') + (suffix.isEmpty() ? QStringLiteral("png") : suffix);
}

void ComposerUploads::replacePreviewedMedia(const QString& id, const QString& newPath)
{
    if (!_s.isOnScreen())
        return;
    const qsizetype index = pendingIndexOf(id);
    if (index < 0)
        return;
    const PendingAttachment& old = _steps.held().pendingAttachments[index];
    const QFileInfo info(newPath);
    PendingAttachment next;
    next.id = old.id;
    next.type = old.type;
    next.fileName = replacedAttachmentName(old.fileName, newPath);
    next.fileSize = info.isFile() ? info.size() : 0;
    next.localFilePath = newPath;
    next.isUploading = true;
    _steps.held().pendingAttachments[index] = next;
    Q_EMIT _s.changed();
    _s.drafts().onAttachmentsChanged();
    uploadPendingAttachmentInBackground(id);
}

ComposerMediaPreview::ComposerMediaPreview(MessageInputState& state, Hooks hooks, QObject* parent)
    : QObject(parent), _state(state), _hooks(std::move(hooks))
{
}

ComposerMediaPreview::~ComposerMediaPreview() = default;

QList<PreviewAttachment> ComposerMediaPreview::offeredAttachments() const
{
    QList<PreviewAttachment> out;
    for (const PendingAttachment& a : _state.pendingAttachments()) {
        if (!a.pendingMessageId)
            out.append(previewAttachmentFor(a));
    }
    return out;
}

void ComposerMediaPreview::autoOpenAfterPick(const QList<QString>& stagedBefore)
{
    if (!_state.isOnScreen())
        return;
    const QList<PendingAttachment>& all = _state.pendingAttachments();
    int target = -1;
    QList<QString> picked;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const PendingAttachment& a = all.at(i);
        const bool visual = a.type == MessageType::image || a.type == MessageType::video;
        if (a.pendingMessageId || stagedBefore.contains(a.id) || !visual)
            continue;
        target = int(i);
        picked.append(a.id);
    }
    if (target < 0)
        return;
    spawn(open(target, picked), "open the media preview after a pick");
}

void ComposerMediaPreview::writeText(const QString& text)
{
    if (_hooks.setText)
        _hooks.setText(text);
    else
        _state.userEdited(text);
}

void ComposerMediaPreview::sendFromPreview(const QMap<QString, QString>& captionsById)
{
    const std::optional<QStringList> privateTo = _state.sends().privateRecipients();
    _state.setPreviewCaptions(captionsById);
    writeText(QString());
    _state.sends().handleSubmitted(QString(), privateTo);
}

MediaPreviewRequest ComposerMediaPreview::buildRequest(QList<PreviewAttachment> offered, int start, bool dropsPicked,
                                                       std::shared_ptr<Run> run)
{
    QPointer<ComposerMediaPreview> self(this);
    MediaPreviewRequest request;
    request.attachments = std::move(offered);
    request.initialIndex = start;
    request.initialCaption = _state.text();
    request.recipient = _hooks.recipient ? _hooks.recipient() : std::nullopt;
    request.closeDropsAttachments = dropsPicked;
    request.onAddMore = [self, run](QString caption) {
        if (!self)
            return;
        self->writeText(caption);
        run->reopenPicker = true;
        if (run->close)
            run->close();
    };
    request.onRemove = [self](QString id) {
        if (self && self->_state.isOnScreen())
            self->_state.uploads().removePendingAttachment(id);
    };
    request.onSend = [self, run](QMap<QString, QString> captions) {
        run->sent = true;
        if (self)
            self->sendFromPreview(captions);
    };
    request.onReplaceMedia = [self](QString id, QString path) {
        if (self)
            self->_state.uploads().replacePreviewedMedia(id, path);
    };
    request.onShown = [run](std::function<void()> close) { run->close = std::move(close); };
    return request;
}

QCoro::Task<void> ComposerMediaPreview::open(int position, QList<QString> pickedIds)
{
    if (_open || !_hooks.present)
        co_return;
    const QList<PendingAttachment> all = _state.pendingAttachments();
    const QList<PreviewAttachment> offered = offeredAttachments();
    if (offered.isEmpty())
        co_return;
    int start = 0;
    if (position >= 0 && position < all.size()) {
        const QString id = all.at(position).id;
        for (qsizetype i = 0; i < offered.size(); ++i) {
            if (offered.at(i).id == id)
                start = int(i);
        }
    }
    const std::shared_ptr<Run> run = std::make_shared<Run>();
    const QList<QString> picked = pickedIds;
    MediaPreviewRequest request = buildRequest(offered, start, !picked.isEmpty(), run);
    const std::function<QCoro::Task<void>(MediaPreviewRequest)> present = _hooks.present;
    QPointer<ComposerMediaPreview> self(this);
    _open = true;
    co_await present(std::move(request));
    if (!self)
        co_return;
    _open = false;
    if (run->reopenPicker) {
        if (_state.isOnScreen())
            co_await _state.uploads().handlePhotosPicker();
        co_return;
    }
    if (!_state.isOnScreen() || run->sent || picked.isEmpty())
        co_return;
    for (const QString& id : picked)
        _state.uploads().removePendingAttachment(id);
}

} // namespace tolvik
