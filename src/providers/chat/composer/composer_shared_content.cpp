#include "providers/chat/composer/message_input_state.h"

#include "services/chat/share/share_staging.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

QString sharedContentText(const Json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The files a staged payload carries: its items for "multiple", else itself;
// "error" items and items without a path give none.
QStringList sharedContentFiles(const Json& payload)
{
    const QString type = sharedContentText(payload, "type");
    QList<Json> items;
    if (type == u"multiple") {
        const auto list = payload.find("items");
        if (list != payload.end() && list->is_array()) {
            for (const Json& item : *list) {
                if (item.is_object() && sharedContentText(item, "type") != u"error")
                    items.append(item);
            }
        }
    } else if (!type.isEmpty() && type != u"error") {
        items.append(payload);
    }
    QStringList paths;
    for (const Json& item : std::as_const(items)) {
        const QString path = sharedContentText(item, "filePath");
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

} // namespace

ChatShareStagingStore* MessageInputState::shareStaging()
{
    ChatShareStagingStore* now = _deps.shareStaging ? _deps.shareStaging() : nullptr;
    if (now != _staging.data()) {
        disconnect(_stagingConnection);
        _staging = now;
        if (now)
            _stagingConnection = connect(now, &ChatShareStagingStore::staged, this, &MessageInputState::onShareStaged);
    }
    return now;
}

void MessageInputState::focusFieldLater()
{
    _focusTimer.cancel();
    std::weak_ptr<bool> alive = _alive;
    _focusTimer = Scheduler::instance().singleShot(kSharedFocusDelayMs, [this, alive] {
        if (alive.lock() && onScreen())
            Q_EMIT focusRequested();
    });
}

void MessageInputState::checkForSharedContent()
{
    // Used once, by the first composer that starts.
    const std::optional<Json> handoff = _deps.takeShareHandoff ? _deps.takeShareHandoff() : ShareHandoffSlot::take();
    if (!handoff || !handoff->is_object() || _ended)
        return;
    const QString text = sharedContentText(*handoff, "displayText");
    if (text.isEmpty())
        return;
    replaceText(text);
    _hasContent = true;
    Q_EMIT changed();
    focusFieldLater();
    showSnack({QStringLiteral("📤 Review and tap send to share"), ComposerSnackTone::plain, 3000, {}, {}});
}

void MessageInputState::setReadOnly(bool readOnly)
{
    const bool opened = _readOnly && !readOnly;
    _readOnly = readOnly;
    // A share that waited while the room could not take it comes in now.
    if (opened)
        onShareStaged();
}

void MessageInputState::onShareStaged()
{
    if (!onScreen() || !_currentChatId || _readOnly)
        return;
    ChatShareStagingStore* staging = shareStaging();
    if (!staging)
        return;
    // A payload staged for another room stays for that room's composer.
    std::optional<Json> payload = staging->consumeFor(*_currentChatId);
    if (payload)
        spawn(stageSharedContent(std::move(*payload)), "composer staged share");
}

QCoro::Task<void> MessageInputState::stageShareForCurrentRoom()
{
    if (!onScreen() || !_currentChatId || _readOnly)
        co_return;
    ChatShareStagingStore* staging = shareStaging();
    if (!staging)
        co_return;
    std::optional<Json> payload = staging->consumeFor(*_currentChatId);
    if (payload)
        co_await stageSharedContent(std::move(*payload));
}

QCoro::Task<void> MessageInputState::stageSharedContent(Json payload)
{
    if (!payload.is_object())
        co_return;
    const QString type = sharedContentText(payload, "type");
    if (type == u"text" || type == u"url") {
        const QString content = sharedContentText(payload, "content");
        if (content.isEmpty() || !onScreen())
            co_return;
        replaceText(content);
        _hasContent = true;
        Q_EMIT changed();
        focusFieldLater();
        co_return;
    }
    const QStringList files = sharedContentFiles(payload);
    if (files.isEmpty())
        co_return;
    QPointer<MessageInputState> self(this);
    const QString caption = sharedContentText(payload, "caption");
    co_await handleDroppedFiles(files);
    if (!self || !self->onScreen() || caption.isEmpty())
        co_return;
    self->replaceText(caption);
    self->_hasContent = true;
    Q_EMIT self->changed();
}

void MessageInputState::applyComposeRequest(const QString& text, const std::optional<QString>& sourceMessageId,
                                            bool hasFile, bool hasMailAttachments)
{
    if (_ended)
        return;
    replaceText(text);
    if (sourceMessageId) {
        _externalSourceMessageId = sourceMessageId;
        _externalSourceHasFile = hasFile;
        _externalSourceHasMailAttachments = hasMailAttachments;
    }
    _hasContent = !text.isEmpty();
    Q_EMIT changed();
    Q_EMIT focusRequested();
}

} // namespace tolvik
