#pragma once

#include "models/chat/media/chat_picture_sizes.h"
#include "utils/async/alive_token.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// Natural sizes of chat pictures by address, so an image row has its final
// proportions before the picture arrives. Persisted under "sized_image_dims_v1"
// (one "url=w,h" line each, the last 500 measured), written 2 s after the last
// of a burst of measurements. Emptied on sign-out and account switch: the
// addresses belong to the account that saw them. A write still waiting when the
// cache goes (with its session) is dropped.
class ImageDimensionCache final : public ChatPictureSizes
{
public:
    static constexpr int kMaxPersisted = 500;
    static constexpr int kPersistDelayMs = 2000;
    static inline const QString kPreferenceKey = QStringLiteral("sized_image_dims_v1");

    // Runs `fire` after `delayMs`; tests pass their own to fire by hand.
    using Scheduler = std::function<void(int delayMs, std::function<void()> fire)>;

    // `prefs` null: Preferences::instance() at each use. `scheduler` empty: a single-shot timer.
    explicit ImageDimensionCache(Preferences* prefs = nullptr, Scheduler scheduler = {});


    std::optional<QSizeF> find(const QString& url) const override;
    // A measured size: stored (a size at or below zero is ignored) and a write scheduled.
    void remember(const QString& url, QSizeF natural) override;
    // Reads the stored lines once; later calls do nothing. Bad lines are skipped.
    void ensureLoaded() override;
    // The stored form of the cache as it is now.
    QString serialized() const;
    // Memory, the stored value and the pending write.
    void clear();

    // Pixels to decode at: twice the physical width, 64-4096.
    static int decodeWidth(qreal displayWidth, qreal devicePixelRatio);

private:
    Preferences& prefs() const;
    void put(const QString& url, QSizeF size);
    void schedulePersist();
    void persist();

    Preferences* _prefs;
    Scheduler _scheduler;
    QHash<QString, QSizeF> _sizes;
    QStringList _order; // first entry first
    bool _loaded = false;
    quint64 _token = 0;
    AliveToken _alive;
};

} // namespace tolvik
