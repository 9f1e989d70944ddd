#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvik {

class MessageInputState;
struct PendingAttachment;

// The status a named chip shows while its file uploads: "Processing",
// "Uploading" before any progress, else the whole percent ("37%"); none once
// the upload is over.
std::optional<QString> attachmentChipStatus(const PendingAttachment& attachment);

// The composer's staged files above the field: photos as 80-point thumbnails,
// other files as named chips with their upload status, each with a remove
// control. Files already handed to a send have no chip. A tap on a photo or
// video asks for the preview at the file's place in the pending list.
class ComposerAttachmentChips : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerAttachmentChips(MessageInputState& state, QWidget* parent = nullptr);
    ~ComposerAttachmentChips() override;

    // Rebuilds the chips from the state (call after each change).
    void refresh();
    // The chips in order, with their file's place in the pending list.
    QList<QWidget*> chips() const { return _chips; }
    bool isEmpty() const { return _chips.isEmpty(); }

Q_SIGNALS:
    void previewRequested(int position);

private:
    QWidget* buildChip(const PendingAttachment& attachment, int position);

    MessageInputState& _state;
    QHBoxLayout* _row = nullptr;
    QList<QWidget*> _chips;
    QList<PendingAttachment> _shown;
};

} // namespace tolvik
