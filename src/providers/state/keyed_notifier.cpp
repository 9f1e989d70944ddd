#include "providers/state/keyed_notifier.h"

#include <vector>

namespace tolvik {

KeyedNotifierBase::WatchToken KeyedNotifierBase::watchKey(const QString& id, ChangeFields fields,
                                                          std::function<void()> onDirty)
{
    checkUsable("watch a key of");
    const WatchToken token = ++_lastToken;
    _keyWatchers[id].insert(token, KeyWatcher{fields, std::move(onDirty)});
    ++_keyWatcherCount;
    return token;
}

void KeyedNotifierBase::unwatchKey(const QString& id, WatchToken token)
{
    const auto it = _keyWatchers.find(id);
    if (it == _keyWatchers.end())
        return;
    if (it->remove(token))
        --_keyWatcherCount;
    if (it->isEmpty())
        _keyWatchers.erase(it);
}

void KeyedNotifierBase::noteChanges(const KeyChanges& changes)
{
    _pending.merge(changes);
    if (_keyWatcherCount == 0 || changes.isEmpty())
        return;
    // Copies: going stale must not be able to pull a watcher out from under the loop.
    std::vector<std::function<void()>> concerned;
    if (changes.everything()) {
        for (const auto& watchers : std::as_const(_keyWatchers)) {
            for (const KeyWatcher& watcher : watchers)
                concerned.push_back(watcher.onDirty);
        }
    } else {
        for (auto it = changes.byId().cbegin(); it != changes.byId().cend(); ++it) {
            const auto watchers = _keyWatchers.constFind(it.key());
            if (watchers == _keyWatchers.cend())
                continue;
            for (const KeyWatcher& watcher : *watchers) {
                if ((watcher.fields & it.value()) != 0)
                    concerned.push_back(watcher.onDirty);
            }
        }
    }
    for (const auto& onDirty : concerned)
        onDirty();
}

bool KeyedNotifierBase::takeKeyedChange(bool differs)
{
    _delivered.clear();
    if (differs)
        std::swap(_delivered, _pending);
    else
        _pending.clear();
    return differs;
}

void KeyedNotifierBase::onDispose()
{
    _keyWatchers.clear();
    _keyWatcherCount = 0;
    _pending.clear();
    _delivered.clear();
}

} // namespace tolvik
