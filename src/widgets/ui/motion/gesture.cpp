#include "widgets/ui/motion/gesture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTextEdit>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kSwipeMinDistance = 56;
constexpr double kSwipeMinVelocity = 600;
constexpr double kGestureSlop = 18;

// The process scheduler's one-shot timer: every gesture's wait runs on it (tests drive it).
TimerHandle gestureSingleShot(qint64 delayMs, std::function<void()> callback)
{
    return Scheduler::instance().singleShot(delayMs, std::move(callback));
}

// A held press's wait ends when the pointer moves away, lifts or the widget hides.
bool gestureEndsWait(const QEvent* event, QPointF origin)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        return QLineF(origin, static_cast<const QMouseEvent*>(event)->position()).length() > kGestureSlop;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        return true;
    default:
        return false;
    }
}

constexpr qint64 kSwipeVelocityWindowMicros = 100'000;
constexpr char kSwipeIgnoreProperty[] = "tolvikHorizontalSwipeIgnore";

bool gestureIsUnder(const QWidget* root, const QObject* watched)
{
    auto* w = qobject_cast<const QWidget*>(watched);
    return w && (w == root || root->isAncestorOf(w));
}

bool gestureIgnoredAt(const QWidget* root, const QWidget* w)
{
    for (; w && w != root; w = w->parentWidget())
        if (w->property(kSwipeIgnoreProperty).toBool())
            return true;
    return false;
}

} // namespace

bool isFinePointer(const QPointerEvent* event)
{
    if (!event)
        return false;
    if (auto* mouse = dynamic_cast<const QMouseEvent*>(event); mouse && mouse->source() != Qt::MouseEventNotSynthesized)
        return false; // made from touch
    const QPointingDevice* device = event->pointingDevice();
    if (!device)
        return true;
    return device->type() == QInputDevice::DeviceType::Mouse || device->type() == QInputDevice::DeviceType::TouchPad;
}

std::optional<int> swipeStep(double distance, double velocity)
{
    const bool byDistance = std::abs(distance) >= kSwipeMinDistance;
    if (!byDistance && std::abs(velocity) < kSwipeMinVelocity)
        return std::nullopt;
    const double value = byDistance ? distance : velocity;
    return value >= 0 ? -1 : 1;
}

// --- TapOrLongPressGestureRecognizer

TapOrLongPressGestureRecognizer::TapOrLongPressGestureRecognizer(QObject* parent) : QObject(parent) {}

TapOrLongPressGestureRecognizer::~TapOrLongPressGestureRecognizer()
{
    _timer.cancel();
}

void TapOrLongPressGestureRecognizer::pointerDown(QPointF position)
{
    _tracking = true;
    _origin = position;
    _fired = false;
    _timer.cancel();
    if (_longPressEnabled)
        _timer = gestureSingleShot(kLongPressMs, [this] { longPress(); });
}

void TapOrLongPressGestureRecognizer::pointerMove(QPointF position)
{
    if (_tracking && QLineF(_origin, position).length() > kSlop)
        reject();
}

void TapOrLongPressGestureRecognizer::pointerUp()
{
    if (!_tracking)
        return;
    _tracking = false;
    _timer.cancel();
    if (!_fired)
        Q_EMIT tapped();
}

void TapOrLongPressGestureRecognizer::reject()
{
    _tracking = false;
    _timer.cancel();
}

void TapOrLongPressGestureRecognizer::longPress()
{
    _timer = {};
    _fired = true;
    Q_EMIT longPressed();
}

void TapOrLongPressGestureRecognizer::attach(QWidget* target)
{
    if (target)
        target->installEventFilter(this);
}

bool TapOrLongPressGestureRecognizer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            pointerDown(mouse->position());
        break;
    }
    case QEvent::MouseMove:
        pointerMove(static_cast<QMouseEvent*>(event)->position());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pointerUp();
        break;
    case QEvent::Hide:
    case QEvent::Leave:
        reject();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- CoarseLongPress

CoarseLongPress::CoarseLongPress(QWidget* child) : QObject(child)
{
    if (child)
        child->installEventFilter(this);
}

CoarseLongPress::~CoarseLongPress()
{
    _timer.cancel();
}

bool CoarseLongPress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _timer.cancel();
        if (isFinePointer(mouse) || mouse->button() != Qt::LeftButton)
            break;
        _origin = mouse->position();
        _global = mouse->globalPosition();
        _timer = gestureSingleShot(TapOrLongPressGestureRecognizer::kLongPressMs, [this] {
            _timer = {};
            Q_EMIT longPressed(_global);
        });
        break;
    }
    default:
        if (gestureEndsWait(event, _origin))
            _timer.cancel();
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- SecondaryPressOrLongPress

SecondaryPressOrLongPress::SecondaryPressOrLongPress(QWidget* child) : QObject(child)
{
    if (child)
        child->installEventFilter(this);
}

SecondaryPressOrLongPress::~SecondaryPressOrLongPress()
{
    _timer.cancel();
}

