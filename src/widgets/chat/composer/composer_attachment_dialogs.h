#pragma once

#include "models/chat/composer/composer_attachment_ui.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTextEdit;

namespace tolvik {

class StillCamera;

// The composer's attachment dialogs on the desktop: snack bars of the window,
// the "Large upload" panel, QFileDialog pickers (the portal where there is
// one) and the camera dialog, shown over `context`. Whoever binds the composer
// hands it to the composer's state.
class ComposerAttachmentDialogs final : public QObject, public ComposerAttachmentUi
{
public:
    explicit ComposerAttachmentDialogs(QWidget* context);
    ~ComposerAttachmentDialogs() override;

    // Tests and the gallery give a scripted camera.
    void setCameraFactory(std::function<std::unique_ptr<StillCamera>()> factory) { _cameraFactory = std::move(factory); }

    void showSnack(ComposerSnack snack) override;
    [[nodiscard]] QCoro::Task<bool> confirmLargeUpload(QString shownName, QString sizeText,
                                                       QString durationText) override;
    [[nodiscard]] QCoro::Task<QList<QUrl>> pickPhotosAndVideos() override;
    [[nodiscard]] QCoro::Task<std::optional<QUrl>> pickDocument() override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> chooseCameraMode() override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> takeCameraPhoto() override;

    // The body of the "Large upload" panel.
    static QWidget* largeUploadBody(const QString& shownName, const QString& sizeText, const QString& durationText);
    // The picker's name filter: the image extensions and mp4, m4v, mov, 3gp.
    static QString photosAndVideosFilter();

private:
    QPointer<QWidget> _context;
    std::function<std::unique_ptr<StillCamera>()> _cameraFactory;
};

// Local files dropped on the watched widget are told by filesDropped;
// anything else is refused.
class ComposerDropTarget final : public QObject
{
    Q_OBJECT

public:
    explicit ComposerDropTarget(QWidget* watched);

    // The local paths among `urls`, in order.
    static QStringList localPaths(const QList<QUrl>& urls);

Q_SIGNALS:
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tolvik
