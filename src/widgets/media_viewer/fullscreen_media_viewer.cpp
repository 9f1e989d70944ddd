#include "widgets/media_viewer/fullscreen_media_viewer.h"

#include "core/theme/apple_typography.h"
#include "widgets/media_viewer/video_page.h"
#include "widgets/media_viewer/route_fade.h"
#include "widgets/panels/swipe_down_to_dismiss.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {


QToolButton* viewerChevron(const QString& glyph, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFixedSize(44, 44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 26px; border: none;"
                                         " border-radius: 22px; background: rgba(0,0,0,90); }"
                                         "QToolButton:disabled { color: rgba(255,255,255,60); }"));
    return button;
}

} // namespace

QString formatViewerTimestamp(Instant time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.millis(), QTimeZone::utc()).toLocalTime();
    const int hour = local.time().hour();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return local.toString(QStringLiteral("dd/MM/yyyy, ")) + QString::number(hour12) + QLatin1Char(':')
           + local.toString(QStringLiteral("mm")) + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

ImagePage::ImagePage(const QString& url, const QString& mediaId, bool ownMessage, const MediaImageBuilder& imageBuilder,
                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("viewerImagePage"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    MediaImageRequest request;
    request.url = url;
    request.messageId = mediaId;
    request.ownMessage = ownMessage;
    request.fit = MediaImageFit::contain;
    request.errorBuilder = [](QWidget* p) { return makeBrokenImageMark(p, 48); };
    const MediaImageBuilder builder = imageBuilder ? imageBuilder : SignedGalleryImage::builder({});
    _picture = builder(request, this);
    if (_picture)
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImagePage::setTransform(const QTransform& matrix)
{
    _controller = matrix;
    onChange();
    placePicture();
}

void ImagePage::onChange()
{
    // The largest scale on either axis of the matrix.
    const double scale = std::max(std::hypot(_controller.m11(), _controller.m12()),
                                  std::hypot(_controller.m21(), _controller.m22()));
    const bool zoomed = scale > kZoomedAbove;
    if (zoomed == _zoomed)
        return;
    _zoomed = zoomed;
    if (!_zoomed)
        _controller = QTransform::fromScale(_controller.m11(), _controller.m22());
    update();
    Q_EMIT zoomedChanged(_zoomed);
}

void ImagePage::placePicture()
{
    if (!_picture)
        return;
    const QRectF mapped = _controller.mapRect(QRectF(rect()));
    _picture->setGeometry(mapped.toRect());
}

void ImagePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePicture();
}

void ImagePage::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const double current = std::hypot(_controller.m11(), _controller.m12());
    const double target = std::clamp(current * std::pow(1.0015, event->angleDelta().y()), 1.0, kMaxScale);
    const QPointF at = event->position();
    QTransform next = _controller;
    next.translate(at.x(), at.y());
    next.scale(target / current, target / current);
    next.translate(-at.x(), -at.y());
    if (target <= 1.0)
        next = QTransform();
    setTransform(next);
    event->accept();
}

bool ImagePage::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const double current = std::hypot(_controller.m11(), _controller.m12());
            const double target = std::clamp(current * (1 + gesture->value()), 1.0, kMaxScale);
            const QPointF at = gesture->position();
            QTransform next = _controller;
            next.translate(at.x(), at.y());
            next.scale(target / current, target / current);
            next.translate(-at.x(), -at.y());
            setTransform(target <= 1.0 ? QTransform() : next);
            return true;
        }
    }
    return QWidget::event(event);
}

void ImagePage::mousePressEvent(QMouseEvent* event)
{
    _lastDrag = event->position();
    // Unzoomed, the press belongs to the viewer (tap, paging, swipe down).
    event->setAccepted(_zoomed);
}

void ImagePage::mouseMoveEvent(QMouseEvent* event)
{
    if (!_zoomed) {
        event->ignore();
        return;
    }
    const QPointF delta = event->position() - _lastDrag;
    _lastDrag = event->position();
    QTransform next = _controller;
    next = next * QTransform::fromTranslate(delta.x(), delta.y());
    setTransform(next);
}

