#pragma once

#include "screens/sharing/people_search_results.h"
#include "utils/time/clock.h"
#include "widgets/calls/call_page_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QMouseEvent;

namespace tolvik {

class CallDockReveal;
class CallPageChat;
struct CallPageChatDeps;
class CallPageLive;
class CallLiveChips;
class CallCaptionsStrip;
struct CallPageLiveDeps;
class CallReconnectingGate;
class CallPageState;
class CallPeoplePanel;
struct CallPeoplePanelInputs;
class CallSidePanel;
class LayerController;
class LayerScope;
class PaneWidths;
class ResizablePane;
struct CallKnockToast;
struct CallToast;

enum class AppLifecycle;
enum class CallSidePanelKind;

// The page's lifecycle word for the application's state.
AppLifecycle appLifecycleOf(Qt::ApplicationState state);

// What the call page shows of `state` now (its phase, names, status bar, cards and full screen).
CallPageShown callPageShown(CallPageState& state);

// The dock of `state` now: through the call the microphone and speaker with their menus, the
// camera (its menu only with a choice to make), share, people, the chat when `chatBeside` offers
// it (with its unread badge) and, given
// `onMinimize`, minimise; on a settled outcome only the end button. Its controls act on `state`.
CallDockInputs callPageDock(CallPageState& state, CallPageChat* chatBeside, std::function<void()> onMinimize = {});

// The call page: the call column (`CallPageView`) bound to the call's headless state, which it
// owns, inside the page's layer scope, with the side panel beside it (from 768 points) or over it,
// the pull-down that minimises and the full-screen stage over the window's full screen. Taps
// become the state's commands; its toasts show for their duration and its dialogs until
// dismissed; the application's state changes and its quitting (detached) reach the state.
// Escape and back close the top layer, then a side panel, then full screen, then minimise.
// Minimising is the surface's: it is told by minimizeRequested.
class CallPage : public QWidget
{
    Q_OBJECT

public:
    CallPage(std::unique_ptr<CallPageState> state, Scheduler& scheduler, QWidget* parent = nullptr);
    ~CallPage() override;

    CallPageState& state() const { return *_state; }
    CallPageView* view() const { return _view; }
    LayerController& layers() const { return *_layers; }
    CallDockReveal& dockReveal() const { return *_reveal; }
    // The open side panel, beside or over the call; nullptr while none is.
    CallSidePanel* sidePanel() const;
    ResizablePane* sidePane() const;

    // Where the side pane's width is read and saved; none: its default width.
    void setPaneWidths(PaneWidths* widths) { _widths = widths; }
    // The chat beside the call over the window's chat state; `panel` makes the side panel's
    // content for a room. Given, the dock offers the chat toggle once the room is known.
    void setChat(CallPageChatDeps deps, std::function<QWidget*(const QString& roomId)> panel);
    CallPageChat* chatBeside() const { return _chatBeside.get(); }
    // The call's live side (whether it is transcribed live, its chat's room and thread).
    void setLive(CallPageLiveDeps deps);
    // The transcript panel's content for a session's live transcript (the call's chat room, when
    // known); without it, or before the session is known, the panel is empty.
    void setTranscriptPanel(std::function<QWidget*(const QString& sessionPk, const std::optional<QString>& roomId)> panel);
    CallPageLive* live() const { return _live.get(); }

    // The back action: true when the page handled it.
    bool handleBack();
    // Closes the page's layers and full screen and asks the surface to minimise.
    void minimize();

Q_SIGNALS:
    void minimizeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeFrame();
    void syncSidePanel();
    // What the people panel shows and does, from the state now.
    CallPeoplePanelInputs peopleInputs() const;
    void bindPeoplePanel(CallPeoplePanel* people);
    void showToast(const CallToast& toast);
    // A knock shows its row in the page until answered or for the toast's time.
    void showKnock(const CallKnockToast& toast);
    void dropKnock();
    void onFullscreenChanged();
    // The dock from the state, rebuilt only when what it shows changed.
    void syncDock();
    // The listening chips and the captions strip from the call's live state.
    void syncLiveViews();

    std::unique_ptr<CallPageState> _state;
    Scheduler& _scheduler;
    LayerController* _layers;
    CallDockReveal* _reveal;
    QWidget* _frame;
    LayerScope* _scope;
    CallPageView* _view;
    QPointer<CallSidePanel> _panel;
    QPointer<ResizablePane> _pane;
    std::optional<CallSidePanelKind> _panelKind;
    PaneWidths* _widths = nullptr;
    std::unique_ptr<CallPageChat> _chatBeside;
    std::unique_ptr<CallPageLive> _live;
    CallLiveChips* _liveChips = nullptr;
    CallCaptionsStrip* _captionsStrip = nullptr;
    std::function<QWidget*(const QString& roomId)> _chatPanel;
    std::optional<QString> _chatPanelRoom;
    std::function<QWidget*(const QString& sessionPk, const std::optional<QString>& roomId)> _transcriptPanel;
    std::optional<QString> _transcriptSession;
    std::shared_ptr<const ParticipantSearchFunction> _peopleSearch;
    QString _dockShown;
    std::optional<double> _pullFrom;
    std::optional<std::pair<QString, QString>> _notice;
    QString _toast;
    TimerHandle _toastTimer;
    TimerHandle _knockTimer;
    TimerHandle _afterFrame;
    // The reconnecting banner shows once reconnecting lasted 5 s.
    std::unique_ptr<CallReconnectingGate> _reconnecting;
};

} // namespace tolvik
