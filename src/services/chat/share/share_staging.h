#pragma once

#include "utils/json/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;
class Preferences;

// Hands one shared payload to the composer of one room: shares into a single
// room are staged and the room's composer takes them in, unsent.
class ChatShareStagingStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    static ChatShareStagingStore& of(AccountSession& session);

    // Replaces whatever was staged, for any room.
    void stage(const QString& roomId, Json payload);
    bool isPendingFor(const QString& roomId) const;
    // Whether any room's payload waits to be taken.
    bool holdsPayload() const { return _payload.has_value(); }
    // The payload staged for this room, once; none for another room (which keeps its payload).
    std::optional<Json> consumeFor(const QString& roomId);

Q_SIGNALS:
    void staged();

private:
    std::optional<QString> _roomId;
    std::optional<Json> _payload;
};

// What a share extension handed over when it opened a chat ("chatId",
// "source", "contentType", "content", "displayText", "imagePath"/"filePath"):
// one slot for the process, taken once by the first composer that starts.
// Nothing fills it on this platform unless a hand-off link brings one.
class ShareHandoffSlot
{
public:
    ShareHandoffSlot() = delete;
    static void put(Json handoff);
    static std::optional<Json> take();
};

// The payload of a share that was not sent, kept in the preferences.
class ShareDraftStore
{
public:
    static constexpr const char* kKey = "pending_share_draft_v1";

    ShareDraftStore() = delete;
    // Failures are ignored.
    static void save(const Json& payload, Preferences* prefs = nullptr);
    // With `reportErrors`, a removal the store could not write throws
    // std::runtime_error("The share draft could not be deleted").
    static void clear(bool reportErrors = false, Preferences* prefs = nullptr);
};

// Share-target shortcuts and the share-extension container: this platform has
// neither, so sign-out has no shortcuts to withdraw and intake finds nothing.
class ShareShortcutsService
{
public:
    ShareShortcutsService() = delete;
    static void signOut() {}
};

} // namespace tolvik
