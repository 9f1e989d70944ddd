#include "providers/chat/rooms/shared_items_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/link_preview/shared_items_reader.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"

#include <QTimer>

namespace tolvik {
std::optional<SharedItemRef> sharedItemRefFromKey(const QString& key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString type = key.left(colon);
    const QString id = key.mid(colon + 1);
    if (id.isEmpty())
        return std::nullopt;
    for (const SharedItemType candidate : {SharedItemType::task, SharedItemType::document, SharedItemType::meeting}) {
        if (sharedItemTypeName(candidate) == type)
            return SharedItemRef{id, candidate};
    }
    return std::nullopt;
}

SharedItemsNotifier::SharedItemsNotifier(SharedItemsSources sources)
    : StateNotifier(SharedItemsMap{}), _sources(std::move(sources))
{
}

SharedItemsNotifier::~SharedItemsNotifier()
{
    teardown();
}

void SharedItemsNotifier::onDispose()
{
    teardown();
    ++_generation;
}

void SharedItemsNotifier::teardown()
{
    if (_removeReconnect)
        std::exchange(_removeReconnect, {})();
    if (_removeChanges)
        std::exchange(_removeChanges, {})();
}

void SharedItemsNotifier::setUser(const std::optional<QString>& userId)
{
    if (_built && userId == _userId)
        return;
    _userId = userId;
    build();
}

void SharedItemsNotifier::build()
{
    _built = true;
    ++_generation;
    teardown();
    _queued.clear();
    _queuedKeys.clear();
    _inFlight.clear();
    _answered.clear();
    _askAgain.clear();
    _rawByKey.clear();
    _flushScheduled = false;
    setState({});
    if (!_userId)
        return;
    if (_sources.changes)
        _removeChanges = _sources.changes([this](const QString& key) { itemChanged(key); });
    if (_sources.onReconnect)
        _removeReconnect = _sources.onReconnect([this] { onReconnect(); });
    restore(*_userId);
}

void SharedItemsNotifier::restore(const QString& userId)
{
    const Json cached = _sources.cache.sharedItems(userId);
    if (!cached.is_object() || cached.empty())
        return;
    SharedItemsMap next;
    for (auto it = cached.begin(); it != cached.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!_rawByKey.contains(key))
            _rawByKey.insert(key, it.value());
        next.insert(key, it.value().is_null() ? std::nullopt : parseSharedItem(it.value()));
    }
    const SharedItemsMap& current = state();
    for (auto it = current.begin(); it != current.end(); ++it)
        next.insert(it.key(), it.value());
    setState(std::move(next));
}

void SharedItemsNotifier::want(const QList<SharedItemRef>& references)
{
    QList<SharedItemRef> toAsk;
    for (const SharedItemRef& ref : references) {
        const QString key = sharedItemKey(ref);
        ++_wants[key];
        if (!_answered.contains(key))
            toAsk.append(ref);
    }
    if (_userId)
        ask(toAsk);
}

void SharedItemsNotifier::release(const QList<SharedItemRef>& references)
{
    for (const SharedItemRef& ref : references) {
        const QString key = sharedItemKey(ref);
        const auto it = _wants.find(key);
        if (it == _wants.end())
            continue;
        if (--it.value() <= 0)
            _wants.erase(it);
    }
}

void SharedItemsNotifier::itemChanged(const QString& key)
{
    if (!state().contains(key))
        return;
    if (const std::optional<SharedItemRef> ref = sharedItemRefFromKey(key))
        ask({*ref});
}

void SharedItemsNotifier::ask(const QList<SharedItemRef>& references)
{
    for (const SharedItemRef& ref : references) {
        const QString key = sharedItemKey(ref);
        if (_queuedKeys.contains(key))
            continue;
        if (_inFlight.contains(key)) {
            _askAgain.insert(key);
            continue;
        }
        _inFlight.insert(key);
        _queuedKeys.insert(key);
        _queued.append(ref);
    }
    if (_flushScheduled || _queued.isEmpty())
        return;
    _flushScheduled = true;
    // Every ask of this event-loop turn goes out in one flush.
    QTimer::singleShot(0, this, [this, generation = _generation] { flush(generation); });
}

void SharedItemsNotifier::flush(int generation)
{
    if (generation != _generation || isDisposed())
        return;
    _flushScheduled = false;
    const QList<SharedItemRef> queued = std::exchange(_queued, {});
    _queuedKeys.clear();
    for (qsizetype at = 0; at < queued.size(); at += kBatchSize)
        spawn(read(queued.mid(at, kBatchSize), generation), "shared items read");
}

