#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

// The system picker is not there at all (no platform implementation).
class FilePickerUnavailableError : public std::runtime_error
{
public:
    FilePickerUnavailableError() : std::runtime_error("file picker unavailable") {}
};

enum class ComposerSnackTone { plain, destructive, warning };

struct ComposerSnack
{
    QString text;
    ComposerSnackTone tone = ComposerSnackTone::plain;
    qint64 durationMs = 4000; // <= 0: stays until dismissed
    QString actionLabel;
    std::function<void()> onAction;
};

// What the attachment sources ask of the screen: snack bars, the
// large-upload question, the system pickers and the camera. The widget layer
// implements it; tests script it.
class ComposerAttachmentUi
{
public:
    virtual ~ComposerAttachmentUi() = default;

    virtual void showSnack(ComposerSnack snack) = 0;
    // True for "Upload anyway"; the texts are already formatted.
    [[nodiscard]] virtual QCoro::Task<bool> confirmLargeUpload(QString shownName, QString sizeText,
                                                               QString durationText) = 0;
    // "Choose photos and videos": several files, images and mp4, m4v, mov, 3gp.
    [[nodiscard]] virtual QCoro::Task<QList<QUrl>> pickPhotosAndVideos() = 0;
    // One file of any type; none when cancelled. Throws FilePickerUnavailableError.
    [[nodiscard]] virtual QCoro::Task<std::optional<QUrl>> pickDocument() = 0;
    // "photo" or "video"; none when dismissed.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> chooseCameraMode() = 0;
    // The JPEG taken; none when cancelled.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> takeCameraPhoto() = 0;
};

} // namespace tolvik
