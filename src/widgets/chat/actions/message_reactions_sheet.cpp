#include "widgets/chat/actions/message_reactions_sheet.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/reactions.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {
namespace {

// The selected chip's fill, the same blue in both brightnesses.
constexpr QRgb kReactionsSheetSelectedChip = 0xFF0A84FF;
constexpr int kReactionsSheetChipRowHeight = 44;
constexpr double kReactionsSheetDialogWidth = 420;
constexpr char32_t kReactionsSheetAllGlyph = 0xE1A4; // users

// The "All" chip or one emoji's chip.
class ReactionsSheetChip : public QWidget
{
public:
    ReactionsSheetChip(std::optional<QString> emoji, int count, bool selected, QWidget* parent)
        : QWidget(parent), _emoji(std::move(emoji)), _count(count), _selected(selected)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("reactionsChip:") + _emoji.value_or(QStringLiteral("All")));
        setAccessibleName(_emoji ? QStringLiteral("%1 %2").arg(*_emoji).arg(_count) : QStringLiteral("All"));
        setFixedHeight(32);
        setFixedWidth(_emoji ? 64 + (_count >= 10 ? 8 : 0) : 64);
    }
    std::function<void()> onTap;
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_selected ? QColor::fromRgba(kReactionsSheetSelectedChip) : t.ink(InkStep::ink08));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        const QColor text = _selected ? t.ink(InkStep::ink90) : t.ink(InkStep::ink70);
        if (!_emoji) {
            QFont f = AppleTypography::role(AppleTypography::regular(), 14).toFont();
            f.setWeight(QFont::Medium);
            p.setFont(f);
            p.setPen(text);
            // A small stack of faces before the word.
            paintAppGlyph(p, QRectF(10, 0, 14, height()), kReactionsSheetAllGlyph, 14, text);
            p.drawText(QRectF(28, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("All"));
            return;
        }
        QFont emojiFont = t.bodyFont;
        emojiFont.setPixelSize(18);
        p.setFont(emojiFont);
        p.setPen(t.color(ColorRole::TextPrimary));
        p.drawText(QRectF(8, 0, 28, height()), Qt::AlignCenter, *_emoji);
        QFont countFont = AppleTypography::role(AppleTypography::regular(), 14).toFont();
        countFont.setWeight(QFont::Medium);
        p.setFont(countFont);
        p.setPen(text);
        p.drawText(QRectF(38, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(_count));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    std::optional<QString> _emoji;
    int _count;
    bool _selected;
};

const ChatParticipant* reactionsSheetParticipant(const QList<ChatParticipant>& participants, const QString& userId)
{
    for (const ChatParticipant& p : participants) {
        if (p.id == userId)
            return &p;
    }
    return nullptr;
}

// One person's reaction, built afresh each time a list row shows it; only
// the viewer's own reactions take a tap.
class ReactionsSheetRow : public QWidget
{
public:
    ReactionsSheetRow(const ReactionSheetEntry& entry, bool own, const QList<ChatParticipant>& participants,
                      std::function<void()> tap, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("reactionsRow:") + entry.userId + QLatin1Char(':') + entry.emoji);
        if (own) {
            setCursor(Qt::PointingHandCursor);
            onTap = std::move(tap);
        }
        QWidget* row = this;

        const AppTokens t = currentTokens();
        auto* line = new QHBoxLayout(row);
        // A little room at the end keeps the emoji clear of the list's scroll bar.
        line->setContentsMargins(0, 8, 4, 8);
        line->setSpacing(12);

        const ChatParticipant* who = reactionsSheetParticipant(participants, entry.userId);
        const QString name = who ? who->name : QStringLiteral("Unknown");
        // An agent is drawn from its name alone.
        const QString lookupId = who && isAgentActor(who->actorKind) ? QString() : entry.userId;
        PersonAvatarConfig avatar;
        avatar.name = name;
        avatar.id = lookupId;
        avatar.avatarUrl = who ? who->avatar.value_or(QString()) : QString();
        avatar.size = PersonAvatarSize::lg;
        line->addWidget(new PersonAvatar(avatar, row));

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        PersonNameConfig nameConfig;
        nameConfig.name = name;
        nameConfig.id = lookupId;
        const TextStyle style = AppleTypography::role(AppleTypography::medium(), 16).withColor(t.ink(InkStep::ink90));
        nameConfig.style = style;
        if (own)
            nameConfig.format = [](const QString&) { return std::optional<QString>(QStringLiteral("You")); };
        auto* nameView = new PersonName(nameConfig, row);
        nameView->setObjectName(QStringLiteral("reactionsRowName"));
        texts->addWidget(nameView);
        if (own) {
            auto* hint = new QLabel(QStringLiteral("Tap to remove"), row);
            hint->setObjectName(QStringLiteral("reactionsRowHint"));
            hint->setTextFormat(Qt::PlainText);
            hint->setFont(AppleTypography::role(AppleTypography::regular(), 13).toFont());
            QPalette hintPalette = hint->palette();
            hintPalette.setColor(QPalette::WindowText, t.ink(InkStep::ink50));
            hint->setPalette(hintPalette);
            texts->addWidget(hint);
        }
        line->addLayout(texts, 1);

        auto* emoji = new QLabel(entry.emoji, row);
        emoji->setTextFormat(Qt::PlainText);
        QFont emojiFont = t.bodyFont;
        emojiFont.setPixelSize(20);
        emoji->setFont(emojiFont);
        line->addWidget(emoji);

    }

    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
            // The tap may rebuild the list and discard this row.
            auto tap = onTap;
            tap();
        }
    }

};