QCoro::Task<void> SharedItemsNotifier::read(QList<SharedItemRef> references, int generation)
{
    const std::optional<QString> userId = _userId;
    QPointer<SharedItemsNotifier> self(this);
    std::optional<QList<Json>> answer;
    if (_sources.reader)
        answer = co_await _sources.reader(references);
    // A rebuild (another user) or disposal meanwhile: the answer is not this state's.
    if (!self || self->isDisposed() || generation != _generation || !userId || _userId != userId)
        co_return;
    QStringList keys;
    for (const SharedItemRef& ref : references) {
        keys.append(sharedItemKey(ref));
        _inFlight.remove(keys.last());
    }
    if (answer) {
        QHash<QString, std::pair<SharedItem, Json>> found;
        for (const Json& raw : *answer) {
            if (const std::optional<SharedItem> item = parseSharedItem(raw)) {
                const SharedItemBase& base = sharedItemBase(*item);
                const SharedItemType type = std::holds_alternative<SharedTask>(*item)       ? SharedItemType::task
                                            : std::holds_alternative<SharedDocument>(*item) ? SharedItemType::document
                                                                                            : SharedItemType::meeting;
                found.insert(sharedItemKey(SharedItemRef{base.id, type}), {*item, raw});
            }
        }
        SharedItemsMap next = state();
        for (const QString& key : keys) {
            const auto it = found.constFind(key);
            next.insert(key, it == found.constEnd() ? std::nullopt : std::optional<SharedItem>(it->first));
            _rawByKey.insert(key, it == found.constEnd() ? Json() : it->second);
            _answered.insert(key);
        }
        setState(std::move(next));
        Json cache = Json::object();
        for (auto it = _rawByKey.constBegin(); it != _rawByKey.constEnd(); ++it)
            cache[it.key().toStdString()] = it.value();
        _sources.cache.putSharedItems(*userId, cache);
    }
    QList<SharedItemRef> again;
    for (int i = 0; i < keys.size(); ++i) {
        if (_askAgain.remove(keys.at(i)) && state().contains(keys.at(i)))
            again.append(references.at(i));
    }
    if (!again.isEmpty())
        ask(again);
}

void SharedItemsNotifier::onReconnect()
{
    for (auto it = _answered.begin(); it != _answered.end();) {
        if (_wants.contains(*it))
            ++it;
        else
            it = _answered.erase(it);
    }
    QList<SharedItemRef> wanted;
    for (auto it = _wants.constBegin(); it != _wants.constEnd(); ++it) {
        if (const std::optional<SharedItemRef> ref = sharedItemRefFromKey(it.key()))
            wanted.append(*ref);
    }
    ask(wanted);
}

const Provider<SharedItemsNotifier> sharedItemsProvider{"sharedItemsProvider", [](StateContainer& c) {
    // Signed out the items are read as they come (and fail), with no live changes or reconnects.
    AccountSession* session = sessionOf(c);
    SharedItemsSources sources;
    // The account's token: the holder is made again for the next account.
    sources.reader = [tokens = sessionTokensOf(c)](QList<SharedItemRef> refs) {
        return fetchSharedItems(tokens, std::move(refs));
    };
    ChatGateway* gateway = session ? &session->gateway() : nullptr;
    sources.onReconnect = [gateway](std::function<void()> hook) -> std::function<void()> {
        if (!gateway)
            return [] {};
        return gateway->onReconnect(std::move(hook));
    };
    ChatInboxRouter* inbox = session ? &session->inboxRouter() : nullptr;
    sources.changes = [inbox](std::function<void(const QString&)> handler) -> std::function<void()> {
        if (!inbox)
            return [] {};
        // Meeting changes come from the inbox; task and document streams call itemChanged.
        return listenToInboxStream(*inbox, &ChatInboxRouter::meetings, [handler](const InboxEvent& event) {
            if (event.kind != QLatin1String("meetings.meeting") || !event.data.is_object())
                return;
            const auto id = event.data.find("id");
            if (id != event.data.end() && id->is_string())
                handler(QStringLiteral("meeting:") + QString::fromStdString(id->get<std::string>()));
        });
    };
    auto notifier = std::make_unique<SharedItemsNotifier>(std::move(sources));
    AuthNotifier& auth = c.read(authProvider);
    notifier->setUser(auth.state().signedInUserId());
    SharedItemsNotifier* raw = notifier.get();
    listen(auth, raw, [raw](const AppAuthState& state) { raw->setUser(state.signedInUserId()); });
    return notifier;
}};

} // namespace tolvik
