#include "services/calls/media/call_media_client.h"

namespace tolvik {

QString mediaDisconnectReasonName(MediaDisconnectReason reason)
{
    switch (reason) {
    case MediaDisconnectReason::clientInitiated:
        return QStringLiteral("clientInitiated");
    case MediaDisconnectReason::duplicateIdentity:
        return QStringLiteral("duplicateIdentity");
    case MediaDisconnectReason::participantRemoved:
        return QStringLiteral("participantRemoved");
    case MediaDisconnectReason::roomDeleted:
        return QStringLiteral("roomDeleted");
    case MediaDisconnectReason::signalClosed:
        return QStringLiteral("signalClose");
    case MediaDisconnectReason::joinFailure:
        return QStringLiteral("joinFailure");
    case MediaDisconnectReason::stateMismatch:
        return QStringLiteral("stateMismatch");
    case MediaDisconnectReason::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void CallMediaRoom::setVideoListener(std::function<void(const MediaVideoFrame&)> /*listener*/) {}

QCoro::Task<void> CallMediaRoom::publishScreenShare(MediaScreenCapture /*capture*/, MediaScreenSharePublish /*publish*/)
{
    throw std::runtime_error("this media client cannot share the screen");
    co_return;
}

QCoro::Task<void> CallMediaRoom::disableScreenShare()
{
    co_return;
}

QCoro::Task<void> CallMediaRoom::setPublicationHighestQuality(QString /*identity*/, QString /*sid*/)
{
    co_return;
}

QCoro::Task<QList<MediaScreenShareListing>> CallMediaClient::screenShareListing(QSize /*thumbnail*/)
{
    throw std::runtime_error("this media client cannot list screens");
    co_return {};
}

bool CallMediaClient::claimWarmUp(const QString& url, Instant now)
{
    constexpr qint64 kGapMs = 60'000;
    const auto it = _warmedAt.constFind(url);
    if (it != _warmedAt.constEnd() && now.millisSince(*it) < kGapMs)
        return false;
    _warmedAt.insert(url, now);
    return true;
}

} // namespace tolvik
