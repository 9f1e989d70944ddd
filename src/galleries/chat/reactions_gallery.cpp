#include "galleries/chat/reactions_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/chat/messages/reaction_bar.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/reaction_controls.h"
#include "widgets/common/overlay_host.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

ReactionsGallery::ReactionsGallery(Shows shows, QWidget* parent)
    : QWidget(parent), _folder(std::make_unique<QTemporaryDir>()),
      // A throwaway store: the gallery never touches the user's favourites.
      _preferences(std::make_unique<Preferences>(_folder->filePath(QStringLiteral("preferences.json"))))
{
    resize(720, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto context = std::make_shared<MessageBubbleContext>();
    context->viewerId = QStringLiteral("me");
    context->offers.reaction = true;
    ChatMessage message;
    message.id = QStringLiteral("g1");
    message.roomId = QStringLiteral("gallery-room");
    message.senderId = QStringLiteral("u-ann");
    message.senderName = QStringLiteral("Ann Lee");
    message.content = QStringLiteral("The release notes are up, have a look before Friday.");
    message.status = MessageStatus::sent;
    message.reactions = {{QStringLiteral("👍"), {QStringLiteral("me"), QStringLiteral("u-bo"), QStringLiteral("u-cy")}},
                         {QStringLiteral("🎉"), {QStringLiteral("u-bo")}},
                         {QStringLiteral("\u2764\uFE0F"), {QStringLiteral("u-cy"), QStringLiteral("u-di")}}};
    auto* bubble = new MessageBubble(context, this);
    bubble->setLayoutWidth(720);
    MessageBubbleInputs inputs{message};
    inputs.showAvatar = true;
    bubble->bind(inputs);
    column->addWidget(bubble);

    auto* bar = new EmojiBarWithAdd(*_preferences, this);
    column->addWidget(bar);
    column->addWidget(new InlineReactionBar(inlineBarLink(QStringLiteral("notes at https://example.com/notes")), this), 0, Qt::AlignLeft);
    auto* tiles = new ReactionEmojiRow(reaction_bar::pickerEmojis(), 28, 8, true, this);
    tiles->setFixedWidth(420);
    column->addWidget(tiles, 0, Qt::AlignLeft);
    column->addStretch(1);

    if (shows == Shows::extraPicker) {
        _overlays = new OverlayHost(this);
        // Opened once the gallery has its size, as a tap on "+" would.
        QTimer::singleShot(0, bar, [bar] { bar->openExtraPicker(); });
    }
}

ReactionsGallery::~ReactionsGallery() = default;

void ReactionsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
