#include "widgets/chat/media/bubble_media_actions.h"

#include "models/chat/media/video_analysis_retries_exhausted.h"
#include "models/chat/media/video_message_rules.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <exception>

namespace tolvik {

namespace {

// Applies the backend's updated row; true when there was one to apply.
void bubbleMediaApplyAnswer(const std::optional<Json>& row, const ChatMessage& message, const MessageMediaCalls& calls)
{
    if (row && calls.applyServerRow && message.roomId)
        calls.applyServerRow(*message.roomId, *row);
}

QCoro::Task<void> bubbleMediaResetUpload(QString messageId, MessageMediaCalls calls)
{
    try {
        if (calls.resetUpload)
            co_await calls.resetUpload(messageId);
        if (calls.wakeOutbox)
            calls.wakeOutbox();
    } catch (...) {
        // The row stays as it was; the bubble still stops showing the retry after its pause.
        logCaughtFailure(logCategory("chat.media"), "resetting an upload", QtDebugMsg);
    }
}

} // namespace

void BubbleMediaActions::reset()
{
    ++_generation;
    _settle.cancel();
    _videoAspectRatio.reset();
    _analysisRetriesRefused = false;
    _retryingUpload = false;
    _uploadPaused = false;
}

void BubbleMediaActions::changed()
{
    if (_rebuild)
        _rebuild();
}

void BubbleMediaActions::reportAspectRatio(double ratio)
{
    if (!videoAspectRatioChanges(_videoAspectRatio, ratio))
        return;
    _videoAspectRatio = ratio;
    changed();
}

QCoro::Task<void> BubbleMediaActions::retryVideoAnalysis(ChatMessage message, MessageMediaCalls calls)
{
    if (!message.roomId || !calls.retryVideoAnalysis)
        co_return;
    const std::weak_ptr<BubbleMediaActions> weak = weak_from_this();
    const quint64 generation = _generation;
    try {
        const std::optional<Json> row = co_await calls.retryVideoAnalysis(message.id);
        bubbleMediaApplyAnswer(row, message, calls);
    } catch (const VideoAnalysisRetriesExhausted&) {
        const std::shared_ptr<BubbleMediaActions> self = weak.lock();
        if (!self || self->_generation != generation)
            co_return;
        self->_analysisRetriesRefused = true;
        self->changed();
    } catch (...) {
        // Any other failure leaves the line as it was.
        logCaughtFailure(logCategory("chat.media"), "retrying video analysis", QtDebugMsg);
    }
}

QCoro::Task<void> BubbleMediaActions::retryTranscription(ChatMessage message, MessageMediaCalls calls)
{
    if (!message.roomId || !calls.retryTranscription)
        co_return;
    try {
        const std::optional<Json> row = co_await calls.retryTranscription(message.id);
        bubbleMediaApplyAnswer(row, message, calls);
    } catch (...) {
        // The status line stays as it was; the user may tap again.
        logCaughtFailure(logCategory("chat.media"), "retrying a transcription", QtDebugMsg);
    }
}

void BubbleMediaActions::pauseUpload()
{
    // Only the bubble changes: the queue keeps its work, the control turns into Retry.
    _uploadPaused = true;
    changed();
}

void BubbleMediaActions::retryUpload(const QString& messageId, const MessageMediaCalls& calls)
{
    if (_retryingUpload)
        return;
    _retryingUpload = true;
    _uploadPaused = false;
    changed();
    spawn(bubbleMediaResetUpload(messageId, calls), "retry a media upload");
    const std::weak_ptr<BubbleMediaActions> weak = weak_from_this();
    const quint64 generation = _generation;
    _settle = Scheduler::instance().singleShot(kRetryUploadSettleMs, [weak, generation] {
        const std::shared_ptr<BubbleMediaActions> self = weak.lock();
        if (!self || self->_generation != generation)
            return;
        self->_retryingUpload = false;
        self->changed();
    });
}

void BubbleMediaActions::fill(MessageContentInput& input, const MessageMediaCalls& calls)
{
    input.state.videoAspectRatio = _videoAspectRatio;
    input.state.analysisRetriesRefused = _analysisRetriesRefused;
    input.state.retryingUpload = _retryingUpload;
    input.state.uploadPaused = _uploadPaused;
    const std::weak_ptr<BubbleMediaActions> weak = weak_from_this();
    const ChatMessage message = input.message;
    input.actions.retryVideoAnalysis = [weak, message, calls]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->retryVideoAnalysis(message, calls);
    };
    input.actions.retryTranscription = [weak, message, calls]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->retryTranscription(message, calls);
    };
    input.actions.pauseUpload = [weak] {
        if (const auto self = weak.lock())
            self->pauseUpload();
    };
    input.actions.retryUpload = [weak, id = message.id, calls] {
        if (const auto self = weak.lock())
            self->retryUpload(id, calls);
    };
}

} // namespace tolvik
