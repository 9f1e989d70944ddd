#include "providers/chat/composer/composer_shared_content.h"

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

ComposerSharedContent::ComposerSharedContent(MessageInputState& state, ComposerSteps& steps)
    : _s(state), _steps(steps)
{
}

ComposerSharedContent::~ComposerSharedContent()
{
    QObject::disconnect(_stagingConnection);
}

ChatShareStagingStore* ComposerSharedContent::shareStaging()
{
    ChatShareStagingStore* now = _steps.deps().shareStaging ? _steps.deps().shareStaging() : nullptr;
    if (now != _staging.data()) {
        QObject::disconnect(_stagingConnection);
        _staging = now;
        if (now)
            _stagingConnection =
                QObject::connect(now, &ChatShareStagingStore::staged, &_s, [this] { onShareStaged(); });
    }
    return now;
}

void ComposerSharedContent::focusFieldLater()
{
    _focusTimer.cancel();
    const AliveGuard alive = _steps.aliveGuard();
    _focusTimer = Scheduler::instance().singleShot(kSharedFocusDelayMs, [this, alive] {
        if (alive.isAlive() && _s.isOnScreen())
            Q_EMIT _s.focusRequested();
    });
}

void ComposerSharedContent::checkForSharedContent()
{
    // Used once, by the first composer that starts.
    const std::optional<Json> handoff =
        _steps.deps().takeShareHandoff ? _steps.deps().takeShareHandoff() : ShareHandoffSlot::take();
    if (!handoff || !handoff->is_object() || !_s.isOnScreen())
        return;
    const QString text = sharedContentText(*handoff, "displayText");
    if (text.isEmpty())
        return;
    _steps.replaceText(text);
    _steps.held().hasContent = true;
    Q_EMIT _s.changed();
    focusFieldLater();
    _steps.showSnack({QStringLiteral("📤 Review and tap send to share"), ComposerSnackTone::plain, 3000, {}, {}});
}

void ComposerSharedContent::setReadOnly(bool readOnly)
{
    const bool opened = _readOnly && !readOnly;
    _readOnly = readOnly;
    // A share that waited while the room could not take it comes in now.
    if (opened)
        onShareStaged();
}

void ComposerSharedContent::onShareStaged()
{
    if (!_s.isOnScreen() || !_s.currentChatId() || _readOnly)
        return;
    ChatShareStagingStore* staging = shareStaging();
    if (!staging)
        return;
    // A payload staged for another room stays for that room's composer.
    std::optional<Json> payload = staging->consumeFor(*_s.currentChatId());
    if (payload)
        spawn(stageSharedContent(std::move(*payload)), "composer staged share");
}

QCoro::Task<void> ComposerSharedContent::stageShareForCurrentRoom()
{
    if (!_s.isOnScreen() || !_s.currentChatId() || _readOnly)
        co_return;
    ChatShareStagingStore* staging = shareStaging();
    if (!staging)
        co_return;
    std::optional<Json> payload = staging->consumeFor(*_s.currentChatId());
    if (payload)
        co_await stageSharedContent(std::move(*payload));
}

QCoro::Task<void> ComposerSharedContent::stageSharedContent(Json payload)
{
    if (!payload.is_object())
        co_return;
    const QString type = sharedContentText(payload, "type");
    if (type == u"text" || type == u"url") {
        const QString content = sharedContentText(payload, "content");
        if (content.isEmpty() || !_s.isOnScreen())
            co_return;
        _steps.replaceText(content);
        _steps.held().hasContent = true;
        Q_EMIT _s.changed();
        focusFieldLater();
        co_return;
    }
    const QStringList files = sharedContentFiles(payload);
    if (files.isEmpty())
        co_return;
    QPointer<MessageInputState> self(&_s);
    const QString caption = sharedContentText(payload, "caption");
    co_await _s.uploads().handleDroppedFiles(files);
    if (!self || !self->isOnScreen() || caption.isEmpty())
        co_return;
    _steps.replaceText(caption);
    _steps.held().hasContent = true;
    Q_EMIT _s.changed();
}

void ComposerSharedContent::applyComposeRequest(const QString& text, const std::optional<QString>& sourceMessageId,
                                            bool hasFile, bool hasMailAttachments)
{
    if (!_s.isOnScreen())
        return;
    _steps.replaceText(text);
    if (sourceMessageId)
        _s.external().holdComposeSource(sourceMessageId, hasFile, hasMailAttachments);
    _steps.held().hasContent = !text.isEmpty();
    Q_EMIT _s.changed();
    Q_EMIT _s.focusRequested();
}

} // namespace tolvik
