#pragma once

#include "widgets/ui/motion/app_transition.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvik {

// What a control draws from: each flag is false while the control is disabled.
struct AppInteractionState
{
    bool hovered = false;
    bool pressed = false;
    bool focused = false; // keyboard focus only
    bool hot() const { return hovered || pressed; }
    bool operator==(const AppInteractionState&) const = default;
};

// The one interaction model of the kit's pressable controls: hover, press and
// keyboard focus, the click cursor, Enter/Space activation, disabled handling
// and the 44-point touch box on narrow windows. Controls derive from it, give
// their own size in contentSize() and paint in paintContent(). A tap is told
// by tapped(); whether the control takes one is its own state, not whether
// anyone listens yet.
class AppInteraction : public QWidget
{
    Q_OBJECT

public:
    explicit AppInteraction(QWidget* parent = nullptr);
    ~AppInteraction() override;

    // The caller's flag (on by default); off disables the control: its
    // disabled look, no hover, focus, key activation or click cursor.
    void setInteractionEnabled(bool enabled);
    bool interactionEnabled() const { return _enabledFlag; }
    // The caller's flag and the control's own rule (setTapAvailable).
    bool isInteractive() const;

    void setCursorOverride(std::optional<Qt::CursorShape> cursor);
    void setFillWidth(bool fillWidth);
    // Lets layouts narrow the control below its size hint, down to minimumSizeHint().
    void setShrinkable(bool shrinkable);
    bool fillWidth() const { return _fillWidth; }
    // Absent: the touch box applies while the control is enabled.
    void setTouchTarget(std::optional<bool> touchTarget);

    // The nearest scope's flag, else whether the window is narrower than the desktop width.
    bool touchLayout() const;
    bool touchBoxApplies() const;

    AppInteractionState state() const;
    // 0..1, easing toward hot and toward keyboard-focused over the kit's 150 ms.
    double hotProgress() const { return _hot.value(); }
    double focusProgress() const { return _focus.value(); }

    // Activates as a click or Enter would (when enabled): emits tapped().
    void activate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the control itself is drawn: centred in the touch box, full width with fillWidth.
    QRectF contentRect() const;

Q_SIGNALS:
    void stateChanged();
    // A click released inside, Enter, Space or the accessible press, while
    // interactive. A receiver may delete the control.
    void tapped();

protected:
    // The control's own rule beside the caller's flag: a loading button, a
    // card or badge that is only a surface, a caret with nothing to fold.
    void setTapAvailable(bool available);
    // The control's own size, before any touch box.
    virtual QSize contentSize() const = 0;
    virtual void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) = 0;
    // The whole control's opacity; the kit dims disabled controls to half.
    virtual double paintOpacity() const { return isInteractive() ? 1.0 : 0.5; }
    // The cursor while disabled; absent leaves it to what lies below.
    virtual std::optional<Qt::CursorShape> disabledCursor() const { return Qt::ArrowCursor; }
    // Re-reads enabled, cursor, focus policy and size after a parameter changed.
    void refreshInteraction();


    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setFlags(bool hovered, bool pressed, bool focused);
    void watchWindow();

    bool _enabledFlag = true;
    bool _tapAvailable = true;
    std::optional<Qt::CursorShape> _cursor;
    bool _fillWidth = false;
    bool _shrinkable = false;
    std::optional<bool> _touchTarget;
    bool _hovered = false;
    bool _pressed = false;
    bool _focused = false;
    bool _keyboardFocusBeforeDeactivation = false;
    bool _lastTouchLayout = false;
    AppTransition _hot;
    AppTransition _focus;
    QPointer<QWidget> _watchedWindow;
};

} // namespace tolvik
