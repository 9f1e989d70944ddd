#include "galleries/composer/composer_voice_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/composer/composer_voice.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/chat/composer/message_input_state.h"
#include "services/media/audio_recording_service.h"
#include "utils/async/spawn.h"
#include "screens/chat/composer/message_input.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <vector>

namespace tolvik {

namespace composer_voice_gallery_detail {

// A microphone that "records" nothing but a steady level.
class GalleryMicrophone final : public AudioRecorderBackend
{
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> start(QString) override { co_return true; }
    void pause() override {}
    void resume() override {}
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void abort() override {}
    std::optional<double> levelDbfs() override { return -14.0; }
};

// A recogniser that has heard a few words and keeps listening.
class GalleryRecogniser final : public LiveSpeechEngine
{
public:
    QCoro::Task<std::shared_ptr<LiveSpeech>> start(ErrorCallback, SegmentCallback onSegment) override
    {
        onSegment(SpeechSegment{QStringLiteral("1"), QStringLiteral("let's meet at"), std::nullopt, std::nullopt});
        co_return std::shared_ptr<LiveSpeech>(std::make_shared<Listening>());
    }

private:
    class Listening final : public LiveSpeech
    {
    public:
        QCoro::Task<void> stop() override { co_return; }
        void abort() override {}
    };
};

// Still pictures: no timer of the page ever fires.
class GalleryStillScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

class VoiceGalleryPage final : public QWidget
{
public:
    VoiceGalleryPage()
    {
        resize(900, 360);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(24, 24, 24, 24);
        _column->setSpacing(12);
    }
    ~VoiceGalleryPage() override
    {
        // The inputs go before the states they show.
        qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
    }

    MessageInput* addComposer(const QString& caption, const QString& text, ComposerVoice::Deps deps)
    {
        deps.scheduler = &_still;
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
        label->setPalette(palette);
        _column->addWidget(label);
        auto state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("gallery-user"));
        if (!text.isEmpty())
            state->userEdited(text);
        auto* input = new MessageInput(*state, ChatMediaServices{}, this);
        input->enableVoice(std::move(deps));
        _column->addWidget(input);
        _states.push_back(std::move(state));
        return input;
    }

    AudioRecordingService* recorder()
    {
        _recorders.push_back(std::make_unique<AudioRecordingService>(std::make_unique<GalleryMicrophone>()));
        return _recorders.back().get();
    }

    void finish() { _column->addStretch(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
    }

private:
    QVBoxLayout* _column = nullptr;
    std::vector<std::unique_ptr<AudioRecordingService>> _recorders;
    GalleryStillScheduler _still;
    std::vector<std::unique_ptr<MessageInputState>> _states;
};

} // namespace composer_voice_gallery_detail

std::unique_ptr<QWidget> createComposerVoiceBarGallery()
{
    using composer_voice_gallery_detail::VoiceGalleryPage;
    auto page = std::make_unique<VoiceGalleryPage>();
    for (const bool paused : {false, true}) {
        AudioRecordingService* service = page->recorder();
        ComposerVoice::Deps deps;
        deps.recording = service;
        MessageInput* input = page->addComposer(paused ? QStringLiteral("Paused") : QStringLiteral("Recording"),
                                                QString(), deps);
        spawn(input->voice()->startAudioRecording(false), "gallery voice note");
        for (const double level : {0.2, 0.7, 0.9, 0.6})
            Q_EMIT service->amplitude(level);
        if (paused)
            input->voice()->toggleAudioRecordingPause();
    }
    page->finish();
    return page;
}

std::unique_ptr<QWidget> createComposerDictationGallery()
{
    using composer_voice_gallery_detail::GalleryRecogniser;
    using composer_voice_gallery_detail::VoiceGalleryPage;
    auto page = std::make_unique<VoiceGalleryPage>();
    {
        ComposerVoice::Deps deps;
        deps.recording = page->recorder();
        page->addComposer(QStringLiteral("Empty: the dictation key"), QString(), deps);
    }
    {
        ComposerVoice::Deps deps;
        deps.recording = page->recorder();
        deps.liveDictationAvailable = [] { return true; };
        deps.speechEngine = [] { return std::make_shared<GalleryRecogniser>(); };
        MessageInput* input = page->addComposer(QStringLiteral("Live dictation listening"), QString(), deps);
        spawn(input->voice()->startDictation(), "gallery dictation");
    }
    page->finish();
    return page;
}

} // namespace tolvik
