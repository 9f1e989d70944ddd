#pragma once

#include "utils/time/clock.h"
#include "widgets/calls/call_page_view.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;

namespace tolvik {

class CallPageState;
struct CallKnockToast;
struct CallToast;

enum class AppLifecycle;

// The page's lifecycle word for the application's state.
AppLifecycle appLifecycleOf(Qt::ApplicationState state);

// What the call page shows of `state` now (its phase, names, clock, tiles and media flags).
CallPageShown callPageShown(CallPageState& state);

// The call page: a `CallPageView` bound to the call's headless state, which it owns. Taps become
// the state's commands; its toasts show for their duration and its dialogs until dismissed; the
// application's state changes and its quitting (detached) reach the state. Escape asks to
// minimise.
// Minimising is the surface's: it is told by minimizeRequested.
class CallPage : public QWidget
{
    Q_OBJECT

public:
    CallPage(std::unique_ptr<CallPageState> state, Scheduler& scheduler, QWidget* parent = nullptr);
    ~CallPage() override;

    CallPageState& state() const { return *_state; }
    CallPageView* view() const { return _view; }

Q_SIGNALS:
    void minimizeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void showToast(const CallToast& toast);
    // A knock shows its row in the page until answered or for the toast's time.
    void showKnock(const CallKnockToast& toast);
    void dropKnock();

    std::unique_ptr<CallPageState> _state;
    Scheduler& _scheduler;
    CallPageView* _view;
    std::optional<std::pair<QString, QString>> _notice;
    QString _toast;
    TimerHandle _toastTimer;
    TimerHandle _knockTimer;
};

} // namespace tolvik
