// The composer's drafts per room: debounced previews and stored rows, the load
// on a room switch, and the seat mentions that follow the text.
#include "providers/chat/composer/composer_drafts.h"

#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_draft_store.h"
#include "database/sqlite_error.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

namespace tolvik {

ComposerDrafts::ComposerDrafts(MessageInputState& state, ComposerSteps& steps)
    : _s(state), _steps(steps)
{
}

TimerHandle ComposerDrafts::later(qint64 delayMs, std::function<void()> run)
{
    return Scheduler::instance().singleShot(delayMs, std::move(run));
}

bool ComposerDrafts::isDraftAuthors() const
{
    if (!_steps.deps().signedInUserId)
        return true;
    return _steps.deps().signedInUserId() == _s.draftOwnerId();
}

void ComposerDrafts::cancelDraftTimers()
{
    _draftSaveTimer.cancel();
    _draftPreviewTimer.cancel();
}

QList<Json> ComposerDrafts::attachmentsPreview() const
{
    QList<Json> out;
    for (const PendingAttachment& a : _steps.held().pendingAttachments) {
        Json item = Json::object();
        item["message_type"] = messageTypeName(a.type).toStdString();
        item["file_name"] = a.fileName.toStdString();
        out.append(std::move(item));
    }
    return out;
}

void ComposerDrafts::onDraftTextChanged()
{
    if (_steps.held().suppressDraftSync || !_s.isOnScreen())
        return;
    if (_s.text().trimmed().isEmpty()) {
        cancelDraftTimers();
        if (_s.currentChatId())
            saveDraftForChat(*_s.currentChatId());
        return;
    }
    cancelDraftTimers();
    const AliveGuard alive = _steps.aliveGuard();
    _draftPreviewTimer = later(kDraftPreviewMs, [this, alive] {
        if (!alive.isAlive() || !_s.isOnScreen() || !_s.currentChatId() || !isDraftAuthors())
            return;
        if (_steps.deps().draftPreview)
            _steps.deps().draftPreview(*_s.currentChatId(), _s.text().trimmed());
    });
    // Saves whatever room is current when it fires.
    _draftSaveTimer = later(kDraftSaveMs, [this, alive] {
        if (alive.isAlive() && _s.isOnScreen() && _s.currentChatId())
            saveDraftForChat(*_s.currentChatId());
    });
}

void ComposerDrafts::onAttachmentsChanged()
{
    if (!_s.isOnScreen() || !_s.currentChatId())
        return;
    _draftSaveTimer.cancel();
    const AliveGuard alive = _steps.aliveGuard();
    _draftSaveTimer = later(kDraftSaveMs, [this, alive] {
        if (alive.isAlive() && _s.isOnScreen() && _s.currentChatId())
            saveDraftForChat(*_s.currentChatId());
    });
    if (_steps.deps().draftAttachmentsPreview)
        _steps.deps().draftAttachmentsPreview(*_s.currentChatId(), attachmentsPreview());
}

void ComposerDrafts::saveDraftForChat(const QString& chatId)
{
    if (!_s.isOnScreen() || _steps.held().suppressDraftSync || !isDraftAuthors())
        return;
    // Read now: a room switch right after must not change what the old room keeps.
    const QString trimmed = _s.text().trimmed();
    const std::optional<QString> attachments = encodeDraftAttachments(_steps.held().pendingAttachments);
    const std::optional<QString> mentions =
        encodeDraftSeatMentions(retainedSeatMentions(_s.mentions().seatMentions(), trimmed));
    spawn(writeDraft(chatId, {trimmed, attachments, mentions, attachmentsPreview(), _s.draftOwnerId()}),
          "composer room draft");
}

QCoro::Task<void> ComposerDrafts::writeDraft(QString chatId, DraftRow row)
{
    const AliveGuard alive = _steps.aliveGuard();
    ChatDraftStore* kept = _steps.draftStore();
    if (!kept)
        co_return;
    ChatDraftStore& store = *kept;
    const quint64 mine = ++_writes;
    _latestWrite[chatId] = mine;
    const bool removing = row.text.isEmpty() && !row.attachments;
    std::exception_ptr failure;
    try {
        if (removing)
            co_await store.deleteDraftOrFail(chatId);
        else
            co_await store.saveDraftOrFail(chatId, row.text, std::nullopt, row.attachments, row.mentions);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.isAlive())
        co_return;
    if (_latestWrite[chatId] != mine)
        co_return; // a later write of the room decides what it keeps
    if (failure) {
        qCWarning(logCategory("chat.draft")).noquote() << "a draft was not kept:" << durableWriteFailureText(failure);
        draftUnkept(chatId, std::move(row), failure);
        co_return;
    }
    _unkept.erase(chatId);
    if (_unkept.empty()) {
        _draftRetryTimer.cancel();
        _toldUnkept = false;
    }
    if (!_s.isOnScreen() || !_steps.accountStill(row.ownerId))
        co_return;
    if (removing) {
        if (_steps.deps().draftPreview)
            _steps.deps().draftPreview(chatId, QString());
        if (_steps.deps().draftAttachmentsPreview)
            _steps.deps().draftAttachmentsPreview(chatId, {});
        co_return;
    }
    // A text is previewed by the 1 s timer; a text emptied beside files
    // leaves no old words on the room's row.
    if (row.text.isEmpty() && _steps.deps().draftPreview)
        _steps.deps().draftPreview(chatId, QString());
    if (_steps.deps().draftAttachmentsPreview)
        _steps.deps().draftAttachmentsPreview(chatId, row.preview);
}

void ComposerDrafts::draftUnkept(const QString& chatId, DraftRow row, const std::exception_ptr& failure)
{
    _unkept[chatId] = std::move(row);
    if (!_s.isOnScreen())
        return;
    if (!_toldUnkept) {
        // Said at once and left up: the text is only in this window until the disk takes it.
        _toldUnkept = true;
        _steps.showSnack({durableWriteFailureText(failure)
                          + QStringLiteral(" Your draft stays here and is saved once there is room."),
                      ComposerSnackTone::warning, 0, {}, {}});
    }
    if (_draftRetryTimer.isActive())
        return;
    _draftRetryTimer = later(kDraftRetryMs, [this] {
        if (_s.isOnScreen())
            retryUnkept();
    });
}

void ComposerDrafts::retryUnkept()
{
    // Another account's drafts are not written into this one's store.
    std::erase_if(_unkept, [this](const auto& item) { return !_steps.accountStill(item.second.ownerId); });
    const std::map<QString, DraftRow> waiting = _unkept;
    for (const auto& [chatId, row] : waiting)
        spawn(writeDraft(chatId, row), "composer draft written again");
}

void ComposerDrafts::flushUnkept()
{
    _draftRetryTimer.cancel();
    retryUnkept();
}

QStringList ComposerDrafts::unkeptRooms() const
{
    QStringList rooms;
    for (const auto& [chatId, row] : _unkept)
        rooms.append(chatId);
    return rooms;
}

void ComposerDrafts::loadDraftForCurrentChat()
{
    if (_steps.deps().signedInUserId)
        _steps.setDraftOwner(_steps.deps().signedInUserId());
    if (!_s.currentChatId()) {
        // No room: the text and the files stay for whichever room comes next.
        _s.mentions().clearSeatMentions();
        _s.mentions().onTagsMaybeChanged();
        return;
    }
    QString remembered = _steps.deps().inMemoryDraft ? _steps.deps().inMemoryDraft(*_s.currentChatId()) : QString();
    // A draft the disk refused is the room's newest: it comes back as it was left.
    if (const auto unkept = _unkept.find(*_s.currentChatId()); unkept != _unkept.end())
        remembered = unkept->second.text;
    cancelDraftTimers();
    _steps.held().pendingAttachments.clear();
    _s.mentions().clearSeatMentions();
    _steps.held().previewCaptions.reset();
    _steps.held().suppressDraftSync = true;
    _steps.replaceText(remembered);
    _steps.held().suppressDraftSync = false;
    _s.mentions().resetNamedForRoom();
    _steps.held().hasContent = !remembered.isEmpty();
    Q_EMIT _s.changed();
    spawn(loadDraft(*_s.currentChatId(), _s.draftOwnerId(), !remembered.isEmpty()), "composer draft load");
}

QCoro::Task<void> ComposerDrafts::loadDraft(QString chatId, std::optional<QString> ownerId, bool hadText)
{
    ++_loadsRunning;
    const AliveGuard alive = _steps.aliveGuard();
    ChatDraftStore* store = _steps.draftStore();
    std::optional<ChatDraftStore::Draft> draft;
    if (store)
        draft = co_await store->getDraft(chatId);
    if (!alive.isAlive())
        co_return;
    --_loadsRunning;
    if (!_s.isOnScreen() || _s.currentChatId() != chatId || !_steps.accountStill(ownerId))
        co_return;
    if (const auto unkept = _unkept.find(chatId);
        unkept != _unkept.end() && _steps.accountStill(unkept->second.ownerId))
        draft = ChatDraftStore::Draft{unkept->second.text, std::nullopt, unkept->second.attachments,
                                      unkept->second.mentions};
    if (draft) {
        const QString storedText = draft->draftText.value_or(QString());
        if (!hadText && !storedText.isEmpty()) {
            _steps.held().suppressDraftSync = true;
            _steps.replaceText(storedText);
            _steps.held().suppressDraftSync = false;
        }
        const QList<PendingAttachment> restored = decodeDraftAttachments(draft->draftAttachments);
        _steps.held().pendingAttachments.append(restored);
        _s.mentions().appendSeatMentions(decodeDraftSeatMentions(draft->draftMentions));
        _s.mentions().onTagsMaybeChanged();
        if (!_s.text().isEmpty() || !restored.isEmpty())
            _steps.held().hasContent = true;
        Q_EMIT _s.changed();
    }
    // A share staged for this room comes after the stored draft, so its text wins.
    co_await _s.shared().stageShareForCurrentRoom();
}

} // namespace tolvik