FullscreenMediaViewer::FullscreenMediaViewer(FullscreenMediaViewerOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("fullscreenMediaViewer"));
    setFocusPolicy(Qt::StrongFocus);
    if (!_options.imageBuilder)
        _options.imageBuilder = SignedGalleryImage::builder({});
    _currentIndex = _options.index.safeCurrentIndex();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    if (_options.index.items.isEmpty()) {
        auto* none = new QPushButton(QStringLiteral("No media"), this);
        none->setObjectName(QStringLiteral("viewerNoMedia"));
        none->setFlat(true);
        none->setCursor(Qt::PointingHandCursor);
        none->setStyleSheet(QStringLiteral("color: white; font-size: %1px; border: none;")
                            .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
        connect(none, &QPushButton::clicked, this, &FullscreenMediaViewer::closeViewer);
        column->addWidget(none, 0, Qt::AlignCenter);
        return;
    }

    auto* content = new QWidget;
    _pager = new QStackedWidget(content);
    _pager->setObjectName(QStringLiteral("viewerPager"));
    for (int i = 0; i < _options.index.items.size(); ++i) {
        // Pages are built when first shown.
        auto* slot = new QWidget(_pager);
        _pager->addWidget(slot);
        _pages.append(nullptr);
    }
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(_pager);
    if (_options.index.items.size() >= 2) {
        _prev = viewerChevron(QStringLiteral("‹"), QStringLiteral("viewerPrevious"), content);
        _next = viewerChevron(QStringLiteral("›"), QStringLiteral("viewerNext"), content);
        connect(_prev, &QToolButton::clicked, this, &FullscreenMediaViewer::goPrev);
        connect(_next, &QToolButton::clicked, this, &FullscreenMediaViewer::goNext);
        content->installEventFilter(this);
    }
    QPointer<FullscreenMediaViewer> self(this);
    _swipe = new SwipeDownToDismiss(content, true, [self] {
        if (self)
            self->closeViewer();
    });
    _swipe->setObjectName(QStringLiteral("viewerSwipe"));
    _swipe->installEventFilter(this);
    buildFrame();
    showCurrentPage();
}

FullscreenMediaViewer::~FullscreenMediaViewer() = default;

FullscreenMediaViewer* FullscreenMediaViewer::openOver(QWidget* window, FullscreenMediaViewerOptions options)
{
    auto* viewer = new FullscreenMediaViewer(std::move(options), window);
    viewer->_fade = presentOverWindow(viewer, window);
    return viewer;
}

bool FullscreenMediaViewer::swipeEnabled() const
{
    return _swipe && _swipe->isSwipeEnabled();
}

QWidget* FullscreenMediaViewer::pageAt(int index)
{
    if (!_pager || index < 0 || index >= _pages.size())
        return nullptr;
    if (!_pages[index]) {
        const ChatMediaItem& item = _options.index.items[index];
        QWidget* slot = _pager->widget(index);
        auto* fill = new QVBoxLayout(slot);
        fill->setContentsMargins(0, 0, 0, 0);
        QPointer<FullscreenMediaViewer> self(this);
        QWidget* page = nullptr;
        if (item.type == ChatMediaType::video) {
            VideoPageSource source;
            source.url = item.url;
            source.messageId = item.messageId;
            source.ownMessage = item.isMine;
            page = new VideoPage(std::move(source), _options.video, slot);
        } else {
            auto* image = new ImagePage(item.url, item.messageId, item.isMine, _options.imageBuilder, slot);
            connect(image, &ImagePage::zoomedChanged, this, [self, index](bool zoomed) {
                if (self && self->_currentIndex == index)
                    self->setZoomed(zoomed);
            });
            page = image;
        }
        fill->addWidget(page);
        _pages[index] = page;
    }
    return _pages[index];
}

ViewerBarActions FullscreenMediaViewer::barActions()
{
    const ChatMediaItem item = _options.index.items[_currentIndex];
    QPointer<FullscreenMediaViewer> self(this);
    const auto bind = [this, self, &item](MediaViewerAction action) -> std::function<void()> {
        if (!_options.offers(action))
            return {};
        return [self, action, item] {
            if (self)
                Q_EMIT self->actionRequested(action, item);
        };
    };
    ViewerBarActions actions;
    actions.close = [self] {
        if (self)
            self->closeViewer();
    };
    actions.share = bind(MediaViewerAction::share);
    if (!actions.share)
        actions.share = [] {};
    actions.react = bind(MediaViewerAction::react);
    actions.reply = bind(MediaViewerAction::reply);
    actions.star = bind(MediaViewerAction::star);
    actions.forward = bind(MediaViewerAction::forward);
    actions.download = bind(MediaViewerAction::download);
    actions.edit = bind(MediaViewerAction::edit);
    actions.info = bind(MediaViewerAction::info);
    if (_options.offers(MediaViewerAction::remove)) {
        // The viewer leaves before the item goes.
        actions.remove = [self, item] {
            if (!self)
                return;
            self->closeViewer();
            Q_EMIT self->actionRequested(MediaViewerAction::remove, item);
        };
    }
    return actions;
}