bool SecondaryPressOrLongPress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _timer.cancel();
        if (mouse->buttons() == Qt::RightButton) {
            Q_EMIT requested(mouse->position());
            return true;
        }
        if (mouse->buttons() != Qt::LeftButton || event->type() == QEvent::MouseButtonDblClick)
            break;
        _origin = mouse->position();
        _timer = gestureSingleShot(kLongPressMs, [this] {
            _timer = {};
            Q_EMIT requested(_origin);
        });
        break;
    }
    default:
        if (gestureEndsWait(event, _origin))
            _timer.cancel();
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- FinePointerDraggable

FinePointerDraggable::FinePointerDraggable(QWidget* child, std::function<void(QWidget*)> startDrag)
    : QObject(child), _startDrag(std::move(startDrag))
{
    if (child)
        child->installEventFilter(this);
}

bool FinePointerDraggable::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _armed = mouse->button() == Qt::LeftButton && isFinePointer(mouse);
        _origin = mouse->position();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (_armed && mouse->position() != _origin) {
            _armed = false; // one drag per press
            if (_startDrag)
                _startDrag(static_cast<QWidget*>(watched));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        _armed = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- HorizontalSwipe

HorizontalSwipe::HorizontalSwipe(QWidget* child, bool enabled)
    : QObject(child), _child(child), _enabled(false)
{
    setEnabled(enabled);
}

HorizontalSwipe::~HorizontalSwipe()
{
    if (_enabled)
        qApp->removeEventFilter(this);
}

void HorizontalSwipe::setEnabled(bool enabled)
{
    if (enabled == _enabled || !_child)
        return;
    _enabled = enabled;
    // Presses land on the deepest child, so the swipe watches the application
    // and keeps only events under its widget.
    if (enabled)
        qApp->installEventFilter(this);
    else {
        qApp->removeEventFilter(this);
        dragCancel();
        _pressed = false;
    }
}

void HorizontalSwipe::ignore(QWidget* child)
{
    if (child)
        child->setProperty(kSwipeIgnoreProperty, true);
}

void HorizontalSwipe::dragStart(double x)
{
    _dragging = true;
    _distance = 0;
    _lastX = x;
    _samples.clear();
    _samples.emplace_back(Clock::instance().monotonicMicros(), x);
}

void HorizontalSwipe::dragUpdate(double x)
{
    if (!_dragging)
        return;
    _distance += x - _lastX;
    _lastX = x;
    const qint64 now = Clock::instance().monotonicMicros();
    _samples.emplace_back(now, x);
    while (_samples.size() > 2 && now - _samples.front().first > kSwipeVelocityWindowMicros)
        _samples.pop_front();
}

double HorizontalSwipe::velocity() const
{
    if (_samples.size() < 2)
        return 0;
    const qint64 micros = _samples.back().first - _samples.front().first;
    if (micros <= 0)
        return 0;
    return (_samples.back().second - _samples.front().second) * 1e6 / double(micros);
}

void HorizontalSwipe::dragEnd()
{
    if (!_dragging)
        return;
    const std::optional<int> step = swipeStep(_distance, velocity());
    _dragging = false;
    _distance = 0;
    _samples.clear();
    if (step)
        Q_EMIT stepped(*step);
}

void HorizontalSwipe::dragCancel()
{
    _dragging = false;
    _distance = 0;
    _samples.clear();
}

bool HorizontalSwipe::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!gestureIsUnder(_child, watched))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The same event reaching the parents after a child ignored it counts once.
    // Qt hands each parent a copy, so the copy is known by its content.
    if (type == _lastType && mouse->globalPosition() == _lastGlobal && mouse->timestamp() == _lastTimestamp)
        return false;
    _lastType = type;
    _lastGlobal = mouse->globalPosition();
    _lastTimestamp = mouse->timestamp();
    const QPointF at = _child->mapFromGlobal(mouse->globalPosition());
    if (type == QEvent::MouseButtonPress) {
        dragCancel();
        _pressed = mouse->button() == Qt::LeftButton && !gestureIgnoredAt(_child, static_cast<QWidget*>(watched));
        _pressAt = at;
    } else if (type == QEvent::MouseMove && _pressed) {
        if (!_dragging) {
            const QPointF moved = at - _pressAt;
            // A horizontal drag starts once the pointer went past the slop sideways.
            if (std::abs(moved.x()) > kGestureSlop && std::abs(moved.x()) > std::abs(moved.y())) {
                dragStart(_pressAt.x());
                dragUpdate(at.x());
            } else if (std::abs(moved.y()) > kGestureSlop)
                _pressed = false; // a vertical scroll
        } else
            dragUpdate(at.x());
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        _pressed = false;
        dragEnd();
    }
    return false;
}

QMenu* buildComposerContextMenu(QWidget* textField, QPointF position)
{
    if (auto* line = qobject_cast<QLineEdit*>(textField))
        return line->createStandardContextMenu();
    if (auto* text = qobject_cast<QTextEdit*>(textField))
        return text->createStandardContextMenu(position.toPoint());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(textField))
        return plain->createStandardContextMenu(position.toPoint());
    return nullptr;
}

} // namespace tolvik
