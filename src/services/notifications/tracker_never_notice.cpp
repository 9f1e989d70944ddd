#include "services/notifications/tracker_never_notice.h"

#include <utility>

namespace tolvik {
namespace tracker_never_notice_detail {

struct HeldAnswer
{
    QString key;
    TrackerNeverAnswer answer;
};

struct TrackerNoticeState
{
    TrackerNeverNotice::Listener listener;
    std::optional<HeldAnswer> held;
};

TrackerNoticeState& trackerNoticeState()
{
    static TrackerNoticeState state;
    return state;
}

} // namespace tracker_never_notice_detail

bool TrackerNeverNotice::handles(const std::optional<QString>& payload)
{
    return payload && payload->startsWith(kPayloadPrefix);
}

void TrackerNeverNotice::answered(const QString& payload, const std::optional<QString>& actionId)
{
    if (!payload.startsWith(kPayloadPrefix))
        return;
    const QString key = payload.mid(kPayloadPrefix.size());
    TrackerNeverAnswer answer = TrackerNeverAnswer::open;
    if (actionId == u"tracker_never_confirm")
        answer = TrackerNeverAnswer::confirm;
    else if (actionId == u"tracker_never_change")
        answer = TrackerNeverAnswer::change;
    auto& state = tracker_never_notice_detail::trackerNoticeState();
    if (state.listener)
        state.listener(key, answer);
    else
        state.held = tracker_never_notice_detail::HeldAnswer{key, answer};
}

void TrackerNeverNotice::setOnAnswer(Listener listener)
{
    auto& state = tracker_never_notice_detail::trackerNoticeState();
    state.listener = std::move(listener);
    if (state.listener && state.held) {
        const auto held = std::exchange(state.held, std::nullopt);
        state.listener(held->key, held->answer);
    }
}

void TrackerNeverNotice::resetForTesting()
{
    tracker_never_notice_detail::trackerNoticeState() = {};
}

} // namespace tolvik
