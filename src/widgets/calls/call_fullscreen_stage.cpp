#include "widgets/calls/call_fullscreen_stage.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_dock_reveal.h"

#include <QApplication>
#include <QChildEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

// The strip's backdrop behind the controls, so they read over any card.
class CallStageStrip final : public QWidget
{
public:
    explicit CallStageStrip(QWidget* parent) : QWidget(parent) {}
    QPointer<QWidget> controls;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!controls)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTokens& tokens = currentTokens();
        const QRectF box = QRectF(controls->geometry()).adjusted(-12, -10, 12, 10);
        QPainterPath shape;
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        QColor fill = tokens.color(ColorRole::RaisedSurface);
        fill.setAlphaF(0.92F);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.drawPath(shape);
    }
};

CallDockReveal::Pointer callStagePointerOf(const QMouseEvent* event)
{
    switch (event->pointingDevice() ? event->pointingDevice()->type() : QInputDevice::DeviceType::Mouse) {
    case QInputDevice::DeviceType::TouchScreen:
        return CallDockReveal::Pointer::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return CallDockReveal::Pointer::stylus;
    case QInputDevice::DeviceType::TouchPad:
        return CallDockReveal::Pointer::trackpad;
    default:
        return CallDockReveal::Pointer::mouse;
    }
}

} // namespace

CallFullscreenStage::CallFullscreenStage(CallDockReveal* reveal, QWidget* parent)
    : QWidget(parent)
    , _reveal(reveal)
    , _strip(new CallStageStrip(this))
    , _fade(new QGraphicsOpacityEffect(_strip))
    , _slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("callFullscreenStage"));
    setMouseTracking(true);
    _strip->setObjectName(QStringLiteral("callFullscreenStrip"));
    _strip->setFocusPolicy(Qt::NoFocus);
    _strip->setGraphicsEffect(_fade);
    _strip->installEventFilter(this);
    _slide->setDuration(kFadeMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _progress = value.toDouble();
        place();
    });
    if (_reveal)
        connect(_reveal, &CallDockReveal::shownChanged, this, &CallFullscreenStage::onShownChanged);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &CallFullscreenStage::onFocusChanged);
    _progress = _reveal && _reveal->shown() ? 1.0 : 0.0;
    place();
}

CallFullscreenStage::~CallFullscreenStage()
{
    // The children still go after this body; the focus leaving them must not reach a stage that
    // is half gone.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        disconnect(app, &QApplication::focusChanged, this, &CallFullscreenStage::onFocusChanged);
    if (_reveal)
        disconnect(_reveal, nullptr, this, nullptr);
}

void CallFullscreenStage::setContent(QWidget* content, QWidget* controls)
{
    _content = content;
    _controls = controls;
    if (content) {
        content->setParent(this);
        watch(content);
        content->show();
    }
    static_cast<CallStageStrip*>(_strip)->controls = controls;
    if (controls) {
        controls->setParent(_strip);
        controls->show();
    }
    _strip->raise();
    place();
}

void CallFullscreenStage::watch(QWidget* widget)
{
    widget->installEventFilter(this);
    widget->setMouseTracking(true);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setMouseTracking(true);
    }
}

void CallFullscreenStage::onShownChanged(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    _slide->stop();
    // Nothing animates unseen: a hidden stage jumps to the end.
    if (!isVisible()) {
        _progress = target;
        place();
        return;
    }
    _slide->setStartValue(_progress);
    _slide->setEndValue(target);
    _slide->start();
}

void CallFullscreenStage::onFocusChanged(QWidget*, QWidget* now)
{
    if (_reveal)
        _reveal->setFocused(now && _strip->isAncestorOf(now));
}

bool CallFullscreenStage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _strip) {
        if (event->type() == QEvent::Enter && _reveal)
            _reveal->setHovered(true);
        else if (event->type() == QEvent::Leave && _reveal)
            _reveal->setHovered(false);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            child->installEventFilter(this);
            child->setMouseTracking(true);
        }
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only the stage's own content while it holds it: handed back, the cards tell nothing here.
    const bool onStage = widget && _content && (widget == _content || _content->isAncestorOf(widget));
    if (!_reveal || !onStage)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _reveal->stageTouchDown(widget->mapTo(this, mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _reveal->stageTouchUp(widget->mapTo(this, mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseMove:
        _reveal->mouseMoved(callStagePointerOf(static_cast<QMouseEvent*>(event)));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CallFullscreenStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CallFullscreenStage::place()
{
    if (_content)
        _content->setGeometry(rect());
    const double slide = (1.0 - _progress) * kStripHeight / 4.0;
    _strip->setGeometry(0, height() - kStripHeight + static_cast<int>(std::lround(slide)), width(), kStripHeight);
    _fade->setOpacity(_progress);
    const bool shown = _reveal && _reveal->shown();
    _strip->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    for (QWidget* child : _strip->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (_controls) {
        // No wider than the stage: a dock lays out what fits and moves the rest into its More menu.
        const QSize size = _controls->sizeHint();
        const int controlsWidth = std::min(size.width(), width());
        _controls->setGeometry((width() - controlsWidth) / 2, (kStripHeight - size.height()) / 2, controlsWidth,
                               size.height());
    }
}

} // namespace tolvik
