#include "galleries/composer/composer_mentions_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_sample_records.h"
#include "providers/chat/composer/message_input_state.h"
#include "models/mentions/mention_picker_rows.h"
#include "utils/json/json.h"
#include "screens/chat/composer/composer_mentions.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <nlohmann/json.hpp>

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatParticipant mentionsGalleryPerson(const QString& id, const QString& name, bool agent = false)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    if (agent)
        person.actorKind = QStringLiteral("agent");
    return person;
}

Entity mentionsGalleryEntity(const QString& id, EntityType type, const QString& title, qint64 updated,
                             Json metadata = Json())
{
    Entity entity;
    entity.id = id;
    entity.type = type;
    entity.title = title;
    entity.updatedAt = Instant::fromSeconds(1714557600 + updated);
    if (!metadata.is_null())
        entity.metadata = metadata;
    return entity;
}

} // namespace

ComposerMentionsGallery::ComposerMentionsGallery(const QString& query, QWidget* parent) : QWidget(parent)
{
    resize(900, 620);
    _state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
    // No room selected in the state: the fixture never reaches the chat cache.
    _state->start(std::nullopt, QStringLiteral("gallery-user"));
    auto* input = new MessageInput(*_state, ChatMediaServices{}, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(input);

    const ChatRoom room = gallerySampleRoom(QStringLiteral("gallery-room"), std::nullopt, std::nullopt);
    const QList<ChatParticipant> members = {
        mentionsGalleryPerson(QStringLiteral("gallery-user"), QStringLiteral("You")),
        mentionsGalleryPerson(QStringLiteral("u-ann"), QStringLiteral("Ann Lee")),
        mentionsGalleryPerson(QStringLiteral("u-dev"), QStringLiteral("Devi Rao")),
        mentionsGalleryPerson(QStringLiteral("a-review"), QStringLiteral("Review agent"), true),
    };
    const Team design = gallerySampleGroup(QStringLiteral("g-design"), QStringLiteral("Design"));
    const QList<Entity> entities = {
        mentionsGalleryEntity(QStringLiteral("p1"), EntityType::task, QStringLiteral("Spring launch"), 9,
                              Json{{"isProject", true}}),
        mentionsGalleryEntity(QStringLiteral("t1"), EntityType::task, QStringLiteral("Design the landing page"), 8,
                              Json{{"parentIds", {"p1"}}}),
        mentionsGalleryEntity(QStringLiteral("t2"), EntityType::subtask, QStringLiteral("Review hero copy"), 7,
                              Json{{"parentIds", {"t1"}}}),
        mentionsGalleryEntity(QStringLiteral("t3"), EntityType::task, QStringLiteral("Fix login on Safari"), 6),
        mentionsGalleryEntity(QStringLiteral("d1"), EntityType::document, QStringLiteral("Launch brief"), 5),
        mentionsGalleryEntity(QStringLiteral("d2"), EntityType::document, QStringLiteral("Design review notes"), 4),
    };

    ComposerMentionContext context;
    context.room = [room] { return std::optional(room); };
    context.participants = [members] { return members; };
    context.userId = [] { return std::optional(QStringLiteral("gallery-user")); };
    context.groups = [design] { return QList<Team>{design}; };
    context.ownAssistant = [] { return std::optional(mentionsGalleryPerson(QStringLiteral("a-own"), QStringLiteral("Wendo"), true)); };
    // Already filtered: the picker's own filter waits 150 ms, after the picture is taken.
    context.loadEntities = [shown = filterMentionableEntities(entities, query)]() -> QCoro::Task<QList<Entity>> {
        // A copy: co_return of a captured value would move it away.
        QList<Entity> answer = shown;
        co_return answer;
    };
    ComposerMentions* mentions = input->enableMentions(std::move(context));
    static_cast<AtomTextEdit*>(input->field())->setRawText(QStringLiteral("Can someone look at this @") + query);
    mentions->showPicker(query);
}

ComposerMentionsGallery::~ComposerMentionsGallery()
{
    // The input goes before the state it shows.
    qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
}

void ComposerMentionsGallery::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
