#pragma once

#include "utils/time/clock.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QSinglePointEvent;

namespace tolvik {

class EntityHoverPreview;

// Lets the owner of a view drive its preview span by span (one mention
// within a message's text): it calls enter when the pointer reaches a new
// span and exit when it leaves one. Does nothing while no preview is attached.
class EntityHoverPreviewController
{
public:
    using Builder = std::function<QWidget*(QWidget* context)>;

    EntityHoverPreviewController() = default;
    ~EntityHoverPreviewController();
    EntityHoverPreviewController(const EntityHoverPreviewController&) = delete;
    EntityHoverPreviewController& operator=(const EntityHoverPreviewController&) = delete;

    // `event` is the pointer event that reached the span (its device and
    // global position count); `builder` makes that span's card.
    void enter(const QSinglePointEvent& event, Builder builder);
    void exit();

    EntityHoverPreview* attached() const { return _preview; }

private:
    friend class EntityHoverPreview;
    EntityHoverPreview* _preview = nullptr;
};

// Shows a preview card beside a widget once the mouse has rested on it for
// 400 ms and hides it 80 ms after the pointer left, or at once on a press.
// Touch and pens never show it. Whole-view mode watches the widget's own
// enter and leave; with a controller the owner reports spans and the card
// stands at the pointer, moving at once from one span to the next. The card
// is built on demand, lies on a menu surface in the window's overlay and
// never takes the pointer; it does not show while a layer (menu, picker,
// dialog) is open over the widget or while the widget is hidden.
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

    // `builder` may be empty (then only a controller's spans give cards).
    EntityHoverPreview(QWidget* child, Builder builder, Side side = Side::Right,
                       EntityHoverPreviewController* controller = nullptr);
    ~EntityHoverPreview() override;

    // Attaches to another controller (nullptr: whole-view mode), detaching
    // from the former one if it still points here.
    void setController(EntityHoverPreviewController* controller);
    void setSide(Side side);

    // The shown surface (holding the card), or nullptr.
    QWidget* surface() const { return _surface; }
    bool isShown() const;
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class EntityHoverPreviewController;

    void enterView();
    void enterSpan(const QSinglePointEvent& event, Builder builder);
    void exitView();
    void show();
    void build();
    bool menuOpen() const;
    void place();

    QPointer<QWidget> _child;
    Builder _builder;
    Side _side;
    EntityHoverPreviewController* _controller = nullptr;
    TimerHandle _timer;
    QPointer<QWidget> _surface;
    Builder _spanBuilder;
    std::optional<QPoint> _spanAt; // in the child's coordinates
};

} // namespace tolvik
