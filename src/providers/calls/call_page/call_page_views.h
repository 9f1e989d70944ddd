#pragma once

#include "core/calls/call_tile_inputs.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallFullscreenController;
class CallFullscreenPlatform;
class CallPageState;

enum class AppLifecycle;

// The back action's steps, first that applies wins.
enum class CallBackStep { people, transcript, chat, fullscreen, minimize, none };

// The panel beside (or over) the call column.
enum class CallSidePanelKind { none, people, transcript, chat };

// What the page frame does around the call: the pull-down that minimises, the back and Escape
// steps, the side panel's place, the status bar's lines and the page's full screen. Headless; the
// call page draws from it and feeds it the pointer.
class CallPageChromeViews final : public QObject
{
    Q_OBJECT

public:
    // A pull starts only this far below the top; this far down it minimises; it stops here.
    static constexpr double kPullStartBand = 120;
    static constexpr double kPullMinimize = 100;
    static constexpr double kPullMax = 300;
    // Below this window width a side panel covers the call.
    static constexpr double kSidePanelBesideWidth = 768;

    using PlatformMaker = std::function<std::unique_ptr<CallFullscreenPlatform>()>;

    explicit CallPageChromeViews(CallPageState& page);
    ~CallPageChromeViews() override;
    CallPageChromeViews(const CallPageChromeViews&) = delete;
    CallPageChromeViews& operator=(const CallPageChromeViews&) = delete;

    // The surface's minimise; without one the back action never minimises.
    void setMinimizeAction(std::function<void()> minimize) { _minimize = std::move(minimize); }
    bool hasMinimizeAction() const { return static_cast<bool>(_minimize); }
    // The window seam the full screen is made with on first use; none: the stage alone.
    void setFullscreenPlatform(PlatformMaker maker) { _platformMaker = std::move(maker); }
    CallFullscreenController& fullscreen();
    bool fullscreenActive() const;
    // Enters or leaves full screen (not awaited).
    void toggleFullscreen();
    void leaveFullscreen();

    // Pull-down to minimise: allowed once joined, not while ringing out, with no side panel open
    // and out of full screen.
    bool pullAllowed() const;
    // `y` is the press's distance from the top of the window.
    void pullStarted(double y);
    // A vertical move; upward moves are ignored.
    void pullMoved(double deltaY);
    // True when the pull minimised the call.
    bool pullEnded();
    bool pulling() const { return _pulling; }
    double pullOffset() const { return _pullOffset; }
    // The content's opacity while pulled: never below one half.
    double contentOpacity() const;

    // Back, after the page closed its top layer (when there was one, back is handled there).
    CallBackStep backStep() const;
    // Takes the step; false for `none` (the router handles it).
    bool handleBack();
    // Escape with no layer open: leaves full screen; true when it did.
    bool escape();

    CallSidePanelKind sidePanel() const;
    static bool sidePanelCovers(double windowWidth) { return windowWidth < kSidePanelBesideWidth; }

    // The status bar: "Connecting..." / "Ringing <name>..." ("Call ended" with an outcome) until a
    // remote person's media was seen, the call's clock afterwards.
    QString statusLabel() const;
    QString kindLabel() const;
    CallConnectionBannerInputs banner() const;
    // The callee of a direct call, else the call's name.
    QString calleeName() const;
    bool remoteSeen() const { return _remoteSeen; }

    // The application going to the background, hidden or away ends full screen.
    void appLifecycleChanged(AppLifecycle state);

    // Run after each frame: full screen ends once the stage is no longer shown.
    void afterFrame(bool stageShown);

    void dispose();

Q_SIGNALS:
    // The pull's offset or the full screen changed.
    void changed();

private:
    void onPageChanged();

    CallPageState& _page;
    std::function<void()> _minimize;
    PlatformMaker _platformMaker;
    std::unique_ptr<CallFullscreenController> _fullscreen;
    bool _pulling = false;
    double _pullOffset = 0;
    bool _remoteSeen = false;
};

// What the call column's body holds while in the call: the card layout (the stage and its strip,
// or a grid) from the roster and the pin, the full-screen button and the dock's end.
class CallPageCallViews
{
public:
    explicit CallPageCallViews(CallPageState& page, CallPageChromeViews& chrome) : _page(page), _chrome(chrome) {}
    CallPageCallViews(const CallPageCallViews&) = delete;
    CallPageCallViews& operator=(const CallPageCallViews&) = delete;

    // The cards of the call view (empty outside the call); remote people carry how they play for
    // this user once the call's audio mix is loaded.
    CallCardLayoutInputs cardLayout() const;
    bool stageShown() const;

    // The media controls' pin: pinning the pinned person unpins; an identity nobody in the call
    // has does nothing.
    std::optional<QString> pinnedId() const;
    void pinParticipant(const QString& identity);

    // A person's menu: the volume (stored at the drag's end) and mute for me, through the mix.
    void setPersonVolume(const QString& identity, int volume, bool save);
    void setPersonMutedForMe(const QString& identity, bool muted);

    // The stage's button: "Exit full screen" while in full screen, else "Full screen".
    QString fullscreenLabel() const;
    // The dock's end: a settled outcome closes the page, a ring out is cancelled, else the call is
    // left.
    void endCall();

private:
    CallPageState& _page;
    CallPageChromeViews& _chrome;
};

} // namespace tolvik
