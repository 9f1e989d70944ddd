#include "widgets/ui/controls/app_interaction.h"

#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tolvik {
namespace {

// Screen readers see every kit control as a button (or a link) that can be pressed.
class AppInteractionAccessible : public QAccessibleWidget
{
public:
    explicit AppInteractionAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    // A control drawn as a link says so.
    QAccessible::Role role() const override
    {
        return widget()->property("accessibleLink").toBool() ? QAccessible::Link : QAccessible::Button;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            if (auto* control = qobject_cast<AppInteraction*>(widget()))
                control->activate();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto* control = qobject_cast<AppInteraction*>(widget())) {
            s.disabled = !control->isInteractive();
            // A disclosure control sets this property to tell its open state.
            if (const QVariant expanded = control->property("accessibleExpanded"); expanded.isValid()) {
                s.expandable = true;
                s.expanded = expanded.toBool();
                s.collapsed = !expanded.toBool();
            }
        }
        return s;
    }
};

QAccessibleInterface* appInteractionAccessibleFactory(const QString&, QObject* object)
{
    if (auto* control = qobject_cast<AppInteraction*>(object))
        return new AppInteractionAccessible(control);
    return nullptr;
}

void appInteractionInstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(appInteractionAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

AppInteraction::AppInteraction(QWidget* parent)
    : QWidget(parent), _hot([this] { update(); }), _focus([this] { update(); })
{
    appInteractionInstallAccessibility();
    // Measure text with the bundled fonts from the start, not only after the first paint.
    ThemeFonts::ensureLoaded();
    setAttribute(Qt::WA_Hover, false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        updateGeometry();
        update();
    });
    refreshInteraction();
}

AppInteraction::~AppInteraction() = default;

void AppInteraction::setTapAvailable(bool available)
{
    if (_tapAvailable == available)
        return;
    _tapAvailable = available;
    refreshInteraction();
}

// Owners set these again on every drawing of theirs: an equal value neither repaints nor lays out.
void AppInteraction::setInteractionEnabled(bool enabled)
{
    if (_enabledFlag == enabled)
        return;
    _enabledFlag = enabled;
    refreshInteraction();
}

bool AppInteraction::isInteractive() const
{
    return _enabledFlag && _tapAvailable;
}

void AppInteraction::setCursorOverride(std::optional<Qt::CursorShape> cursor)
{
    if (_cursor == cursor)
        return;
    _cursor = cursor;
    refreshInteraction();
}

void AppInteraction::setFillWidth(bool fillWidth)
{
    if (_fillWidth == fillWidth)
        return;
    _fillWidth = fillWidth;
    refreshInteraction();
}

void AppInteraction::setTouchTarget(std::optional<bool> touchTarget)
{
    if (_touchTarget == touchTarget)
        return;
    _touchTarget = touchTarget;
    refreshInteraction();
}

bool AppInteraction::touchLayout() const
{
    if (const auto scoped = TouchLayoutScope::of(this))
        return *scoped;
    return !isDesktopWidth(this);
}

bool AppInteraction::touchBoxApplies() const
{
    return _touchTarget.value_or(isInteractive()) && touchLayout();
}

AppInteractionState AppInteraction::state() const
{
    if (!isInteractive() || !isEnabled())
        return {};
    return {_hovered, _pressed, _focused};
}

void AppInteraction::activate()
{
    if (!isInteractive() || !isEnabled())
        return;
    // A receiver may delete this control: nothing may follow the emit.
    Q_EMIT tapped();
}

QSize AppInteraction::sizeHint() const
{
    QSize size = contentSize();
    if (touchBoxApplies())
        size = size.expandedTo(QSize(kTouchTargetSize, kTouchTargetSize));
    return size;
}

QSize AppInteraction::minimumSizeHint() const
{
    return sizeHint();
}

QRectF AppInteraction::contentRect() const
{
    const QSize own = contentSize();
    const double w = _fillWidth ? width() : std::min(own.width(), width());
    const double h = std::min(own.height(), height());
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

void AppInteraction::setShrinkable(bool shrinkable)
{
    if (_shrinkable == shrinkable)
        return;
    _shrinkable = shrinkable;
    refreshInteraction();
}

void AppInteraction::refreshInteraction()
{
    const bool interactive = isInteractive();
    if (!interactive) {
        _pressed = false;
        _hot.jumpTo(0);
        _focus.jumpTo(0);
    }
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    if (_cursor)
        setCursor(*_cursor);
    else if (interactive)
        setCursor(Qt::PointingHandCursor);
    else if (const auto disabled = disabledCursor())
        setCursor(*disabled);
    else
        unsetCursor();
    setSizePolicy(_fillWidth ? QSizePolicy::Expanding : _shrinkable ? QSizePolicy::Maximum : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    _lastTouchLayout = touchLayout();
    updateGeometry();
    update();
    Q_EMIT stateChanged();
}

void AppInteraction::setFlags(bool hovered, bool pressed, bool focused)
{
    if (hovered == _hovered && pressed == _pressed && focused == _focused)
        return;
    _hovered = hovered;
    _pressed = pressed;
    _focused = focused;
    const int ms = currentTokens().motion.fastMs;
    const AppInteractionState s = state();
    _hot.animateTo(s.hot() ? 1.0 : 0.0, ms);
    _focus.animateTo(s.focused ? 1.0 : 0.0, ms);
    update();
    Q_EMIT stateChanged();
}

void AppInteraction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(paintOpacity());
    paintContent(painter, contentRect(), state());
}

void AppInteraction::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (isInteractive())
        setFlags(true, _pressed, _focused);
}

void AppInteraction::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setFlags(false, _pressed, _focused);
}

void AppInteraction::mousePressEvent(QMouseEvent* event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    setFlags(_hovered, true, _focused);
}

void AppInteraction::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const bool wasPressed = _pressed;
    setFlags(_hovered, false, _focused);
    if (wasPressed && rect().contains(event->position().toPoint()))
        activate();
}

void AppInteraction::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isInteractive() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        if (!event->isAutoRepeat())
            activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppInteraction::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Coming back to the window keeps the ring the keyboard had given.
    const bool keyboard = isKeyboardFocusReason(event->reason())
        || (event->reason() == Qt::ActiveWindowFocusReason && _keyboardFocusBeforeDeactivation);
    _keyboardFocusBeforeDeactivation = false;
    setFlags(_hovered, _pressed, isInteractive() && keyboard);
}

void AppInteraction::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    _keyboardFocusBeforeDeactivation = event->reason() == Qt::ActiveWindowFocusReason && _focused;
    setFlags(_hovered, _pressed, false);
}

void AppInteraction::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
    if (_lastTouchLayout != touchLayout()) {
        _lastTouchLayout = touchLayout();
        updateGeometry();
    }
}

void AppInteraction::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setFlags(false, false, false);
}

void AppInteraction::watchWindow()
{
    followWindowEvents(this, _watchedWindow);
}

bool AppInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        const bool touch = touchLayout();
        if (touch != _lastTouchLayout) {
            _lastTouchLayout = touch;
            updateGeometry();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
