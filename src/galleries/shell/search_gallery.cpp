#include "galleries/shell/search_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/chat_message.h"
#include "providers/search/search_notifier.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/search/app_sidebar_search_row.h"
#include "screens/search/command_k_overlay.h"
#include "widgets/search/room_message_search.h"
#include "widgets/ui/motion/app_spinner.h"

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace search_gallery_detail {

QList<SearchResult> galleryHits()
{
    const Json items = Json::array({
        Json{{"entity_id", "d1"}, {"title", "Launch plan"}, {"snippet", "Milestones for the spring launch"},
             {"type", "document"}, {"navigation", {{"kind", "document"}, {"id", "d1"}}}},
        Json{{"entity_id", "t1"}, {"title", "Write the launch post"}, {"subtitle", "Due Friday · Marketing"},
             {"type", "task"}, {"navigation", {{"kind", "task"}, {"id", "t1"}}}},
        Json{{"entity_id", "u1"}, {"title", "Bo Berg"}, {"subtitle", "bo@example.com"}, {"type", "human"},
             {"navigation", {{"kind", "user"}, {"id", "u1"}}}, {"actor", {{"id", "u1"}, {"kind", "human"}}}},
        Json{{"entity_id", "r1"}, {"title", "Launch room"}, {"type", "chat"},
             {"navigation", {{"kind", "chat"}, {"id", "r1"}}}},
        Json{{"entity_id", "th1"}, {"title", "Launch plan thread"}, {"snippet", "Can we move the date?"},
             {"type", "chat"}, {"navigation", {{"kind", "chat"}, {"id", "th1"}, {"parent_id", "r1"}}}},
        Json{{"entity_id", "x1"}, {"title", "Ship on the 14th"}, {"subtitle", "Decided in Launch room"},
             {"type", "decision"}, {"navigation", {{"kind", "decision"}, {"id", "x1"}}}},
        Json{{"entity_id", "a1"}, {"title", "Launch helper"}, {"type", "agent"},
             {"navigation", {{"kind", "agent"}, {"id", "a1"}}}},
    });
    QList<SearchResult> hits;
    for (const Json& item : items)
        hits.append(SearchResult::fromJson(item));
    return hits;
}

SearchState galleryState(const QString& look)
{
    SearchState state;
    state.query = QStringLiteral("launch");
    if (look == QLatin1String("empty"))
        state.query.clear();
    if (look == QLatin1String("hits") || look == QLatin1String("error") || look == QLatin1String("searching")) {
        state.results = galleryHits();
        state.selectedIndex = 1;
    }
    if (look == QLatin1String("error") || look == QLatin1String("failed"))
        state.error = SearchNotifier::unavailableMessage();
    if (look == QLatin1String("searching"))
        state.isLoading = true;
    return state;
}

ChatMessage galleryMessage(const char* id, const char* sender, const char* content, qint64 day)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.senderId = QStringLiteral("u-") + QString::fromLatin1(id);
    message.senderName = QString::fromUtf8(sender);
    message.content = QString::fromUtf8(content);
    message.createdAt = Instant::fromSeconds(1741305600 + day * 86400); // 7 Mar 2025 onwards
    return message;
}

} // namespace search_gallery_detail

SearchOverlayGallery::SearchOverlayGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("search-overlay-gallery"));
    resize(1100, 720);
    auto* overlay = new CommandKOverlay(*_state, {}, this);
    _state->read(searchProvider).showForPreview(search_gallery_detail::galleryState(look));
    if (!look.startsWith(QLatin1String("empty")))
        overlay->field()->setValue(QStringLiteral("launch"));
    _overlay = overlay;
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

SearchOverlayGallery::~SearchOverlayGallery()
{
    delete _overlay;
}

void SearchOverlayGallery::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize hint = _overlay->sizeHint();
    _overlay->setGeometry((width() - hint.width()) / 2, 96, hint.width(), hint.height());
}

void SearchOverlayGallery::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    // A stand-in page under the barrier: a sidebar and a few lines.
    p.fillRect(rect(), tokens.colors.systemBackground);
    p.fillRect(QRect(0, 0, 260, height()), tokens.ink(5));
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(300, 60 + i * 56, width() - 360, 28), tokens.ink(8));
    p.fillRect(rect(), AppTokens::blackAlpha(0.5));
}

SearchFieldGallery::SearchFieldGallery(bool narrow, QWidget* parent) : QWidget(parent)
{
    using namespace search_gallery_detail;
    setObjectName(QStringLiteral("search-field-gallery"));
    resize(narrow ? 600 : 1000, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    const auto caption = [column](const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text));
        label->setTextFormat(Qt::PlainText);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, currentTokens().colors.secondaryLabel);
        label->setPalette(p);
        column->addWidget(label);
    };

    caption("Standard, empty and with text");
    auto* empty = new AppSearchField(AppSearchFieldVariant::standard);
    empty->setHintText(QStringLiteral("Search people"));
    column->addWidget(empty);
    auto* filled = new AppSearchField(AppSearchFieldVariant::standard);
    filled->setValue(QStringLiteral("Bo Berg"));
    column->addWidget(filled);

    caption("Sidebar row, empty and with text and a spinner");
    auto* sidebarEmpty = new AppSearchField(AppSearchFieldVariant::sidebar);
    sidebarEmpty->setHintText(QStringLiteral("Search chats"));
    column->addWidget(new AppSidebarSearchRow(sidebarEmpty));
    auto* sidebarFilled = new AppSearchField(AppSearchFieldVariant::sidebar);
    sidebarFilled->setValue(QStringLiteral("launch"));
    sidebarFilled->setTrailing(new AppSpinner(AppSpinnerSize::xs));
    column->addWidget(new AppSidebarSearchRow(sidebarFilled));

    caption("A room's message search");
    const QList<ChatMessage> found = {
        galleryMessage("m1", "Ana Lind", "The **launch** moves to the 14th", 0),
        galleryMessage("m2", "Bo Berg", "Launch notes are in the doc", 3),
        galleryMessage("m3", "Cy Holm", "Who owns the launch post?", 9),
    };
    auto* rooms = new RoomMessageSearch(QStringLiteral("r1"), [](const QString&) {}, [] {}, {});
    rooms->field()->setAutofocus(false);
    rooms->showForPreview(QStringLiteral("launch"), found);
    column->addWidget(rooms);
    column->addStretch(1);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void SearchFieldGallery::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
