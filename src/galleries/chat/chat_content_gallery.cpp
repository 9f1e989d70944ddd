#include "galleries/chat/chat_content_gallery.h"

#include "core/theme/theme_controller.h"
#include "services/backend/backend_api_exception.h"
#include "services/link_preview/internal_link_preview_source.h"
#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "utils/async/completer.h"

#include <QPainter>

namespace tolvik {

namespace {

// Fixture previews: "slow" never answers, "secret" is refused, others are known.
QCoro::Task<Json> chatContentGalleryPreview(InternalLinkTarget target, Completer<Json> never)
{
    if (target.id == QStringLiteral("slow")) {
        Json answer = co_await never.task();
        co_return answer;
    }
    if (target.id == QStringLiteral("secret"))
        throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("no"));
    if (target.id == QStringLiteral("m1")) {
        Json people = Json::array();
        for (const char* name : {"Ann Lee", "Bo Ek", "Cy Oh", "Di Ma", "Ed Wu"})
            people.push_back(Json{{"name", name}});
        co_return Json{{"kind", "meeting"}, {"id", "m1"}, {"title", "Weekly planning"}, {"subtitle", "Today 14:00"},
                       {"avatars", people}, {"joinable", true}};
    }
    if (target.id == QStringLiteral("t1"))
        co_return Json{{"kind", "task"}, {"id", "t1"}, {"title", "Ship the Q3 report"}, {"status", "In progress"},
                       {"badges", {"High", "Due Oct 3"}}};
    throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

ChatMessage chatContentGalleryMessage(MessageType type, const QString& content)
{
    ChatMessage message;
    message.id = QStringLiteral("gallery");
    message.roomId = QStringLiteral("room");
    message.messageType = type;
    message.content = content;
    return message;
}

} // namespace

ContentPartsColumn::ContentPartsColumn(QWidget* parent) : QWidget(parent) {}

ContentPartsColumn::~ContentPartsColumn() = default;

void ContentPartsColumn::setParts(std::vector<std::unique_ptr<MessageContentView>> parts, int gap)
{
    _parts = std::move(parts);
    _gap = gap;
    for (const auto& part : _parts) {
        part->setHost(this);
        if (QWidget* child = part->childWidget())
            child->setParent(this);
    }
    relayout();
}

void ContentPartsColumn::relayout()
{
    _places.clear();
    int y = 16;
    const int columnWidth = std::max(200, std::min(width() - 32, 560));
    for (const auto& part : _parts) {
        const QSize size = part->layout(columnWidth);
        _places.push_back(QRect(QPoint(16, y), size));
        if (QWidget* child = part->childWidget()) {
            child->setGeometry(part->childRect().translated(16, y));
            child->show();
        }
        y += size.height() + _gap;
    }
    update();
}

void ContentPartsColumn::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ContentPartsColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
    for (size_t i = 0; i < _parts.size() && i < _places.size(); ++i)
        _parts[i]->paint(painter, _places[i].topLeft());
}

ChatContentGallery::ChatContentGallery(QWidget* parent) : ContentPartsColumn(parent)
{
    setObjectName(QStringLiteral("chatContentGallery"));
    resize(760, 1500);
    const Completer<Json> never;
    _previews = std::make_unique<InternalLinkPreviewSource>(
        [never](InternalLinkTarget target) { return chatContentGalleryPreview(std::move(target), never); });
    const AppTokens& tokens = currentTokens();
    std::vector<std::unique_ptr<MessageContentView>> parts;
    const auto text = [&](MessageType type, const QString& content) {
        MessageContentInput input(chatContentGalleryMessage(type, content), tokens);
        input.people.participants = {ChatParticipant{}};
        input.people.participants[0].id = QStringLiteral("u-ann");
        input.people.participants[0].name = QStringLiteral("Ann Lee");
        input.previews = _previews.get();
        parts.push_back(buildMessageContent(input));
    };
    text(MessageType::text,
         QStringLiteral("hi @ann lee! @[everyone:x:y] @[group:g1:R\\:D] @[user:u2:Kim] @someone\n"
                        "@[task:t1:Ship it] @[doc:d1:Spec] @[para:p1:Intro] [Plan](task:t1) [Locked plan](task:secret)\n"
                        "https://www.example.com/path [docs](https://docs.example.com) shop.com ann@example.com"));
    text(MessageType::text, QStringLiteral("**Bold** and _italic_ and ~~gone~~ and `code`\n\n# Heading\n- one\n- two\n\n> quoted"));
    text(MessageType::aiResponse,
         QStringLiteral("Here is the plan for @[task:t1:Q3 (final)]:\n\n1. Draft\n2. Review\n\nSee "
                        "[the brief](https://example.com/brief). <b>Raw HTML</b> stays text."));
    text(MessageType::text, QStringList(14, QStringLiteral("A long line of the message that keeps going")).join('\n'));
    for (const InternalLinkTarget& target :
         {InternalLinkTarget{InternalLinkKind::Task, QStringLiteral("slow")}, InternalLinkTarget{InternalLinkKind::Task, QStringLiteral("t1")},
          InternalLinkTarget{InternalLinkKind::Meeting, QStringLiteral("m1")},
          InternalLinkTarget{InternalLinkKind::Document, QStringLiteral("secret")},
          InternalLinkTarget{InternalLinkKind::Share, QStringLiteral("https://www.tolvik.app/s/abc")}})
        parts.push_back(std::make_unique<InternalLinkCard>(target, _previews.get(), tokens, [] {}));
    setParts(std::move(parts), 20);
}

ChatContentGallery::~ChatContentGallery() = default;

} // namespace tolvik