const QString kReactionsSheetTopKey = QStringLiteral("\x01top");
const QString kReactionsSheetBottomKey = QStringLiteral("\x01bottom");
constexpr int kReactionsSheetTopPad = 4;
constexpr int kReactionsSheetBottomPad = 16;

QString reactionsSheetRowKey(const ReactionSheetEntry& entry)
{
    return entry.userId + QLatin1Char(':') + entry.emoji;
}

} // namespace

QList<ReactionSheetEntry> reactionSheetEntries(const MessageReactions& reactions,
                                               const std::optional<QString>& viewerId)
{
    QList<ReactionSheetEntry> own;
    QList<ReactionSheetEntry> others;
    for (auto it = reactions.constBegin(); it != reactions.constEnd(); ++it) {
        for (const QString& user : it.value()) {
            ReactionSheetEntry entry{user, it.key()};
            if (viewerId && user == *viewerId)
                own.append(entry);
            else
                others.append(entry);
        }
    }
    return own + others;
}

QString reactionSheetTitle(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" reaction") : QStringLiteral(" reactions"));
}

class MessageReactionsSheet::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(MessageReactionsSheet& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        return key == kReactionsSheetTopKey || key == kReactionsSheetBottomKey ? key : QStringLiteral("row");
    }
    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._shownAt.value(key, -1);
        if (at < 0)
            return nullptr;
        ++_owner._binds;
        const ReactionSheetEntry& entry = _owner._shown.at(at);
        const bool own = _owner._in.currentUserId && entry.userId == *_owner._in.currentUserId;
        QPointer<MessageReactionsSheet> self(&_owner);
        const QString emoji = entry.emoji;
        return new ReactionsSheetRow(entry, own, _owner._in.participants, [self, emoji] {
            if (self)
                self->removeOwn(emoji);
        }, slot);
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kReactionsSheetTopKey)
            return kReactionsSheetTopPad;
        if (key == kReactionsSheetBottomKey)
            return kReactionsSheetBottomPad;
        return HeldRowsDelegate::measureRow(row, key, width);
    }
    int estimateHeight(const QString& key, int) const override
    {
        if (key == kReactionsSheetTopKey)
            return kReactionsSheetTopPad;
        if (key == kReactionsSheetBottomKey)
            return kReactionsSheetBottomPad;
        return PersonAvatar::diameterOf(PersonAvatarSize::lg) + 16;
    }

private:
    MessageReactionsSheet& _owner;
};

