#include "app_bootstrap/window/main_window.h"

#include "widgets/shell/splash_screen.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include "app_bootstrap/startup/incoming_links.h"
#include "platform/linux/linux_meeting_window.h"
#include "utils/prefs/preferences.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMoveEvent>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QShortcut>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

namespace tolvik {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tolvik"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _content = new QuorvanSplashScreen(this);
    layout->addWidget(_content);

    // Last, so it stacks above the content.
    _overlays = new OverlayHost(this);
    _snackBars = new SnackBarHost(_overlays);

    // Ctrl+Q quits from anywhere in the window.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("quitShortcut"));
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, [this] {
        if (_quit)
            _quit();
        else
            QCoreApplication::quit();
    }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() = default;

void MainWindow::setContent(QWidget* content)
{
    if (!content || content == _content)
        return;
    auto* box = static_cast<QVBoxLayout*>(layout());
    if (_content) {
        box->removeWidget(_content);
        // Hidden now, not only when it goes: a splash replaced before the first frame is not painted
        // under the root view.
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    content->setParent(this);
    box->addWidget(content);
    content->show();
    // Keep the overlays above the new content.
    _overlays->raise();
}

void MainWindow::keepPlacementIn(Preferences& prefs)
{
    _placement = nullptr;
    if (const std::optional<QString> kept = prefs.getString(QString::fromLatin1(kPlacementKey)))
        restoreGeometry(QByteArray::fromBase64(kept->toLatin1()));
    _placement = &prefs;
}

void MainWindow::writePlacement()
{
    if (!_placement || !isVisible() || isMinimized())
        return;
    // The small meeting window is not the place to come back to.
    if (windowHandle() && windowHandle()->property(LinuxMeetingWindow::kSmallProperty).toBool())
        return;
    _placement->setString(QString::fromLatin1(kPlacementKey), QString::fromLatin1(saveGeometry().toBase64()));
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move by the window manager leaves the widget "not moved": the native window that Qt
    // makes anew (the first web view turns the window into a GL one) would be placed afresh,
    // at the screen's corner. Marked moved, the new one opens where this one stood.
    if (isVisible() && !isMinimized())
        setAttribute(Qt::WA_Moved);
    writePlacement();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    writePlacement();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!_close) {
        QWidget::closeEvent(event);
        return;
    }
    // The app ends through its one shutdown, which ends the loop once the tracker has stopped and
    // the writes are out; the window only goes out of sight now.
    event->ignore();
    hide();
    _close();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A top-level window paints its content while it handles UpdateRequest, but only once it is
    // exposed: before that (on X11, until the server maps it) the request paints nothing.
    if (event->type() == QEvent::UpdateRequest && isVisible() && !_painted && windowHandle()
        && windowHandle()->isExposed())
        contentPainted();
    // On X11 the first frame is painted while the native window handles its first expose.
    if (event->type() == QEvent::Show && !_painted && windowHandle())
        windowHandle()->installEventFilter(this);
    return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && isVisible()
        && !_painted)
        contentPainted();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::contentPainted()
{
    if (_painted)
        return;
    _painted = true;
    if (windowHandle())
        windowHandle()->removeEventFilter(this);
    // Told once the frame is painted and flushed: an expose paints after its filters have run.
    QMetaObject::invokeMethod(this, &MainWindow::tellFirstFrame, Qt::QueuedConnection);
}

void MainWindow::tellFirstFrame()
{
    if (_told)
        return;
    _told = true;
    if (_firstFrameWait)
        _firstFrameWait->quit();
    Q_EMIT firstFramePainted();
}

void MainWindow::showAndAwaitFirstFrame(int limitMs)
{
    show();
    if (_told || _firstFrameWait || limitMs <= 0)
        return;
    QEventLoop waiting;
    _firstFrameWait = &waiting;
    QTimer::singleShot(limitMs, &waiting, &QEventLoop::quit);
    // Nothing the user does is taken before the window is on screen.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    _firstFrameWait = nullptr;
}

void MainWindow::whenFirstFrameTold(std::function<void()> work)
{
    if (!work)
        return;
    if (_told)
        QTimer::singleShot(0, this, std::move(work));
    else
        connect(this, &MainWindow::firstFramePainted, this, std::move(work), Qt::SingleShotConnection);
}

} // namespace tolvik

namespace tolvik {

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedShareFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedShareFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedShareFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    IncomingLinks::instance().deliverShare(files);
}

} // namespace tolvik

#include "moc_main_window.cpp"
