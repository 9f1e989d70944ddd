#pragma once

#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class ChatShareStagingStore;
class ComposerSteps;
class MessageInputState;

// Content from outside (composer_shared_content.cpp): the share extension's
// hand-off, shares staged for the room and outside compose requests. Each
// fills the composer only; the user sends. The field is focused 300 ms later.
class ComposerSharedContent final
{
public:
    static constexpr qint64 kSharedFocusDelayMs = 300;

    ComposerSharedContent(MessageInputState& state, ComposerSteps& steps);
    ~ComposerSharedContent();
    ComposerSharedContent(const ComposerSharedContent&) = delete;
    ComposerSharedContent& operator=(const ComposerSharedContent&) = delete;

    // While read-only a share staged for the room stays staged.
    void setReadOnly(bool readOnly);
    void checkForSharedContent();
    void onShareStaged();
    [[nodiscard]] QCoro::Task<void> stageSharedContent(Json payload);
    // An outside compose request for this room, its mention tokens already readable.
    void applyComposeRequest(const QString& text, const std::optional<QString>& sourceMessageId, bool hasFile,
                             bool hasMailAttachments);

    // The steps the state and the drafts take.
    // The account's store now, listened to for new shares (again after an account change).
    ChatShareStagingStore* shareStaging();
    // A share staged for the current room, after its stored draft.
    [[nodiscard]] QCoro::Task<void> stageShareForCurrentRoom();
    // The composer ended: the field is focused no more.
    void cancelFocus() { _focusTimer.cancel(); }

private:
    void focusFieldLater();

    MessageInputState& _s;
    ComposerSteps& _steps;
    QPointer<ChatShareStagingStore> _staging;
    QMetaObject::Connection _stagingConnection;
    bool _readOnly = false;
    TimerHandle _focusTimer;
};

} // namespace tolvik
