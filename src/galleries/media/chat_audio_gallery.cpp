#include "galleries/media/chat_audio_gallery.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_page.h"
#include "widgets/chat/media/audio_message_widget.h"
#include "widgets/chat_media/audio_player.h"

#include <QPainter>
#include <QGridLayout>
#include <QPalette>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

// Knows every source is 42 s long and plays nothing, so the page is the same on every run.
class ChatAudioGalleryPlayer final : public AudioPlayer
{
public:
    QCoro::Task<std::optional<qint64>> load(QUrl) override { co_return 42000; }
    QCoro::Task<void> play(QUrl, std::optional<qint64>) override
    {
        throw std::runtime_error("The gallery plays nothing");
        co_return;
    }
    void pause() override {}
    void seek(qint64) override {}
    std::optional<qint64> duration() const override { return 42000; }
    void useChatMessageContext() override {}
};

// A bubble behind one player: the own bubble's fill, else the raised surface.
class ChatAudioGalleryBubble final : public QWidget
{
public:
    ChatAudioGalleryBubble(QWidget* content, bool own)
        : _own(own)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(content);
        setFixedWidth(340);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_own ? tokens.bubbleUser() : tokens.colors.surfaceHighest);
        painter.drawRoundedRect(QRectF(rect()), 18, 18);
    }

private:
    bool _own;
};

} // namespace

std::unique_ptr<QWidget> createChatAudioGallery()
{
    auto page = makeGalleryPage(QStringLiteral("chatAudioGallery"), QSize(760, 560));
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);

    AudioMessageDeps deps;
    deps.makePlayer = [] { return std::make_unique<ChatAudioGalleryPlayer>(); };
    deps.showSnackBar = [](const SnackBarRequest&) {};
    const auto player = [&deps](const QString& name, bool own, const std::function<void(AudioMessageInputs&)>& shape) {
        AudioMessageInputs in;
        in.audioUrl = QStringLiteral("https://files.example/gallery/") + name;
        in.isMe = own;
        if (own)
            in.ownBubbleInk = AppleColors::onAccent(currentTokens().bubbleUser());
        in.senderName = own ? QStringLiteral("You") : QStringLiteral("Maya Lind");
        in.senderId = own ? QStringLiteral("gallery-me") : QStringLiteral("gallery-maya");
        if (shape)
            shape(in);
        return new AudioMessageWidget(std::move(in), deps);
    };

    AudioMessageWidget* moved = player(QStringLiteral("standup.m4a"), false, {});
    const QList<std::pair<QWidget*, bool>> bubbles = {
        {player(QStringLiteral("hello.m4a"), false, {}), false},
        {player(QStringLiteral("notes.m4a"), true, {}), true},
        {moved, false},
        {player(QStringLiteral("plan.m4a"), true, [](AudioMessageInputs& in) { in.isTranscribing = true; }), true},
        {player(QStringLiteral("memo.m4a"), false,
                [](AudioMessageInputs& in) {
                    in.transcriptionFailed = true;
                    in.retryTranscription = []() -> QCoro::Task<void> { co_return; };
                }),
         false},
        {player(QStringLiteral("draft.m4a"), true,
                [](AudioMessageInputs& in) {
                    in.uploadRunning = true;
                    in.pauseUploadOffered = true;
                }),
         true},
        {player(QStringLiteral("offline.m4a"), true, [](AudioMessageInputs& in) { in.retryUploadOffered = true; }), true},
        {player(QStringLiteral("retry.m4a"), true, [](AudioMessageInputs& in) { in.uploadRetrying = true; }), true},
    };
    for (int i = 0; i < bubbles.size(); ++i) {
        auto* bubble = new ChatAudioGalleryBubble(bubbles[i].first, bubbles[i].second);
        grid->addWidget(bubble, i / 2, i % 2, Qt::AlignTop | Qt::AlignLeft);
    }
    grid->setRowStretch(4, 1);
    // Once its length is known, one player shows a place chosen while paused.
    QMetaObject::invokeMethod(moved, [moved] { moved->seekToRatio(0.4); }, Qt::QueuedConnection);
    return page;
}

} // namespace tolvik