void FullscreenMediaViewer::buildFrame()
{
    const ChatMediaItem& item = _options.index.items[_currentIndex];
    const int count = int(_options.index.items.size());
    const QString title = item.isMine ? QStringLiteral("You") : item.senderName;
    const QString subtitle = item.sentAt ? formatViewerTimestamp(*item.sentAt)
                                         : QStringLiteral("%1 / %2").arg(_currentIndex + 1).arg(count);
    _topBar = new DesktopViewerTopBar(title, subtitle, item.isStarred, barActions());
    _strip = nullptr;
    if (count >= 2) {
        QPointer<FullscreenMediaViewer> self(this);
        _strip = new ThumbnailStrip(
            _options.index.items, _currentIndex,
            [self](int index) {
                if (self)
                    self->goToIndex(index);
            },
            _options.imageBuilder);
    }
    if (_scaffold) {
        _swipe->setParent(this); // the pages outlive the frame around them
        // Later: the tap that got here may come from a button of the old frame.
        _scaffold->hide();
        _scaffold->deleteLater();
    }
    MediaViewerScaffold::Parts parts;
    parts.topPanel = _topBar;
    parts.body = _swipe;
    parts.caption = item.caption;
    parts.thumbnailStrip = _strip;
    _scaffold = new MediaViewerScaffold(parts, _chromeVisible, this);
    layout()->addWidget(_scaffold);
    _swipe->show();
}

void FullscreenMediaViewer::showCurrentPage()
{
    pageAt(_currentIndex);
    _pager->setCurrentIndex(_currentIndex);
    updateChevrons();
}

void FullscreenMediaViewer::updateChevrons()
{
    if (!_prev)
        return;
    const bool shown = _chromeVisible && !_zoomed;
    _prev->setVisible(shown);
    _next->setVisible(shown);
    _prev->setEnabled(_currentIndex > 0);
    _next->setEnabled(_currentIndex < _options.index.items.size() - 1);
    QWidget* content = _prev->parentWidget();
    _prev->move(12, (content->height() - _prev->height()) / 2);
    _next->move(content->width() - _next->width() - 12, (content->height() - _next->height()) / 2);
    _prev->raise();
    _next->raise();
}

void FullscreenMediaViewer::goToIndex(int index)
{
    if (_options.index.items.isEmpty())
        return;
    index = std::clamp(index, 0, int(_options.index.items.size()) - 1);
    if (index == _currentIndex)
        return;
    // A photo left behind starts unzoomed when it comes back.
    if (auto* page = qobject_cast<ImagePage*>(_pages[_currentIndex]))
        page->setTransform(QTransform());
    // Only the video on show plays.
    if (auto* video = qobject_cast<VideoPage*>(_pages[_currentIndex]))
        video->setPlaying(false);
    _currentIndex = index;
    buildFrame();
    showCurrentPage();
    if (auto* video = qobject_cast<VideoPage*>(_pages[_currentIndex]))
        video->setPlaying(true);
}

void FullscreenMediaViewer::goNext()
{
    goToIndex(_currentIndex + 1);
}

void FullscreenMediaViewer::goPrev()
{
    goToIndex(_currentIndex - 1);
}

void FullscreenMediaViewer::toggleChrome()
{
    _chromeVisible = !_chromeVisible;
    if (_scaffold)
        _scaffold->setChromeVisible(_chromeVisible);
    updateChevrons();
}

void FullscreenMediaViewer::setZoomed(bool zoomed)
{
    if (_zoomed == zoomed)
        return;
    _zoomed = zoomed;
    if (_swipe)
        _swipe->setSwipeEnabled(!zoomed);
    updateChevrons();
}

void FullscreenMediaViewer::closeViewer()
{
    if (_closing)
        return;
    _closing = true;
    // Closed at once for the callers; it fades out meanwhile.
    leaveWindow(this, _fade);
    Q_EMIT closed();
}

bool FullscreenMediaViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (_prev && watched == _prev->parentWidget() && event->type() == QEvent::Resize) {
        updateChevrons();
    } else if (watched == _swipe) {
        // Taps toggle the chrome; a sideways drag pages while nothing is zoomed.
        switch (_gesture.take(event, pagingEnabled())) {
        case ViewerPageGesture::Outcome::tap:
            toggleChrome();
            break;
        case ViewerPageGesture::Outcome::next:
            goNext();
            break;
        case ViewerPageGesture::Outcome::previous:
            goPrev();
            break;
        case ViewerPageGesture::Outcome::none:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FullscreenMediaViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeViewer();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullscreenMediaViewer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace tolvik
