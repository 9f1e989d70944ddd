#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QKeyEvent;

namespace tolvik {

// Keys typed in a window while a text field is on its way (a new item's page whose title takes the
// focus a few turns later): held instead of reaching buttons, menu rows or shortcuts, and sent on
// in order to the first editable text field of that window that takes the focus. A press of the
// mouse, Escape or the window going inactive ends the wait and drops what was held. Lives as a
// child of the window and deletes itself when done.
class TypedAheadKeys final : public QObject
{
    Q_OBJECT

public:
    // The window's catcher, made when none waits; a second call keeps the one that waits.
    static TypedAheadKeys* start(QWidget* window);
    // The catcher waiting in `window`, if any.
    static TypedAheadKeys* waitingIn(const QWidget* window);

    // Holds `event` as if it had been typed after the start.
    void hold(const QKeyEvent& event);
    qsizetype heldCount() const { return _held.size(); }
    // Stops waiting without sending anything.
    void drop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TypedAheadKeys(QWidget* window);
    ~TypedAheadKeys() override;

    void focusMoved(QWidget* now);
    void handOn();

    QPointer<QWidget> _window;
    QPointer<QWidget> _field;
    QList<std::shared_ptr<QKeyEvent>> _held;
    bool _done = false;
    bool _handing = false;
};

} // namespace tolvik
