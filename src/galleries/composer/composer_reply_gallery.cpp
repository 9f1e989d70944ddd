#include "galleries/composer/composer_reply_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/composer/message_input_state.h"
#include "widgets/chat/composer/composer_reply_bar.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/chat/composer/share_on_send_rows.h"
#include "widgets/chat/threads/start_thread_toggle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatMessage composerReplyGalleryMessage(const QString& id, const QString& sender, const QString& content,
                                        MessageType type = MessageType::text)
{
    ChatMessage message;
    message.id = id;
    message.senderName = sender;
    message.content = content;
    message.messageType = type;
    return message;
}

UnreadableLink composerReplyGalleryLink(const QString& kind, const QString& id, std::optional<QString> title,
                                        qint64 missing, bool canShare, std::optional<QString> audience)
{
    UnreadableLink link;
    link.kind = kind;
    link.id = id;
    link.title = std::move(title);
    link.missing = missing;
    link.canShare = canShare;
    if (audience)
        link.audience = UnreadableLinkAudience{QStringLiteral("room"), *audience, true};
    return link;
}

} // namespace

ComposerReplyGallery::ComposerReplyGallery(Shows shows, QWidget* parent) : QWidget(parent)
{
    resize(900, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto composer = [this, column]() {
        auto state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("gallery-user"));
        auto* input = new MessageInput(*state, ChatMediaServices{}, this);
        column->addWidget(input);
        _states.push_back(std::move(state));
        return input;
    };
    if (shows == Shows::replyBar) {
        ChatMessage privateNote = composerReplyGalleryMessage(
            QStringLiteral("m2"), QStringLiteral("Dana Weiss"), QStringLiteral("Can we keep the budget between us?"));
        privateNote.audience = QStringLiteral("private");
        privateNote.privateTo = QStringList{QStringLiteral("u1"), QStringLiteral("u2")};
        ChatMessage file = composerReplyGalleryMessage(QStringLiteral("m3"), QStringLiteral("Ola Berg"), QString(),
                                                       MessageType::file);
        ChatMessage poll = composerReplyGalleryMessage(QStringLiteral("m4"), QStringLiteral("Ola Berg"), QString(),
                                                       MessageType::poll);
        const QList<ChatMessage> targets{
            composerReplyGalleryMessage(
                QStringLiteral("m1"), QStringLiteral("Ana Lima"),
                QStringLiteral("@[user:u7:Ben] could you look at [the launch plan](https://example.com/plan) before "
                               "Friday? The second half still needs numbers for the regional rollout, and the "
                               "vendor list is not final yet, so anything you can add helps a lot.")),
            privateNote, file, poll};
        for (const ChatMessage& target : targets) {
            auto* bar = new ComposerReplyBar(ChatMediaServices{});
            bar->setTarget(target);
            composer()->addAboveComposer(bar);
        }
    } else if (shows == Shows::startThread) {
        ChatMessage source = composerReplyGalleryMessage(QStringLiteral("m1"), QStringLiteral("Ana Lima"),
                                                         QStringLiteral("Release checklist for 4.2"));
        ChatMessage privateSource = source;
        privateSource.audience = QStringLiteral("private");
        struct Variant
        {
            ChatMessage target;
            bool mode;
            bool nested;
            bool offersPrivate;
        };
        const QList<Variant> variants{{source, false, false, true},
                                      {source, true, false, true},
                                      {privateSource, true, false, true},
                                      {source, true, true, false}};
        for (const Variant& v : variants) {
            MessageInput* input = composer();
            auto* bar = new ComposerReplyBar(ChatMediaServices{});
            bar->setTarget(v.target);
            input->addAboveComposer(bar);
            auto* toggle = new StartThreadToggle;
            StartThreadToggleModel model;
            model.mode = v.mode;
            model.onChanged = [](bool) {};
            model.privateValue = v.target.audience == QLatin1String("private");
            if (v.offersPrivate)
                model.setPrivate = [](bool) {};
            model.nested = v.nested;
            model.sourceIsPrivate = v.target.audience == QLatin1String("private");
            toggle->setModel(model);
            input->addAboveComposer(toggle);
        }
    } else {
        MessageInput* input = composer();
        input->shareOnSendRows()->showLinks(
            {composerReplyGalleryLink(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Q3 hiring plan"), 11,
                                      true, QStringLiteral("Everyone in this room")),
             composerReplyGalleryLink(QStringLiteral("document"), QStringLiteral("d1"), std::nullopt, 1, false,
                                      std::nullopt),
             composerReplyGalleryLink(QStringLiteral("document"), QStringLiteral("d2"),
                                      QStringLiteral("Pricing notes"), 3, true, QStringLiteral("Design team"))},
            {{QStringLiteral("document:d2"), false}});
    }
    column->addStretch(1);
}

ComposerReplyGallery::~ComposerReplyGallery()
{
    // The inputs go before the states they show.
    qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
}

void ComposerReplyGallery::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
