#pragma once

#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

struct ChatMessage;
struct MessageContentInput;

// What a bubble's media actions reach outside the row; absent: nothing happens.
struct MessageMediaCalls
{
    // The backend's answer to a retry: the updated message row, or none.
    // The analysis retry throws VideoAnalysisRetriesExhausted once refused.
    std::function<QCoro::Task<std::optional<Json>>(QString messageId)> retryVideoAnalysis;
    std::function<QCoro::Task<std::optional<Json>>(QString messageId)> retryTranscription;
    // Puts the backend's updated message row into its room's views.
    std::function<void(const QString& roomId, const Json& row)> applyServerRow;
    // Sets the message's upload row pending again with no tries counted.
    std::function<QCoro::Task<void>(QString messageId)> resetUpload;
    // Wakes the outbox drain.
    std::function<void()> wakeOutbox;
};

// The media flags one bubble keeps for its message across rebuilds of its
// content, and the four actions over them: the video's reported shape, the
// refused analysis retry, and pausing or retrying the media upload. Every
// change asks the owner to rebuild the content.
class BubbleMediaActions : public std::enable_shared_from_this<BubbleMediaActions>
{
public:
    static constexpr int kRetryUploadSettleMs = 600;

    explicit BubbleMediaActions(std::function<void()> rebuild) : _rebuild(std::move(rebuild)) {}

    // Another message bound: every flag starts over.
    void reset();

    std::optional<double> videoAspectRatio() const { return _videoAspectRatio; }
    bool analysisRetriesRefused() const { return _analysisRetriesRefused; }
    bool retryingUpload() const { return _retryingUpload; }
    bool uploadPaused() const { return _uploadPaused; }

    // Ignores ratios that are not above 0 or within 0.01 of the kept one.
    void reportAspectRatio(double ratio);
    [[nodiscard]] QCoro::Task<void> retryVideoAnalysis(ChatMessage message, MessageMediaCalls calls);
    [[nodiscard]] QCoro::Task<void> retryTranscription(ChatMessage message, MessageMediaCalls calls);
    void pauseUpload();
    void retryUpload(const QString& messageId, const MessageMediaCalls& calls);

    // The flags and actions into a content input of this bubble's message.
    void fill(MessageContentInput& input, const MessageMediaCalls& calls);

private:
    void changed();

    std::function<void()> _rebuild;
    std::optional<double> _videoAspectRatio;
    bool _analysisRetriesRefused = false;
    bool _retryingUpload = false;
    bool _uploadPaused = false;
    // Each bound message's work carries its generation; reset starts a new one.
    quint64 _generation = 0;
    TimerHandle _settle;
};

} // namespace tolvik
