#include "providers/calls/call_page/call_page_views.h"

#include "providers/calls/call_page/call_fullscreen_controller.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_media_controls.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_teardown.h"
#include "services/calls/call_teardown_coordinator.h"
#include "utils/async/spawn.h"

#include <algorithm>

namespace tolvik {

CallPageChromeViews::CallPageChromeViews(CallPageState& page) : _page(page)
{
    connect(&page, &CallPageState::changed, this, &CallPageChromeViews::onPageChanged);
}

CallPageChromeViews::~CallPageChromeViews()
{
    dispose();
}

void CallPageChromeViews::dispose()
{
    if (_fullscreen)
        _fullscreen->dispose();
}

CallFullscreenController& CallPageChromeViews::fullscreen()
{
    if (!_fullscreen) {
        _fullscreen = std::make_unique<CallFullscreenController>(_platformMaker ? _platformMaker() : nullptr);
        connect(_fullscreen.get(), &CallFullscreenController::changed, this, &CallPageChromeViews::changed);
    }
    return *_fullscreen;
}

bool CallPageChromeViews::fullscreenActive() const
{
    return _fullscreen && _fullscreen->active();
}

void CallPageChromeViews::toggleFullscreen()
{
    spawn(fullscreen().toggle(), "call page full screen");
}

void CallPageChromeViews::leaveFullscreen()
{
    if (fullscreenActive())
        spawn(_fullscreen->exit(), "call page leave full screen");
}

void CallPageChromeViews::onPageChanged()
{
    if (!_page.record().remotes.isEmpty())
        _remoteSeen = true;
}

bool CallPageChromeViews::pullAllowed() const
{
    const CallPageRecord& r = _page.record();
    return r.joined && !r.outgoingRinging && !r.peopleOpen && !r.transcriptOpen && !r.chatOpen && !fullscreenActive();
}

void CallPageChromeViews::pullStarted(double y)
{
    if (!pullAllowed() || y > kPullStartBand)
        return;
    _pulling = true;
    _pullOffset = 0;
    Q_EMIT changed();
}

void CallPageChromeViews::pullMoved(double deltaY)
{
    if (!_pulling || deltaY <= 0)
        return;
    const double next = std::clamp(_pullOffset + deltaY, 0.0, kPullMax);
    if (next == _pullOffset)
        return;
    _pullOffset = next;
    Q_EMIT changed();
}

bool CallPageChromeViews::pullEnded()
{
    if (!_pulling)
        return false;
    const bool minimize = _pullOffset >= kPullMinimize;
    _pulling = false;
    _pullOffset = 0;
    Q_EMIT changed();
    if (minimize && _minimize)
        _minimize();
    return minimize;
}

double CallPageChromeViews::contentOpacity() const
{
    if (!_pulling)
        return 1.0;
    return 1.0 - std::min(_pullOffset / kPullMax, 0.5);
}

CallBackStep CallPageChromeViews::backStep() const
{
    const CallPageRecord& r = _page.record();
    if (r.peopleOpen)
        return CallBackStep::people;
    if (r.transcriptOpen)
        return CallBackStep::transcript;
    if (r.chatOpen)
        return CallBackStep::chat;
    if (fullscreenActive())
        return CallBackStep::fullscreen;
    if (_minimize && !r.ended)
        return CallBackStep::minimize;
    return CallBackStep::none;
}

bool CallPageChromeViews::handleBack()
{
    const CallBackStep step = backStep();
    switch (step) {
    case CallBackStep::people:
        _page.toggleCallPeople();
        return true;
    case CallBackStep::transcript:
        _page.toggleCallTranscript();
        return true;
    case CallBackStep::chat:
        _page.toggleCallChat();
        return true;
    case CallBackStep::fullscreen:
        leaveFullscreen();
        return true;
    case CallBackStep::minimize:
        _minimize();
        return true;
    case CallBackStep::none:
        return false;
    }
    return false;
}

bool CallPageChromeViews::escape()
{
    if (!fullscreenActive())
        return false;
    leaveFullscreen();
    return true;
}

CallSidePanelKind CallPageChromeViews::sidePanel() const
{
    const CallPageRecord& r = _page.record();
    if (r.peopleOpen)
        return CallSidePanelKind::people;
    if (r.transcriptOpen)
        return CallSidePanelKind::transcript;
    if (r.chatOpen)
        return CallSidePanelKind::chat;
    return CallSidePanelKind::none;
}

QString CallPageChromeViews::calleeName() const
{
    const QList<CallPerson> roster = _page.roster();
    const std::optional<QString> self = roster.isEmpty() ? std::nullopt : roster.first().userId;
    QList<ChatParticipant> others;
    for (const ChatParticipant& person : _page.args().participants) {
        if (!self || person.id != *self)
            others.append(person);
    }
    if (others.size() == 1)
        return others.first().name.trimmed();
    return _page.callName().trimmed();
}

QString CallPageChromeViews::statusLabel() const
{
    const CallPageRecord& r = _page.record();
    // Told at once, where the banner waits for a drop that lasts.
    if (r.joined && r.reconnecting)
        return QStringLiteral("Reconnecting...");
    if (!_remoteSeen && r.remotes.isEmpty()) {
        // In the call with nobody else and nobody on the way: the media is up, so not "Connecting".
        if (_page.phase() == CallPagePhase::waiting && r.joined)
            return QStringLiteral("Waiting for others to join...");
        return outgoingLabel(calleeName(), r.calleeAlerting, r.outcome.has_value());
    }
    return r.durationText;
}

QString CallPageChromeViews::kindLabel() const
{
    const CallPageRecord& r = _page.record();
    bool video = !r.videoOff || r.screenSharing;
    for (const RemoteParticipantState& remote : r.remotes)
        video = video || !remote.isVideoMuted || remote.isScreenSharing;
    return callKindLabel(r.meetingTitle.has_value(), video);
}

CallConnectionBannerInputs CallPageChromeViews::banner() const
{
    const CallPageRecord& r = _page.record();
    // A media that lost its connection for good ends the call with its own notice instead.
    return connectionBannerInputs(r.reconnecting, r.mediaDisconnected && r.joined, r.everConnected);
}

void CallPageChromeViews::appLifecycleChanged(AppLifecycle state)
{
    if (state == AppLifecycle::paused || state == AppLifecycle::hidden || state == AppLifecycle::detached)
        leaveFullscreen();
}

void CallPageChromeViews::afterFrame(bool stageShown)
{
    if (fullscreenActive() && !stageShown)
        leaveFullscreen();
}

CallCardLayoutInputs CallPageCallViews::cardLayout() const
{
    if (_page.phase() != CallPagePhase::inCall)
        return {};
    const QList<CallPerson> roster = _page.roster();
    CallCardLayoutInputs layout = callCardLayoutInputs(roster, survivingPin(roster, pinnedId()));
    if (const CallPageAudio* audio = _page.parts().participants().audio()) {
        const auto withAudio = [audio](CallGridTile& tile) {
            if (!tile.card.person.isLocal)
                tile.controls.peerAudio = audio->peerAudio(tile.card.person.identity);
        };
        if (layout.stage)
            withAudio(*layout.stage);
        for (CallGridTile& tile : layout.tiles)
            withAudio(tile);
    }
    return layout;
}

void CallPageCallViews::setPersonVolume(const QString& identity, int volume, bool save)
{
    if (CallPageAudio* audio = _page.parts().participants().audio())
        audio->setPeerVolume(identity, volume, save);
}

void CallPageCallViews::setPersonMutedForMe(const QString& identity, bool muted)
{
    if (CallPageAudio* audio = _page.parts().participants().audio())
        audio->setPeerMutedForMe(identity, muted);
}

bool CallPageCallViews::stageShown() const
{
    return cardLayout().stage.has_value();
}

std::optional<QString> CallPageCallViews::pinnedId() const
{
    return _page.mediaControls().record().pinnedId;
}

void CallPageCallViews::pinParticipant(const QString& identity)
{
    _page.mediaControls().pinParticipant(identity);
}

QString CallPageCallViews::fullscreenLabel() const
{
    return _chrome.fullscreenActive() ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen");
}

void CallPageCallViews::endCall()
{
    const CallPageRecord& r = _page.record();
    if (r.ended)
        return;
    CallPageRing& ring = _page.parts().ring();
    if (r.outcome) {
        spawn(ring.endNoAnswer(), "call page end unanswered");
        return;
    }
    if (r.outgoingRinging) {
        spawn(ring.cancelOutgoingRinging(CallEndCause::hungUp), "call page cancel ring");
        return;
    }
    spawn(_page.parts().teardown().leaveChannel(CallEndCause::hungUp, CallEndSurface::callScreen), "call page end");
}

} // namespace tolvik
