#include "core/calls/call_tile_inputs.h"

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

CallPersonControls defaultPersonControls(const CallPerson& person, const std::optional<QString>& pinned)
{
    CallPersonControls controls;
    controls.pinned = pinned == person.identity;
    return controls;
}

} // namespace

CallCardLayoutInputs callCardLayoutInputs(const QList<CallPerson>& roster, const std::optional<QString>& pinned)
{
    CallCardLayoutInputs inputs;
    const std::optional<CallCard> stage = selectStage(roster, pinned);
    if (stage)
        inputs.stage = CallGridTile{stage->key, *stage, true, defaultPersonControls(stage->person, pinned)};
    const QList<CallCard> cards = selectCallCards(roster, stage);
    inputs.tiles.reserve(cards.size());
    for (const CallCard& card : cards)
        inputs.tiles.append(CallGridTile{card.key, card, false, defaultPersonControls(card.person, pinned)});
    return inputs;
}

QString PeerAudio::toString() const
{
    return QStringLiteral("PeerAudio(volume: %1, mutedForMe: %2)")
        .arg(volume)
        .arg(mutedForMe ? QStringLiteral("true") : QStringLiteral("false"));
}

QString feedLabel(const CallPerson& person, std::optional<CallFeedKind> feed, const QString& name)
{
    const QString shown = name.isEmpty() ? person.name : name;
    return feed == CallFeedKind::screen ? shown + QStringLiteral("'s screen") : shown;
}

std::optional<CallFeedKind> callTileVideoKind(const CallPerson& person, std::optional<CallFeedKind> feed)
{
    if (person.isLocal && feed == CallFeedKind::screen)
        return std::nullopt;
    return feed;
}

CallTileMetrics CallTileMetrics::of(double side)
{
    const double s = std::max(side, 0.0);
    return CallTileMetrics{std::min(s * 0.12, 32.0), std::min(s * 0.36, 128.0), std::min(s * 0.1, 28.0),
                           std::min(s * 0.2, 48.0)};
}

bool callTileHasPin(std::optional<CallFeedKind> feed, bool onStage)
{
    return feed.has_value() || onStage;
}

bool CallStripVisibility::pinnedChanged(const std::optional<QString>& pinned)
{
    if (pinned == _pinned)
        return false;
    _pinned = pinned;
    if (!_hidden)
        return false;
    _hidden = false;
    return true;
}

QString callVideoKey(const QString& identity, bool screen)
{
    return QStringLiteral("video_") + identity + (screen ? QStringLiteral("_screen") : QStringLiteral("_camera"));
}

bool callAppInForeground(Qt::ApplicationState state)
{
    return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
}

bool CallVideoGeneration::foregroundChanged(bool foreground)
{
    if (!foreground) {
        _paused = true;
        return false;
    }
    if (!_paused)
        return false;
    _paused = false;
    ++_generation;
    return true;
}

QString outgoingLabel(const QString& calleeName, bool calleeAlerting, bool ended)
{
    if (ended)
        return QStringLiteral("Call ended");
    if (!calleeAlerting)
        return QStringLiteral("Connecting...");
    const QString name = calleeName.trimmed();
    return name.isEmpty() ? QStringLiteral("Ringing...") : QStringLiteral("Ringing ") + name + QStringLiteral("...");
}

CallConnectionBannerInputs connectionBannerInputs(bool connectionReconnecting, bool connectionDisconnected,
                                                  bool everConnected)
{
    return CallConnectionBannerInputs{connectionReconnecting, everConnected && connectionDisconnected};
}

CallBannerKind connectionBanner(const CallConnectionBannerInputs& inputs, bool reconnectingAllowed)
{
    if (inputs.disconnected)
        return CallBannerKind::disconnected;
    if (inputs.reconnecting && reconnectingAllowed)
        return CallBannerKind::reconnecting;
    return CallBannerKind::none;
}

QString connectionBannerText(CallBannerKind kind)
{
    switch (kind) {
    case CallBannerKind::none:
        return {};
    case CallBannerKind::reconnecting:
        return QStringLiteral("Reconnecting...");
    case CallBannerKind::disconnected:
        return QStringLiteral("Disconnected");
    }
    return {};
}

void CallReconnectingGate::setReconnecting(bool reconnecting, std::function<void()> allowedNow)
{
    if (reconnecting == _reconnecting)
        return;
    _reconnecting = reconnecting;
    _timer.cancel();
    _allowed = false;
    if (!reconnecting)
        return;
    _timer = _scheduler.singleShot(kWaitMs, [this, allowedNow = std::move(allowedNow)] {
        _allowed = true;
        if (allowedNow)
            allowedNow();
    });
}

QString callKindLabel(bool meeting, bool anyVideoLive)
{
    if (meeting)
        return QStringLiteral("Meeting");
    return anyVideoLive ? QStringLiteral("Video call") : QStringLiteral("Voice call");
}

} // namespace tolvik