MessageReactionsSheet::MessageReactionsSheet(MessageReactionsSheetInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _reactions(_in.reactions)
{
    setObjectName(QStringLiteral("messageReactionsSheet"));
    // The adaptive panel it opens in pads it, paints the surface and, as a sheet, draws the handle.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);

    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("reactionsSheetTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_title);
    column->addSpacing(8);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setFixedHeight(kReactionsSheetChipRowHeight);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setWidgetResizable(true);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chipHolder = new QWidget(chipScroll);
    _chips = new QHBoxLayout(chipHolder);
    _chips->setContentsMargins(0, 6, 0, 6);
    _chips->setSpacing(8);
    chipScroll->setWidget(chipHolder);
    column->addWidget(chipScroll);

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("reactionsSheetList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);

    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuild(true); });
    rebuild(false);
}

MessageReactionsSheet::~MessageReactionsSheet() = default;

PanelRoute* MessageReactionsSheet::show(QWidget* context, MessageReactionsSheetInputs inputs)
{
    if (!context)
        return nullptr;
    auto* sheet = new MessageReactionsSheet(std::move(inputs));
    const QWidget* window = context->window();
    sheet->setPreferredHeight(window ? window->height() / 2 : 400);
    // A sheet at half the window's height on narrow windows, a dialog on desktop-wide ones.
    auto* panel = new AdaptivePanel(nullptr, sheet, {}, kReactionsSheetDialogWidth, 0.5, false, true);
    panel->setObjectName(QStringLiteral("reactionsPanel"));
    PanelRouteOptions options;
    options.title = QStringLiteral("Reactions");
    PanelRoute* route = PanelRoute::open(context, panel, options);
    if (!route)
        return nullptr;
    QPointer<PanelRoute> guard(route);
    connect(sheet, &MessageReactionsSheet::emptied, route, [guard] {
        if (guard)
            guard->dismiss();
    });
    return route;
}

QList<ReactionSheetEntry> MessageReactionsSheet::shownEntries() const
{
    QList<ReactionSheetEntry> entries = reactionSheetEntries(_reactions, _in.currentUserId);
    if (!_filter)
        return entries;
    QList<ReactionSheetEntry> kept;
    for (const ReactionSheetEntry& e : std::as_const(entries)) {
        if (e.emoji == *_filter)
            kept.append(e);
    }
    return kept;
}

QString MessageReactionsSheet::title() const
{
    return reactionSheetTitle(reactionSheetEntries(_reactions, _in.currentUserId).size());
}

void MessageReactionsSheet::selectFilter(const std::optional<QString>& emoji)
{
    if (emoji && !_reactions.contains(*emoji))
        return;
    if (_filter == emoji)
        return;
    _filter = emoji;
    rebuild();
}

void MessageReactionsSheet::removeOwn(const QString& emoji)
{
    if (!_in.currentUserId)
        return;
    _reactions = toggledReaction(_reactions, emoji, *_in.currentUserId, false);
    if (_filter && !_reactions.contains(*_filter))
        _filter.reset();
    rebuild();
    // The caller reports its own failure; the row is gone already.
    Q_EMIT ownReactionRemoved(emoji);
    if (_reactions.isEmpty())
        Q_EMIT emptied();
}

QSize MessageReactionsSheet::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    return {natural.width(), _preferredHeight > 0 ? _preferredHeight : std::max(natural.height(), 360)};
}

void MessageReactionsSheet::rebuild(bool themeChanged)
{
    const AppTokens t = currentTokens();
    QFont titleFont = AppleTypography::role(AppleTypography::regular(), 18).toFont();
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, t.ink(InkStep::ink90));
    _title->setPalette(titlePalette);
    _title->setText(title());

    discardLayoutItems(_chips);
    QPointer<MessageReactionsSheet> self(this);
    auto* all = new ReactionsSheetChip(std::nullopt, 0, !_filter, _chips->parentWidget());
    all->onTap = [self] {
        if (self)
            self->selectFilter(std::nullopt);
    };
    _chips->addWidget(all);
    for (auto it = _reactions.constBegin(); it != _reactions.constEnd(); ++it) {
        const QString emoji = it.key();
        auto* chip = new ReactionsSheetChip(emoji, int(it.value().size()), _filter == emoji, _chips->parentWidget());
        chip->onTap = [self, emoji] {
            if (self)
                self->selectFilter(emoji);
        };
        _chips->addWidget(chip);
    }
    _chips->addStretch(1);

    // Rows are keyed by person and emoji: a filter or a removal keeps the rows that stay.
    const QList<ReactionSheetEntry> shown = shownEntries();
    QStringList keys;
    keys.reserve(shown.size() + 2);
    keys << kReactionsSheetTopKey;
    _shownAt.clear();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString key = reactionsSheetRowKey(shown.at(i));
        if (_shownAt.contains(key))
            continue;
        _shownAt.insert(key, i);
        keys << key;
    }
    keys << kReactionsSheetBottomKey;
    _shown = shown;
    _list->setKeys(keys);
    if (themeChanged)
        _list->keysChanged(_list->liveKeys());
}

} // namespace tolvik
