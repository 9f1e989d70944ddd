#include "providers/chat/composer/share_on_send_controller.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> shareOnSendRunCheck(QPointer<ShareOnSendController> controller, ShareOnSendController::Check check,
                                      QString roomId, QString text,
                                      std::function<void(QList<UnreadableLink>, QString)> store)
{
    QList<UnreadableLink> links;
    try {
        links = co_await check(roomId, text);
    } catch (const std::exception& error) {
        // A failed check shows nothing new; the send itself is not held up by it.
        logWarning("chat.send", QStringLiteral("unreadable links check: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (controller)
        store(std::move(links), roomId);
}

} // namespace

ShareOnSendController::ShareOnSendController(Check check, QObject* parent) : QObject(parent), _check(std::move(check))
{
}

ShareOnSendController::~ShareOnSendController()
{
    dispose();
    _alive.invalidate();
}

void ShareOnSendController::update(const QString& text, const std::optional<QString>& roomId)
{
    if (_disposed)
        return;
    _text = text;
    const QStringList keys = draftLinkKeys(text);
    if (roomId == _roomId && keys == _keys)
        return;
    _roomId = roomId;
    _keys = keys;
    _timer.cancel();
    const quint64 generation = ++_generation;
    Q_EMIT changed();
    if (!_roomId || _keys.isEmpty() || !_check)
        return;
    const AliveGuard alive = _alive.guard();
    _timer = Scheduler::instance().singleShot(kDebounceMs, [this, alive, generation] {
        if (alive)
            runCheck(generation);
    });
}

void ShareOnSendController::runCheck(quint64 generation)
{
    if (_disposed || generation != _generation || !_roomId)
        return;
    QPointer<ShareOnSendController> self(this);
    auto store = [self, generation](QList<UnreadableLink> links, QString roomId) {
        if (!self || self->_disposed || self->_generation != generation)
            return;
        self->_result = Result{std::move(links), std::move(roomId)};
        Q_EMIT self->changed();
    };
    spawn(shareOnSendRunCheck(self, _check, *_roomId, _text, std::move(store)), "unreadable links check");
}

QList<UnreadableLink> ShareOnSendController::links() const
{
    if (!_result || _keys.isEmpty() || _result->roomId != _roomId)
        return {};
    QList<UnreadableLink> shown;
    for (const UnreadableLink& link : _result->links) {
        if (_keys.contains(link.key()))
            shown.append(link);
    }
    return shown;
}

QList<UnreadableShareRequest> ShareOnSendController::shareFor(const QString& text) const
{
    return shareUnreadableFor(links(), _choices, text);
}

void ShareOnSendController::setSharing(const QString& linkKey, bool on)
{
    _choices.insert(linkKey, on);
    Q_EMIT changed();
}

void ShareOnSendController::reset()
{
    _choices.clear();
    Q_EMIT changed();
}

void ShareOnSendController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _timer.cancel();
}

} // namespace tolvik
