#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <typeinfo>

class QAbstractAnimation;
class QWidget;

namespace tolvik {

// Keeps a looping animation or a repeating timer going only while its widget
// is on show: it starts when the widget shows (at once when it already is) and
// stops when the widget, any widget around it or its window hides or is
// minimised. A loop running unseen wakes the app many times a second for
// nothing. `setWanted(false)` keeps it stopped whatever the widget does (a
// paused recording, a reply that stopped working).
//
// A child of the widget. The callbacks run on the widget's show and hide
// events, never on the hide a window gets from its own destructor: by then
// the members a stop would touch are gone.
class WhileShown final : public QObject
{
public:
    WhileShown(QWidget* widget, std::function<void()> start, std::function<void()> stop, bool wanted = true);
    // Starts `animation` (from its beginning) while shown and wanted, stops it otherwise.
    WhileShown(QWidget* widget, QAbstractAnimation* animation, bool wanted = true);

    void setWanted(bool wanted);
    bool isWanted() const { return _wanted; }
    bool isShown() const { return _shown; }
    // Started and not stopped since.
    bool isRunning() const { return _running; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    // Whether the watched widget is part way through its destructor: it is no
    // longer of the type it was shown as.
    bool destroying(QObject* watched) const;

    std::function<void()> _start;
    std::function<void()> _stop;
    QPointer<QAbstractAnimation> _animation;
    bool _wanted;
    bool _shown;
    bool _running = false;
    const std::type_info* _shownAs = nullptr;
};

} // namespace tolvik
