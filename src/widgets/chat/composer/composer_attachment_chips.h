#pragma once

#include "models/chat/composer/pending_attachment.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvik {


// The status a named chip shows while its file uploads: "Processing",
// "Uploading" before any progress, else the whole percent ("37%"); none once
// the upload is over.
std::optional<QString> attachmentChipStatus(const PendingAttachment& attachment);

// The composer's staged files above the field: photos as 80-point thumbnails,
// other files as named chips with their upload status, each with a remove
// control. Files already handed to a send have no chip. A tap on a photo or
// video asks for the preview at the file's place in the pending list; a remove
// control asks for its file's removal.
class ComposerAttachmentChips : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerAttachmentChips(QWidget* parent = nullptr);
    ~ComposerAttachmentChips() override;

    // The pending attachments in staging order; the chips are rebuilt when what they show changed.
    void setAttachments(const QList<PendingAttachment>& attachments);
    // The chips in order, with their file's place in the pending list.
    QList<QWidget*> chips() const { return _chips; }
    bool isEmpty() const { return _chips.isEmpty(); }

Q_SIGNALS:
    void previewRequested(int position);
    void removeRequested(const QString& attachmentId);

private:
    QWidget* buildChip(const PendingAttachment& attachment, int position);

    QHBoxLayout* _row = nullptr;
    QList<QWidget*> _chips;
    QList<PendingAttachment> _shown;
};

} // namespace tolvik
