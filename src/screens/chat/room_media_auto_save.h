#pragma once

#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class SerialQueue;
struct ChatMessage;

struct RoomMediaAutoSaveDeps
{
    // Read again before every save; none: the device preference.
    std::function<bool()> isEnabled;
    // None: whether the device lets media into its photo library.
    std::function<bool()> hasLibraryAccess;
    // One save into the photo library (say, ChatMediaSaves::saveIntoLibrary); required.
    std::function<QCoro::Task<void>(ChatMessage message)> save;
};

// Saves the images and videos others send into the photo library while a room
// is open and saving all media is on. Per room visit each message is tried
// once, and only those created at or after the earliest message loaded when
// the visit's first transcript came, so older history paged in later is never
// saved. Saves run one after another, batch after batch; a run already queued
// goes on after its owner is gone and stops only when the setting goes off.
class RoomMediaAutoSave
{
public:
    // Throws std::invalid_argument without a save.
    explicit RoomMediaAutoSave(RoomMediaAutoSaveDeps deps);
    ~RoomMediaAutoSave();
    RoomMediaAutoSave(const RoomMediaAutoSave&) = delete;
    RoomMediaAutoSave& operator=(const RoomMediaAutoSave&) = delete;

    // A new visit: nothing tried, no baseline.
    void roomSwitched();
    // Takes the room's new candidates from `transcript` and queues them as one
    // batch, in transcript order; answers the batch (empty when nothing is due).
    QList<ChatMessage> take(const std::optional<QString>& roomId, const QList<ChatMessage>& transcript,
                            const QString& userId, bool enabled);

    std::optional<Instant> baseline() const { return _baseline; }
    bool isIdle() const;

private:
    RoomMediaAutoSaveDeps _deps;
    QSet<QString> _attempted;
    std::optional<Instant> _baseline;
    std::shared_ptr<SerialQueue> _chain;
};

} // namespace tolvik
