#include "widgets/chat/composer/composer_attachment_dialogs.h"

#include "utils/async/completer.h"
#include "widgets/chat/composer/camera_capture.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QTextEdit>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

AppButton* composerDialogsAction(const QString& label, const QString& key, AppButtonVariant variant, PanelRoute& route,
                                 std::any value)
{
    auto* button = new AppButton(label);
    button->setObjectName(key);
    button->setVariant(variant);
    QPointer<PanelRoute> target = &route;
    QObject::connect(button, &AppButton::tapped, button, [target, value] {
        if (target)
            target->close(value);
    });
    return button;
}

} // namespace

ComposerAttachmentDialogs::ComposerAttachmentDialogs(QWidget* context)
    : QObject(context), _context(context), _cameraFactory(makeSystemStillCamera)
{
}

ComposerAttachmentDialogs::~ComposerAttachmentDialogs() = default;

void ComposerAttachmentDialogs::showSnack(ComposerSnack snack)
{
    // The window's snack bars have one look; the tone is not shown apart.
    SnackBarHost* host = _context ? SnackBarHost::forWidget(_context) : nullptr;
    if (!host)
        return;
    SnackBarRequest request{snack.text, snack.actionLabel, snack.onAction, snack.durationMs};
    // One that stays (a draft the disk did not keep) must not hold back the window's next notice,
    // such as a send the disk did not keep either.
    request.yieldsToNext = snack.durationMs <= 0;
    host->show(std::move(request));
}

QWidget* ComposerAttachmentDialogs::largeUploadBody(const QString& shownName, const QString& sizeText,
                                                    const QString& durationText)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("largeUploadBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* size = new QLabel(shownName + QStringLiteral(" is ") + sizeText + QStringLiteral("."), body);
    size->setObjectName(QStringLiteral("largeUploadSize"));
    size->setTextFormat(Qt::PlainText);
    size->setWordWrap(true);
    QFont semibold = size->font();
    semibold.setWeight(QFont::DemiBold);
    size->setFont(semibold);
    auto* estimate = new QLabel(QStringLiteral("Estimated upload time on mobile data: ~") + durationText
                                    + QStringLiteral(". For faster uploads, connect to Wi-Fi before sending."),
                                body);
    estimate->setObjectName(QStringLiteral("largeUploadEstimate"));
    estimate->setTextFormat(Qt::PlainText);
    estimate->setWordWrap(true);
    column->addWidget(size);
    column->addWidget(estimate);
    return body;
}

QCoro::Task<bool> ComposerAttachmentDialogs::confirmLargeUpload(QString shownName, QString sizeText,
                                                                QString durationText)
{
    if (!_context)
        co_return false;
    PanelBuilder builder = [shownName, sizeText, durationText](PanelRoute& route) -> QWidget* {
        QList<QWidget*> actions{
            composerDialogsAction(QStringLiteral("Cancel"), QStringLiteral("largeUploadCancel"), AppButtonVariant::outline,
                                  route, false),
            composerDialogsAction(QStringLiteral("Upload anyway"), QStringLiteral("largeUploadConfirm"),
                                  AppButtonVariant::primary, route, true)};
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Large upload")),
                                        largeUploadBody(shownName, sizeText, durationText), actions, 360, 0, false, true);
        panel->setObjectName(QStringLiteral("largeUploadPanel"));
        return panel;
    };
    AdaptivePanelOptions options;
    options.barrierDismissible = false;
    const std::optional<bool> answer = co_await showAdaptivePanel<bool>(_context, std::move(builder), options);
    co_return answer.value_or(false);
}

QString ComposerAttachmentDialogs::photosAndVideosFilter()
{
    return QStringLiteral("Photos and videos (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.svg *.mp4 *.m4v *.mov *.3gp)");
}

QCoro::Task<QList<QUrl>> ComposerAttachmentDialogs::pickPhotosAndVideos()
{
    if (!_context)
        co_return QList<QUrl>();
    auto* dialog = new QFileDialog(_context->window(), QStringLiteral("Choose photos and videos"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(photosAndVideosFilter());
    Completer<QList<QUrl>> picked;
    connect(dialog, &QFileDialog::finished, dialog, [dialog, picked](int result) mutable {
        picked.complete(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
        dialog->deleteLater();
    });
    dialog->open();
    co_return co_await picked.task();
}

QCoro::Task<std::optional<QUrl>> ComposerAttachmentDialogs::pickDocument()
{
    if (!_context)
        co_return std::nullopt;
    auto* dialog = new QFileDialog(_context->window());
    dialog->setFileMode(QFileDialog::ExistingFile);
    Completer<std::optional<QUrl>> picked;
    connect(dialog, &QFileDialog::finished, dialog, [dialog, picked](int result) mutable {
        const QList<QUrl> urls = dialog->selectedUrls();
        picked.complete(result == QDialog::Accepted && !urls.isEmpty() ? std::optional<QUrl>(urls.first())
                                                                        : std::nullopt);
        dialog->deleteLater();
    });
    dialog->open();
    co_return co_await picked.task();
}

QCoro::Task<std::optional<QString>> ComposerAttachmentDialogs::chooseCameraMode()
{
    if (!_context)
        co_return std::nullopt;
    PanelBuilder builder = [](PanelRoute& route) -> QWidget* {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(composerDialogsAction(QStringLiteral("📷  Take Photo"), QStringLiteral("cameraTakePhoto"),
                                                AppButtonVariant::ghost, route, QStringLiteral("photo")));
        column->addWidget(composerDialogsAction(QStringLiteral("🎥  Take Video"), QStringLiteral("cameraTakeVideo"),
                                                AppButtonVariant::ghost, route, QStringLiteral("video")));
        auto* panel = new AdaptivePanel(nullptr, rows, {}, 360, 0, false, true);
        panel->setObjectName(QStringLiteral("cameraModePanel"));
        return panel;
    };
    co_return co_await showAdaptivePanel<QString>(_context, std::move(builder));
}

QCoro::Task<std::optional<QString>> ComposerAttachmentDialogs::takeCameraPhoto()
{
    if (!_context)
        co_return std::nullopt;
    std::function<std::unique_ptr<StillCamera>()> factory = _cameraFactory;
    PanelBuilder builder = [factory](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> target = &route;
        auto* control = new CameraCapture(factory());
        QObject::connect(control, &CameraCapture::captured, control, [target](const QString& file) {
            if (target)
                target->close(file);
        });
        QObject::connect(control, &CameraCapture::cancelled, control, [target] {
            if (target)
                target->dismiss();
        });
        // The control draws its own header ("Take Photo" and the close control).
        auto* panel = new AdaptivePanel(nullptr, control, {}, 600, 0, false, true);
        panel->setObjectName(QStringLiteral("cameraPanel"));
        return panel;
    };
    co_return co_await showAdaptivePanel<QString>(_context, std::move(builder));
}

ComposerDropTarget::ComposerDropTarget(QWidget* watched) : QObject(watched)
{
    watched->setAcceptDrops(true);
    watched->installEventFilter(this);
}

QStringList ComposerDropTarget::localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

bool ComposerDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && !localPaths(drag->mimeData()->urls()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        drag->ignore();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = drop->mimeData() ? localPaths(drop->mimeData()->urls()) : QStringList();
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        Q_EMIT filesDropped(paths);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvik
