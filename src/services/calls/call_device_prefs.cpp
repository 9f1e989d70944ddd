#include "services/calls/call_device_prefs.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

const char* const kLegacyDevicePrefixes[] = {"call_device_microphone_", "call_device_speaker_", "call_device_camera_"};

QString callPrefsIdText(const std::optional<QString>& id) { return id ? *id : QStringLiteral("null"); }

std::optional<QString> callPrefsIdOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

int callPrefsVolumeOf(const Json& value)
{
    if (!value.is_number())
        return 100;
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return 100;
    return CallDevicePrefs::clampVolume(number);
}

Json callPrefsIdJson(const std::optional<QString>& id) { return id ? Json(*id) : Json(nullptr); }

} // namespace

QString CallDevicePrefs::toString() const
{
    QStringList peers;
    for (auto it = peerVolumes.cbegin(); it != peerVolumes.cend(); ++it)
        peers << it.key() + QStringLiteral(": ") + QString::number(it.value());
    return QStringLiteral("CallDevicePrefs(microphoneId: %1, speakerId: %2, cameraId: %3, inputVolume: %4, "
                          "outputVolume: %5, peerVolumes: {%6})")
        .arg(callPrefsIdText(microphoneId), callPrefsIdText(speakerId), callPrefsIdText(cameraId))
        .arg(inputVolume)
        .arg(outputVolume)
        .arg(peers.join(QStringLiteral(", ")));
}

CallDevicePrefs CallDevicePrefs::copyWith(const Changes& changes) const
{
    CallDevicePrefs next = *this;
    if (changes.microphoneId)
        next.microphoneId = changes.microphoneId;
    if (changes.speakerId)
        next.speakerId = changes.speakerId;
    if (changes.cameraId)
        next.cameraId = changes.cameraId;
    if (changes.inputVolume)
        next.inputVolume = clampVolume(*changes.inputVolume);
    if (changes.outputVolume)
        next.outputVolume = clampVolume(*changes.outputVolume);
    if (changes.peerVolumes)
        next.peerVolumes = *changes.peerVolumes;
    return next;
}

CallDevicePrefs CallDevicePrefs::fromJson(const Json& value)
{
    CallDevicePrefs prefs;
    if (!value.is_object())
        return prefs;
    prefs.microphoneId = callPrefsIdOf(value, "microphoneId");
    prefs.speakerId = callPrefsIdOf(value, "speakerId");
    prefs.cameraId = callPrefsIdOf(value, "cameraId");
    if (const auto it = value.find("inputVolume"); it != value.end())
        prefs.inputVolume = callPrefsVolumeOf(*it);
    if (const auto it = value.find("outputVolume"); it != value.end())
        prefs.outputVolume = callPrefsVolumeOf(*it);
    if (const auto it = value.find("peerVolumes"); it != value.end() && it->is_object()) {
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            if (!entry->is_number() || !std::isfinite(entry->get<double>()))
                continue;
            prefs.peerVolumes.insert(QString::fromStdString(entry.key()), clampVolume(entry->get<double>()));
        }
    }
    return prefs;
}

Json CallDevicePrefs::toJson() const
{
    Json peers = Json::object();
    for (auto it = peerVolumes.cbegin(); it != peerVolumes.cend(); ++it)
        peers[it.key().toStdString()] = it.value();
    Json json = Json::object();
    json["microphoneId"] = callPrefsIdJson(microphoneId);
    json["speakerId"] = callPrefsIdJson(speakerId);
    json["cameraId"] = callPrefsIdJson(cameraId);
    json["inputVolume"] = inputVolume;
    json["outputVolume"] = outputVolume;
    json["peerVolumes"] = std::move(peers);
    return json;
}

std::optional<QString> CallDevicePrefs::keyFor(const QString& userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(CallDevicePreferences::kKeyPrefix) + userId;
}

int CallDevicePrefs::clampVolume(double volume)
{
    if (std::isnan(volume))
        return 100;
    return static_cast<int>(std::floor(std::clamp(volume, 0.0, 100.0) + 0.5));
}

std::optional<QString> CallDevicePrefs::savedDeviceIfAttached(const std::optional<QString>& savedId,
                                                              const QStringList& attachedIds)
{
    if (!savedId || savedId->isEmpty() || !attachedIds.contains(*savedId))
        return std::nullopt;
    return savedId;
}

CallDevicePrefs CallDevicePrefs::withPeerVolume(CallDevicePrefs prefs, const QString& peerUserId, double volume)
{
    prefs.peerVolumes.remove(peerUserId);
    const int clamped = clampVolume(volume);
    if (clamped != 100)
        prefs.peerVolumes.insert(peerUserId, clamped);
    return prefs;
}

std::size_t qHash(const CallDevicePrefs& prefs, std::size_t seed) noexcept
{
    std::size_t peers = 0;
    for (auto it = prefs.peerVolumes.cbegin(); it != prefs.peerVolumes.cend(); ++it)
        peers ^= qHashMulti(0, it.key(), it.value());
    return qHashMulti(seed, prefs.microphoneId.value_or(QString()), prefs.speakerId.value_or(QString()),
                      prefs.cameraId.value_or(QString()), prefs.inputVolume, prefs.outputVolume, peers);
}

CallDevicePrefs CallDevicePreferences::loadNow(const QString& userId)
{
    const std::optional<QString> key = CallDevicePrefs::keyFor(userId);
    if (!key)
        return {};
    if (const std::optional<QString> text = _store.getString(*key)) {
        const Json value = Json::parse(text->toStdString(), nullptr, false);
        return CallDevicePrefs::fromJson(value.is_discarded() ? Json() : value);
    }
    // First read under the new key: take over the devices of the old keys.
    CallDevicePrefs migrated;
    std::optional<QString>* slots[] = {&migrated.microphoneId, &migrated.speakerId, &migrated.cameraId};
    for (int i = 0; i < 3; ++i) {
        const std::optional<QString> legacy = _store.getString(QString::fromLatin1(kLegacyDevicePrefixes[i]) + userId);
        if (legacy && !legacy->isEmpty())
            *slots[i] = legacy;
    }
    if (migrated != CallDevicePrefs{})
        _store.setString(*key, QString::fromStdString(migrated.toJson().dump()));
    for (const char* prefix : kLegacyDevicePrefixes) {
        for (const QString& owner : {userId, QStringLiteral("anonymous")}) {
            const QString legacyKey = QString::fromLatin1(prefix) + owner;
            if (_store.contains(legacyKey))
                _store.remove(legacyKey);
        }
    }
    return migrated;
}

QCoro::Task<CallDevicePrefs> CallDevicePreferences::load(QString userId) { co_return loadNow(userId); }

QCoro::Task<void> CallDevicePreferences::update(QString userId, std::function<CallDevicePrefs(CallDevicePrefs)> change)
{
    const std::optional<QString> key = CallDevicePrefs::keyFor(userId);
    if (!key)
        co_return;
    auto write = [this, userId, key = *key, change = std::move(change)]() -> QCoro::Task<void> {
        const CallDevicePrefs current = co_await load(userId);
        const CallDevicePrefs next = change(current);
        _store.setString(key, QString::fromStdString(next.toJson().dump()));
    };
    QCoro::Task<void> queued = _writes.enqueue(std::move(write));
    co_await std::move(queued);
}

QCoro::Task<void> CallDevicePreferences::savePeerVolume(QString userId, QString peerUserId, double volume)
{
    auto change = [peerUserId, volume](CallDevicePrefs prefs) {
        return CallDevicePrefs::withPeerVolume(std::move(prefs), peerUserId, volume);
    };
    co_await update(std::move(userId), std::move(change));
}

} // namespace tolvik
