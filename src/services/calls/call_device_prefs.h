#pragma once

#include "utils/async/serial_queue.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// What this device remembers of the user's calls: the devices last picked and
// the volumes. Stored per user as one JSON text, never synced.
struct CallDevicePrefs
{
    std::optional<QString> microphoneId;
    std::optional<QString> speakerId;
    std::optional<QString> cameraId;
    int inputVolume = 100;
    int outputVolume = 100;
    QMap<QString, int> peerVolumes; // user id -> volume; a person at 100 has no entry

    bool operator==(const CallDevicePrefs&) const = default;
    QString toString() const;

    // Only the fields given change; an id cannot be cleared this way.
    struct Changes
    {
        std::optional<QString> microphoneId;
        std::optional<QString> speakerId;
        std::optional<QString> cameraId;
        std::optional<int> inputVolume;
        std::optional<int> outputVolume;
        std::optional<QMap<QString, int>> peerVolumes;
    };
    CallDevicePrefs copyWith(const Changes& changes) const;

    // Any decoded JSON value; a non-object reads as an empty one.
    static CallDevicePrefs fromJson(const Json& value);
    Json toJson() const;
    // "call-devices:<uid>"; none without a user id.
    static std::optional<QString> keyFor(const QString& userId);
    // Clamped to 0..100, nearest integer, halves upward.
    static int clampVolume(double volume);
    // The saved id when it is not empty and among the attached ones.
    static std::optional<QString> savedDeviceIfAttached(const std::optional<QString>& savedId,
                                                        const QStringList& attachedIds);
    // The change savePeerVolume makes: the person's entry goes, and comes back unless at 100.
    static CallDevicePrefs withPeerVolume(CallDevicePrefs prefs, const QString& peerUserId, double volume);
};

std::size_t qHash(const CallDevicePrefs& prefs, std::size_t seed = 0) noexcept;

// Reads and writes one store's call device preferences. Updates are
// serialised, so two started together both land; a failed one fails only its
// own caller.
class CallDevicePreferences
{
public:
    static constexpr const char* kKeyPrefix = "call-devices:";

    explicit CallDevicePreferences(Preferences& store) : _store(store) {}

    // The stored value; without one, the legacy device keys are moved over.
    [[nodiscard]] QCoro::Task<CallDevicePrefs> load(QString userId);
    // Read, change, write; nothing without a user id.
    [[nodiscard]] QCoro::Task<void> update(QString userId, std::function<CallDevicePrefs(CallDevicePrefs)> change);
    [[nodiscard]] QCoro::Task<void> savePeerVolume(QString userId, QString peerUserId, double volume);

    CallDevicePrefs loadNow(const QString& userId);

private:
    Preferences& _store;
    SerialQueue _writes;
};

} // namespace tolvik
