#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class MessageInputState;
class ComposerAttachmentDialogs;
class OverlayHost;

// The composer's attachment dialogs over a composer with staged files: the
// "Large upload" question or the camera dialog.
class ComposerAttachmentsGallery : public QWidget
{
public:
    enum class Shows { largeUpload, camera, cameraPreview };

    explicit ComposerAttachmentsGallery(Shows shows, QWidget* parent = nullptr);
    ~ComposerAttachmentsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Shows _shows;
    std::unique_ptr<MessageInputState> _state;
    ComposerAttachmentDialogs* _dialogs = nullptr;
    OverlayHost* _overlays = nullptr;
    bool _opened = false;
};

} // namespace tolvik
