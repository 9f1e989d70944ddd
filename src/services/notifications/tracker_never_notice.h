#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

enum class TrackerNeverAnswer { confirm, change, open };

// The answers to the tracker's "not being tracked" banner. One answer that
// comes before the tracker listens is held (a later one replaces it) and
// delivered when it does.
class TrackerNeverNotice
{
public:
    using Listener = std::function<void(const QString& key, TrackerNeverAnswer answer)>;
    static inline const QString kPayloadPrefix = QStringLiteral("tracker_never:");

    TrackerNeverNotice() = delete;

    static bool handles(const std::optional<QString>& payload);
    // A payload without the prefix is not an answer.
    static void answered(const QString& payload, const std::optional<QString>& actionId);
    // Delivers a held answer at once; none stops listening.
    static void setOnAnswer(Listener listener);
    static void resetForTesting();
};

} // namespace tolvik
