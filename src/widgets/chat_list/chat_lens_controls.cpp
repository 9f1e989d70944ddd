#include "widgets/chat_list/chat_lens_controls.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QVariant>

namespace tolvik {

namespace {

constexpr char32_t kLensChatsGlyph = 0xE116;    // message-circle
constexpr char32_t kLensCallsGlyph = 0xE1A5;    // video
constexpr char32_t kLensInboxGlyph = 0xE0F7;    // inbox
constexpr char32_t kLensUpdatesGlyph = 0xE348;  // newspaper
constexpr char32_t kLensArchivedGlyph = 0xE041; // archive
constexpr char32_t kLensFilterGlyph = 0xE0DC;   // filter
constexpr char32_t kLensCheckGlyph = 0xE06C;    // check
constexpr char32_t kLensUnreadGlyph = 0xE345;   // circle-dot
constexpr char32_t kLensMentionsGlyph = 0xE04E; // at-sign
constexpr char32_t kLensPeopleGlyph = 0xE19F;   // user
constexpr char32_t kLensGroupsGlyph = 0xE1A4;   // users
constexpr char32_t kLensAppsGlyph = 0xE1BB;     // bot
constexpr int kLensBadgeMax = 9;

} // namespace

char32_t chatListLensIcon(ChatListLens lens)
{
    switch (lens) {
    case ChatListLens::chats:
        return kLensChatsGlyph;
    case ChatListLens::calls:
        return kLensCallsGlyph;
    case ChatListLens::mail:
        return glyphs::kMail;
    case ChatListLens::inbox:
        return kLensInboxGlyph;
    case ChatListLens::updates:
        return kLensUpdatesGlyph;
    case ChatListLens::archived:
        return kLensArchivedGlyph;
    }
    return kLensChatsGlyph;
}

char32_t chatListFilterIcon(ChatListFilter filter)
{
    switch (filter) {
    case ChatListFilter::unread:
        return kLensUnreadGlyph;
    case ChatListFilter::mentions:
        return kLensMentionsGlyph;
    case ChatListFilter::people:
        return kLensPeopleGlyph;
    case ChatListFilter::groups:
        return kLensGroupsGlyph;
    case ChatListFilter::email:
        return glyphs::kMail;
    case ChatListFilter::apps:
        return kLensAppsGlyph;
    }
    return kLensUnreadGlyph;
}

std::optional<ChatLensBadge> chatLensBadge(ChatListLens lens, const ChatLensCounts& counts)
{
    switch (lens) {
    case ChatListLens::calls:
        if (counts.missedCalls > 0)
            return ChatLensBadge{counts.missedCalls, NavBadgeTone::alert, QStringLiteral("missed")};
        return ChatLensBadge{counts.upcomingMeetings, NavBadgeTone::call, QStringLiteral("upcoming")};
    case ChatListLens::mail:
        return ChatLensBadge{counts.mail, NavBadgeTone::unread, QStringLiteral("unread")};
    case ChatListLens::updates:
        return ChatLensBadge{counts.updates, NavBadgeTone::unread, QStringLiteral("unread")};
    case ChatListLens::chats:
    case ChatListLens::inbox:
    case ChatListLens::archived:
        break;
    }
    return std::nullopt;
}

FilterPill chatLensPill(ChatListLens lens, const ChatLensCounts& counts)
{
    FilterPill pill;
    pill.value = QVariant(int(lens));
    pill.label = chatListLensLabel(lens);
    pill.icon = chatListLensIcon(lens);
    if (lens == ChatListLens::archived)
        pill.count = counts.archived;
    if (const std::optional<ChatLensBadge> badge = chatLensBadge(lens, counts); badge && badge->count > 0) {
        NavBadgeConfig config;
        config.count = badge->count;
        config.tone = badge->tone;
        config.isInline = true;
        config.ringed = false;
        config.max = kLensBadgeMax;
        pill.trailing = new NavBadge(config);
        pill.trailing->setObjectName(QStringLiteral("chat-lens-badge"));
        pill.semanticLabel = pill.label + QStringLiteral(", ") + QString::number(badge->count) + QLatin1Char(' ')
            + badge->word;
    }
    return pill;
}

ChatListLensRow::ChatListLensRow(ChatListLens shown, QWidget* parent)
    : QWidget(parent), _shown(shown), _pills(new FilterPillRow(this))
{
    setObjectName(QStringLiteral("chat-lens-row"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_pills);
    _pills->setSemanticLabel(QStringLiteral("Communication type"));
    _pills->setHorizontalPadding(12);
    connect(_pills, &FilterPillRow::valueChosen, this,
            [this](const QVariant& value) { Q_EMIT lensChosen(ChatListLens(value.toInt())); });
}

ChatListLensRow::~ChatListLensRow() = default;

void ChatListLensRow::setShown(ChatListLens shown)
{
    _shown = shown;
    _pills->setValue(QVariant(int(shown)));
}

void ChatListLensRow::setLenses(QList<ChatListLens> lenses, ChatLensCounts counts)
{
    if (lenses == _lenses && counts == _counts && _pills->value() == QVariant(int(_shown)))
        return;
    _lenses = std::move(lenses);
    _counts = counts;
    QList<FilterPill> pills;
    for (ChatListLens lens : _lenses)
        pills.append(chatLensPill(lens, _counts));
    _pills->setPills(std::move(pills));
    _pills->setValue(QVariant(int(_shown)));
}

QString chatListFilterButtonLabel(std::optional<ChatListFilter> filter)
{
    if (!filter)
        return QStringLiteral("Filter chats");
    return QStringLiteral("Filter chats: ") + chatListFilterLabel(*filter);
}

std::optional<ChatListFilter> chatListFilterChoice(std::optional<ChatListFilter> current, ChatListFilter chosen)
{
    if (current == chosen)
        return std::nullopt;
    return chosen;
}

ChatListFilterButton::ChatListFilterButton(std::optional<ChatListFilter> current, QWidget* parent)
    : QWidget(parent), _current(current)
{
    setObjectName(QStringLiteral("chat-list-filter-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 192;
    options.sheetHeight = MenuSheetHeight::open;
    options.onOpenChanged = [this](bool open) { applyInk(open); };
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(kLensFilterGlyph, chatListFilterButtonLabel(_current));
            button->setIconSize(14);
            button->setAccessibleName(chatListFilterButtonLabel(_current));
            connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            _icon = button;
            return button;
        },
        [this](AnchoredMenuController&) { return rows(); }, options, this);
    row->addWidget(_menu);
    applyInk(false);
}

ChatListFilterButton::~ChatListFilterButton() = default;

AppIconButton* ChatListFilterButton::icon() const
{
    return _icon.data();
}

void ChatListFilterButton::setCurrent(std::optional<ChatListFilter> current)
{
    _current = current;
    if (_icon) {
        _icon->setTooltip(chatListFilterButtonLabel(_current));
        _icon->setAccessibleName(chatListFilterButtonLabel(_current));
    }
    applyInk(_menu && _menu->isOpen());
}

void ChatListFilterButton::applyInk(bool menuOpen)
{
    if (!_icon)
        return;
    if (_current) {
        const QColor primary = ThemeController::instance().theme().colorScheme.primary;
        _icon->setIdleColor(primary);
        _icon->setHoverColor(primary);
        return;
    }
    _icon->setIdleColor(std::nullopt);
    _icon->setHoverColor(std::nullopt);
    _icon->setIdleInk(menuOpen ? 60 : 30);
    _icon->setHoverInk(60);
}

QList<QWidget*> ChatListFilterButton::rows()
{
    QList<QWidget*> rows;
    const QColor primary = ThemeController::instance().theme().colorScheme.primary;
    bool first = true;
    for (const ChatListFilterGroup& group : chatListFilterGroups()) {
        if (!first)
            rows.append(new MenuSeparator);
        first = false;
        rows.append(new MenuLabel(group.caption));
        for (const ChatListFilterOption& option : group.options) {
            auto* row = new MenuRow(option.label);
            row->setObjectName(QStringLiteral("chat-filter-") + option.label.toLower());
            row->setLeading(MenuMark::ofGlyph(chatListFilterIcon(option.filter)));
            const bool selected = _current == option.filter;
            row->setSelected(selected);
            if (selected)
                row->setTrailing(MenuMark::ofGlyph(kLensCheckGlyph, 14, primary));
            const ChatListFilter filter = option.filter;
            QPointer<ChatListFilterButton> self(this);
            connect(row, &AppInteraction::tapped, row, [self, filter] {
                if (!self)
                    return;
                const std::optional<ChatListFilter> next = chatListFilterChoice(self->_current, filter);
                self->_menu->close();
                // The receiver may rebuild the field around this button.
                if (self)
                    Q_EMIT self->filterChosen(next);
            });
            rows.append(row);
        }
    }
    return rows;
}

ChatListFilterChip::ChatListFilterChip(ChatListFilter filter, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-list-filter-chip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 6);
    AppBadgeConfig config;
    config.label = chatListFilterLabel(filter);
    config.variant = AppBadgeVariant::filter;
    config.pressable = true;
    config.trailing = new GlyphLabel(glyphs::kX, 12, [] { return currentTokens().color(ColorRole::TextSecondary); });
    _badge = new AppBadge(config, this);
    _badge->setAccessibleName(QStringLiteral("Remove the ") + config.label + QStringLiteral(" filter"));
    connect(_badge, &AppInteraction::tapped, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(_badge, 0, Qt::AlignLeft);
    row->addStretch(1);
}

} // namespace tolvik
