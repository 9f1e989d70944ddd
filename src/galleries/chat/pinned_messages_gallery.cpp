#include "galleries/chat/pinned_messages_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/room/pinned_message_bar.h"
#include "screens/chat/views/room/pinned_messages_panel.h"
#include "services/chat/chat_service_errors.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatMessage pinnedGalleryMessage(const QString& roomId, int n, const QString& text, MessageType type = MessageType::text)
{
    ChatMessage message;
    message.id = QStringLiteral("pg%1").arg(n);
    message.roomId = roomId;
    message.senderId = n % 2 ? QStringLiteral("ana") : QStringLiteral("ben");
    message.senderName = n % 2 ? QStringLiteral("Ana Silva") : QStringLiteral("Ben Ode");
    message.content = text;
    message.messageType = type;
    message.createdAt = Instant::fromSeconds(1'717'000'000 + n * 3600);
    message.isPinned = true;
    message.pinnedAt = Instant::fromSeconds(1'717'100'000 + n * 60);
    message.pinnedBy = QStringLiteral("ana");
    return message;
}

QLabel* pinnedGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(12, 14, 12, 4);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

QList<ChatMessage> pinnedGalleryPins(const QString& roomId)
{
    ChatMessage voice = pinnedGalleryMessage(roomId, 4, QString(), MessageType::audio);
    voice.fileUrl = QStringLiteral("https://files.example/voice.m4a");
    return {pinnedGalleryMessage(roomId, 1, QStringLiteral("Launch checklist is in the doc, please review by Friday")),
            pinnedGalleryMessage(roomId, 2, QStringLiteral("Venue confirmed for the 14th")),
            pinnedGalleryMessage(roomId, 3, QStringLiteral("Press kit: final logos attached")),
            voice,
            pinnedGalleryMessage(roomId, 5, QStringLiteral("Budget approved"))};
}

} // namespace

PinnedMessagesGallery::PinnedMessagesGallery(Shows shows) : _root(std::make_unique<StateContainer>())
{
    setObjectName(shows == Shows::bar ? QStringLiteral("pinned_bar_gallery") : QStringLiteral("pinned_panel_gallery"));
    resize(720, shows == Shows::bar ? 360 : 640);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(ground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const auto scopeWith = [this](QList<ChatMessage> messages) -> StateContainer& {
        _scopes.push_back(std::make_unique<StateContainer>(
            *_root, std::vector<ProviderOverride>{chatMessagesProvider.overrideWithValue(MessageList{messages})}));
        return *_scopes.back();
    };

    if (shows == Shows::bar) {
        const QString room = QStringLiteral("launch");
        column->addWidget(pinnedGalleryCaption(QStringLiteral("Five pins: the three newest, \"+2\""), this));
        auto* three = new PinnedMessageBar(scopeWith(pinnedGalleryPins(room)), this);
        three->setInputs({room, std::nullopt, QStringLiteral("Launch"), {}, {}, {}});
        column->addWidget(three);

        column->addWidget(pinnedGalleryCaption(QStringLiteral("A room about a document, no pins"), this));
        auto* document = new PinnedMessageBar(scopeWith({}), this);
        document->setInputs({room, QStringLiteral("doc-1"), QStringLiteral("Launch plan"), {}, {}, {}});
        column->addWidget(document);

        column->addWidget(pinnedGalleryCaption(QStringLiteral("A pinned voice note, stepped to"), this));
        QList<ChatMessage> voiceOnly{pinnedGalleryPins(room)[3]};
        auto* voice = new PinnedMessageBar(scopeWith(voiceOnly), this);
        voice->setInputs({room, QStringLiteral("doc-1"), QStringLiteral("Launch plan"), {}, {}, {}});
        voice->cycleToNext();
        column->addWidget(voice);
        column->addStretch(1);
        return;
    }

    const QString room = QStringLiteral("launch");
    ChatParticipant ana;
    ana.id = QStringLiteral("ana");
    ana.name = QStringLiteral("Ana Silva");
    PinnedMessagesPanelInputs inputs;
    inputs.roomId = room;
    inputs.participants = {ana};
    column->addWidget(pinnedGalleryCaption(QStringLiteral("The server's list"), this));
    const QList<ChatMessage> served = pinnedGalleryPins(room);
    column->addWidget(new PinnedMessagesPanel(
        scopeWith({}), inputs, [served](QString) -> QCoro::Task<QList<ChatMessage>> { co_return served; }, this));
    column->addWidget(pinnedGalleryCaption(QStringLiteral("A refused load: the pins known here"), this));
    column->addWidget(new PinnedMessagesPanel(
        scopeWith(pinnedGalleryPins(room)), inputs,
        [](QString roomId) -> QCoro::Task<QList<ChatMessage>> {
            throw ChatHttpException(QStringLiteral("refused"), QUrl(QStringLiteral("http://127.0.0.1/") + roomId));
            co_return {};
        },
        this));
    column->addWidget(pinnedGalleryCaption(QStringLiteral("Nothing pinned"), this));
    column->addWidget(new PinnedMessagesPanel(
        scopeWith({}), inputs, [](QString) -> QCoro::Task<QList<ChatMessage>> { co_return {}; }, this));
    column->addStretch(1);
}

PinnedMessagesGallery::~PinnedMessagesGallery() = default;

} // namespace tolvik
