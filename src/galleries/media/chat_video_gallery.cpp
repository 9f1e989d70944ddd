#include "galleries/media/chat_video_gallery.h"

#include "core/theme/theme_controller.h"
#include "services/chat/chat_video_source.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/chat/transcript/message_transcript_delegate.h"
#include "widgets/common/keyed_list.h"
#include "widgets/chat/media/video_player_cache.h"

#include <QFile>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Loads at once and shows a gradient frame of the shape its file name says.
class ChatVideoGalleryPlayer final : public VideoPlayer
{
public:
    QCoro::Task<void> initialize(QUrl source) override
    {
        const QString name = source.fileName();
        _size = name.startsWith(QLatin1String("tall")) ? QSize(360, 640)
              : name.startsWith(QLatin1String("note")) ? QSize(480, 480)
                                                       : QSize(640, 360);
        _initialized = true;
        co_return;
    }
    bool isInitialized() const override { return _initialized; }
    double aspectRatio() const override { return double(_size.width()) / _size.height(); }
    bool isPlaying() const override { return false; }
    void play() override {}
    void pause() override {}
    void setLooping(bool) override {}
    QImage currentFrame() const override
    {
        QImage frame(_size, QImage::Format_RGB32);
        QPainter p(&frame);
        QLinearGradient shade(0, 0, _size.width(), _size.height());
        shade.setColorAt(0, QColor(0x1d3557));
        shade.setColorAt(1, QColor(0x2a9d8f));
        p.fillRect(frame.rect(), shade);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(QPoint(_size.width() / 3, _size.height() / 2), _size.height() / 5, _size.height() / 5);
        return frame;
    }

private:
    QSize _size{640, 360};
    bool _initialized = false;
};

QString chatVideoGalleryFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("mp4");
    return path;
}

ChatMessage chatVideoGalleryMessage(const QString& id, const QString& url, const QString& sender,
                                    const QString& content = QStringLiteral("🎥 Video"))
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("room");
    message.senderId = sender;
    message.senderName = sender == QLatin1String("me") ? QStringLiteral("Sam Hill") : QStringLiteral("Ada Brandt");
    message.messageType = MessageType::video;
    message.content = content;
    message.fileName = QStringLiteral("clip.mp4");
    if (!url.isEmpty())
        message.fileUrl = url;
    message.createdAt = Instant::fromMillis(1'700'000'000'000);
    return message;
}

} // namespace

ChatVideoGallery::ChatVideoGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatVideoGallery"));
    resize(900, 2600);
    _players = std::make_unique<VideoControllerCache>();
    _players->setPlayerFactory([] { return std::make_unique<ChatVideoGalleryPlayer>(); });
    auto context = std::make_shared<MessageBubbleContext>();
    context->media.videos = _players.get();
    // The gallery's videos are files of this device: no cache or signer to reach.
    context->media.videoSources = accountVideoSources({});
    context->viewerId = QStringLiteral("me");
    context->currentUserName = QStringLiteral("Sam Hill");
    context->contentActions.retryVideoAnalysis = []() -> QCoro::Task<void> { co_return; };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new ChatCanvas(this);
    outer->addWidget(canvas);
    auto* inner = new QVBoxLayout(canvas);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* list = new KeyedList(canvas);
    list->viewport()->setAutoFillBackground(false);
    list->setFrameShape(QFrame::NoFrame);
    inner->addWidget(list);
    auto rows = std::make_shared<QHash<QString, MessageBubbleInputs>>();
    QStringList keys;
    const auto add = [&](ChatMessage message) {
        MessageBubbleInputs in;
        in.message = std::move(message);
        in.showAvatar = true;
        keys.append(in.message.id);
        rows->insert(in.message.id, in);
    };
    const QString wide = chatVideoGalleryFile(_files, QStringLiteral("wide.mp4"));
    const QString tall = chatVideoGalleryFile(_files, QStringLiteral("tall.mp4"));
    const QString note = chatVideoGalleryFile(_files, QStringLiteral("note.mp4"));
    add(chatVideoGalleryMessage(QStringLiteral("v1"), wide, QStringLiteral("me")));
    add(chatVideoGalleryMessage(QStringLiteral("v2"), tall, QStringLiteral("me"), QStringLiteral("Standup from the roof")));
    ChatMessage noteMessage = chatVideoGalleryMessage(QStringLiteral("v3"), note, QStringLiteral("me"));
    noteMessage.aiContext = Json{{"is_video_note", true}};
    add(noteMessage);
    const auto analysed = [&](const QString& id, Json video) {
        ChatMessage m = chatVideoGalleryMessage(id, wide, QStringLiteral("me"));
        m.aiContext = Json{{"input_video", std::move(video)}};
        return m;
    };
    add(analysed(QStringLiteral("v4"), Json{{"analysis_status", "running"}}));
    add(analysed(QStringLiteral("v5"), Json{{"analysis_status", "failed"}, {"attempts", 1}}));
    add(analysed(QStringLiteral("v6"), Json{{"analysis_status", "failed"}, {"attempts", 3}}));
    add(analysed(QStringLiteral("v7"),
                 Json{{"analysis_status", "complete"},
                      {"summary", "A two-minute walk through the new sign-in flow."},
                      {"analysis", "The flow keeps the e-mail field focused and explains the code step."},
                      {"transcript", "So first you type your address..."}}));
    ChatMessage uploading = chatVideoGalleryMessage(QStringLiteral("v8"), QUrl::fromLocalFile(wide).toString(),
                                                    QStringLiteral("me"));
    uploading.status = MessageStatus::pending;
    uploading.fileSize = 4'800'000;
    add(uploading);
    // Someone else naming a file of this device: never read, so it offers Retry.
    add(chatVideoGalleryMessage(QStringLiteral("v9"), QUrl::fromLocalFile(wide).toString(), QStringLiteral("ada")));
    add(chatVideoGalleryMessage(QStringLiteral("v10"), QString(), QStringLiteral("ada")));
    list->setDelegate(std::make_unique<MessageTranscriptDelegate>(
        list, context, [rows](const QString& key) { return rows->value(key); }));
    list->setKeys(keys);
}

ChatVideoGallery::~ChatVideoGallery() = default;

} // namespace tolvik
