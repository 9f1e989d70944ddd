#include "models/agents/sent_message_window.h"

#include "utils/time/clock.h"

namespace tolvik {

void SentMessageWindow::record(const QString& messageId)
{
    const Instant now = Clock::instance().now();
    forgetOld(now);
    // A second record moves the send's time forward.
    _sent.removeIf([&messageId](const QPair<QString, Instant>& entry) { return entry.first == messageId; });
    _sent.append({messageId, now});
}

QSet<QString> SentMessageWindow::current()
{
    forgetOld(Clock::instance().now());
    QSet<QString> ids;
    for (const auto& [id, at] : _sent)
        ids.insert(id);
    return ids;
}

void SentMessageWindow::forgetOld(Instant now)
{
    while (!_sent.isEmpty() && now.millisSince(_sent.first().second) > _windowMs)
        _sent.removeFirst();
}

} // namespace tolvik
