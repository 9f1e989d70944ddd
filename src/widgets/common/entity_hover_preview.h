#pragma once

#include "utils/time/clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

// Shows a preview card beside a widget once the mouse has rested on it.
// The card is built on demand, lies on a menu surface in the window's
// overlay and never takes the pointer; it does not show while a menu is open
// or while the widget is hidden (its page is not the current one).
class EntityHoverPreview : public QObject
{
public:
    enum class Side { Left, Right, Above, Below };
    // Returns the card, or nullptr for no card. Called with the watched widget.
    using Builder = std::function<QWidget*(QWidget* context)>;

    static constexpr int kShowDelayMs = 400;
    static constexpr int kHideDelayMs = 80;
    static constexpr int kCardWidth = 288;
    static constexpr int kGap = 8;

    EntityHoverPreview(QWidget* child, Builder builder, Side side = Side::Right);
    ~EntityHoverPreview() override;

    // The shown surface (holding the card), or nullptr.
    QWidget* surface() const { return _surface; }
    bool isShown() const;
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    bool menuOpen() const;
    void place();

    QPointer<QWidget> _child;
    Builder _builder;
    Side _side;
    TimerHandle _timer;
    QPointer<QWidget> _surface;
    bool _inside = false;
};

} // namespace tolvik
