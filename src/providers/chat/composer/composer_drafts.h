#pragma once

#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class MessageInputState;

// The composer's drafts per room (message_input_drafts.cpp): debounced
// previews and stored rows, and the load on a room switch.
class ComposerDrafts final
{
public:
    // After the last change: the room list's preview at 1 s, the stored row at 2 s.
    static constexpr qint64 kDraftPreviewMs = 1000;
    static constexpr qint64 kDraftSaveMs = 2000;

    explicit ComposerDrafts(MessageInputState& state);
    ComposerDrafts(const ComposerDrafts&) = delete;
    ComposerDrafts& operator=(const ComposerDrafts&) = delete;

    // To be called after every change of the pending attachments: the stored
    // row follows after 2 s, the room list's attachment preview at once.
    void onAttachmentsChanged();
    // Draft loads still waiting for the database.
    int loadsRunning() const { return _loadsRunning; }

private:
    friend class MessageInputState;
    friend class ComposerExternalSend;

    bool isDraftAuthors() const;
    void cancelDraftTimers();
    QList<Json> attachmentsPreview() const;
    void onDraftTextChanged();
    void saveDraftForChat(const QString& chatId);
    [[nodiscard]] QCoro::Task<void> writeDraft(QString chatId, QString text, std::optional<QString> attachments,
                                               std::optional<QString> mentions, QList<Json> preview,
                                               std::optional<QString> ownerId);
    void loadDraftForCurrentChat();
    [[nodiscard]] QCoro::Task<void> loadDraft(QString chatId, std::optional<QString> ownerId, bool hadText);

    MessageInputState& _s;
    TimerHandle _draftSaveTimer;
    TimerHandle _draftPreviewTimer;
    int _loadsRunning = 0;
};

} // namespace tolvik
