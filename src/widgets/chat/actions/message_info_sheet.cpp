#include "widgets/chat/actions/message_info_sheet.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QDateTime>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include <stdexcept>

namespace tolvik {

// One place in the sections: a heading, a note or a person.
struct MessageInfoItem
{
    enum class Kind { header, note, tile };
    Kind kind = Kind::tile;
    QString text;        // a heading's or note's; a tile's name
    QString objectName;  // a note's
    bool withIcon = false;
    int topGap = 0;      // a heading's
    int bottomGap = 0;   // a heading's
    std::optional<ChatParticipant> member;
    QString userId;
    QString trailing;
    QString subtitle;
};

namespace {

constexpr char32_t kMessageInfoReadGlyph = 0xE06C;
constexpr double kMessageInfoDialogWidth = 440;

QDateTime messageInfoLocal(const Instant& at)
{
    return QDateTime::fromMSecsSinceEpoch(at.millis(), Qt::LocalTime);
}

QLabel* messageInfoText(const QString& text, int px, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = AppleTypography::role(AppleTypography::regular(), px).toFont();
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

const ChatParticipant* messageInfoMember(const QList<ChatParticipant>& members, const QString& userId)
{
    for (const ChatParticipant& m : members) {
        if (m.id == userId)
            return &m;
    }
    return nullptr;
}

// The sections' rows list at most this high; a longer list scrolls inside.
constexpr int kMessageInfoListMaxHeight = 560;

QWidget* messageInfoHeader(const MessageInfoItem& item, QWidget* parent)
{
    const AppTokens t = currentTokens();
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, item.topGap, 0, item.bottomGap);
    row->setSpacing(8);
    if (item.withIcon) {
        const QColor primary = t.colors.mePrimary;
        row->addWidget(new GlyphLabel(kMessageInfoReadGlyph, 20, [primary] { return primary; }, line));
    }
    auto* label = messageInfoText(item.text, 16, 600, t.color(ColorRole::TextPrimary), line);
    if (item.withIcon) {
        QFont f = label->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        label->setFont(f);
    }
    row->addWidget(label);
    row->addStretch(1);
    return line;
}

QWidget* messageInfoTile(const MessageInfoItem& item, QWidget* parent)
{
    const AppTokens t = currentTokens();
    const QColor muted = t.color(ColorRole::TextSecondary);
    const ChatParticipant* member = item.member ? &*item.member : nullptr;
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(12);
    // An agent is drawn from its name alone.
    const QString lookupId = member && isAgentActor(member->actorKind) ? QString() : item.userId;
    PersonAvatarConfig avatar;
    avatar.name = item.text;
    avatar.id = lookupId;
    avatar.avatarUrl = member ? member->avatar.value_or(QString()) : QString();
    avatar.size = PersonAvatarSize::md;
    avatar.diameter = 44;
    row->addWidget(new PersonAvatar(avatar, line));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    PersonNameConfig nameConfig;
    nameConfig.name = item.text;
    nameConfig.id = lookupId;
    texts->addWidget(new PersonName(nameConfig, line));
    if (!item.subtitle.isEmpty()) {
        auto* sub = messageInfoText(item.subtitle, 12, 400, muted, line);
        sub->setObjectName(QStringLiteral("messageInfoSubtitle"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (!item.trailing.isEmpty()) {
        auto* end = messageInfoText(item.trailing, 13, 400, muted, line);
        end->setObjectName(QStringLiteral("messageInfoTrailing"));
        row->addWidget(end);
    }
    return line;
}

// What one row of the sections list shows, built afresh each time a list row shows the item.
QWidget* messageInfoRow(const MessageInfoItem& item, QWidget* parent)
{
    switch (item.kind) {
    case MessageInfoItem::Kind::header: {
        QWidget* header = messageInfoHeader(item, parent);
        header->setObjectName(QStringLiteral("messageInfoHeader:") + item.text);
        return header;
    }
    case MessageInfoItem::Kind::note: {
        auto* label = messageInfoText(item.text, 14, 400, currentTokens().color(ColorRole::TextSecondary), parent);
        label->setObjectName(item.objectName);
        return label;
    }
    case MessageInfoItem::Kind::tile: {
        QWidget* tile = messageInfoTile(item, parent);
        tile->setObjectName(QStringLiteral("messageInfoRow:") + item.userId);
        return tile;
    }
    }
    return nullptr;
}

} // namespace

MessageInfoSections computeInfoSections(const std::optional<QString>& viewerId, const QSet<QString>& deliveredIds,
                                        const QList<ChatParticipant>& members, const QSet<QString>& readIds)
{
    MessageInfoSections out;
    for (const ChatParticipant& member : members) {
        if ((viewerId && member.id == *viewerId) || isAgentActor(member.actorKind))
            continue;
        if (readIds.contains(member.id))
            out.read.append(member);
        else if (deliveredIds.contains(member.id))
            out.delivered.append(member);
        else
            out.notDelivered.append(member);
    }
    return out;
}

QString messageInfoTimeText(const std::optional<Instant>& at, const Instant& now)
{
    if (!at)
        return {};
    const QDateTime local = messageInfoLocal(*at);
    const int hour = local.time().hour();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const QString clock = QStringLiteral("%1:%2 %3")
                              .arg(hour12)
                              .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
                              .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    if (local.date() == messageInfoLocal(now).date())
        return QStringLiteral("today ") + clock;
    return QStringLiteral("%1/%2 ").arg(local.date().day()).arg(local.date().month()) + clock;
}

class MessageInfoSheet::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(MessageInfoSheet& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._itemAt.value(key, -1);
        if (at < 0)
            return nullptr;
        ++_owner._binds;
        return messageInfoRow(_owner._items->at(at), slot);
    }
    int estimateHeight(const QString& key, int) const override
    {
        const qsizetype at = _owner._itemAt.value(key, -1);
        if (at < 0)
            return 0;
        const MessageInfoItem& item = _owner._items->at(at);
        switch (item.kind) {
        case MessageInfoItem::Kind::header: return item.topGap + item.bottomGap + 22;
        case MessageInfoItem::Kind::note: return 18;
        case MessageInfoItem::Kind::tile: return 44 + 12;
        }
        return 56;
    }

private:
    MessageInfoSheet& _owner;
};

MessageInfoSheet::MessageInfoSheet(MessageInfoSheetInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("messageInfoSheet"));
    // The panel around it pads, scrolls and paints the surface in both forms.
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    _items = std::make_unique<QList<MessageInfoItem>>();
    _list = makeContentHighList(this, QStringLiteral("messageInfoList"), 
                                kMessageInfoListMaxHeight, std::make_unique<Rows>(*this));
    connect(_list, &KeyedList::contentHeightChanged, this, [this] { updateGeometry(); });
    _list->hide();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuild(); });
    reload();
}

MessageInfoSheet::~MessageInfoSheet()
{
    _alive.invalidate();
}

PanelRoute* MessageInfoSheet::show(QWidget* context, MessageInfoSheetInputs inputs)
{
    if (!context)
        return nullptr;
    auto* sheet = new MessageInfoSheet(std::move(inputs));
    // A bottom sheet on narrow windows, a dialog on desktop-wide ones.
    auto* panel = new AdaptivePanel(nullptr, sheet, {}, kMessageInfoDialogWidth, 0, false, true);
    panel->setObjectName(QStringLiteral("messageInfoPanel"));
    PanelRouteOptions options;
    // It opens on a spinner and grows when the receipts arrive.
    options.followContentSize = true;
    options.title = QStringLiteral("Message info");
    PanelRoute* route = PanelRoute::open(context, panel, options);
    if (!route)
        return nullptr;
    QPointer<PanelRoute> guard(route);
    connect(sheet, &MessageInfoSheet::closeRequested, route, [guard] {
        if (guard)
            guard->dismiss();
    });
    return route;
}

void MessageInfoSheet::reload()
{
    _load = Load::loading;
    _receipts.reset();
    rebuild();
    spawn(runLoad(), "load message receipts");
}

QCoro::Task<void> MessageInfoSheet::runLoad()
{
    const AliveGuard alive = _alive.guard();
    const quint64 generation = ++_generation;
    MessageReceiptLoader load = _in.load;
    std::optional<MessageReceiptInfo> answer;
    bool failed = false;
    try {
        if (!load)
            throw std::runtime_error("No receipts for this message");
        answer = co_await load();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!alive || generation != _generation)
        co_return;
    _receipts = std::move(answer);
    _load = failed || !_receipts ? Load::failed : Load::loaded;
    rebuild();
    Q_EMIT loadFinished();
}

void MessageInfoSheet::rebuild()
{
    rebuildBody();
    updateGeometry();
}

void MessageInfoSheet::rebuildBody()
{
    // The list outlives the rebuild; its rows follow the items.
    _body->removeWidget(_list);
    _list->hide();
    discardLayoutItems(_body);
    const AppTokens t = currentTokens();
    QWidget* host = _body->parentWidget();
    if (_load == Load::loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, host);
        spinner->setObjectName(QStringLiteral("messageInfoLoading"));
        _body->addWidget(spinner, 0, Qt::AlignHCenter);
        _body->addStretch(1);
        return;
    }
    auto* title = messageInfoText(QStringLiteral("Message info"), 22, 600, t.color(ColorRole::TextPrimary), host);
    _body->addWidget(title);
    _body->addSpacing(16);
    if (_load == Load::failed) {
        auto* error = messageInfoText(QStringLiteral("Couldn't load who has this message."), 14, 400,
                                      t.color(ColorRole::TextSecondary), host);
        error->setObjectName(QStringLiteral("messageInfoError"));
        error->setWordWrap(true);
        _body->addWidget(error);
        _body->addSpacing(12);
        auto* retry = new AppButton(QStringLiteral("Retry"), host);
        retry->setObjectName(QStringLiteral("messageInfoRetry"));
        retry->setVariant(AppButtonVariant::secondary);
        QPointer<MessageInfoSheet> self(this);
        connect(retry, &AppButton::tapped, this, [self] {
            if (self)
                self->reload();
        });
        _body->addWidget(retry, 0, Qt::AlignLeft);
    } else {
        buildSections(_body);
    }
    _body->addSpacing(16);
    auto* close = new AppButton(QStringLiteral("Close"), host);
    close->setObjectName(QStringLiteral("messageInfoClose"));
    close->setVariant(AppButtonVariant::outline);
    connect(close, &AppButton::tapped, this, &MessageInfoSheet::closeRequested);
    _body->addWidget(close, 0, Qt::AlignLeft);
    _body->addStretch(1);
}

void MessageInfoSheet::buildSections(QVBoxLayout* column)
{
    const MessageReceiptInfo& receipts = *_receipts;
    const Instant now = Clock::instance().now();
    QSet<QString> deliveredIds;
    for (auto it = receipts.deliveredAt.constBegin(); it != receipts.deliveredAt.constEnd(); ++it)
        deliveredIds.insert(it.key());
    QSet<QString> readIds;
    for (const MessageReadReceipt& r : receipts.reads)
        readIds.insert(r.userId);
    const MessageInfoSections sections = computeInfoSections(_in.viewerId, deliveredIds, _in.members, readIds);

    QList<MessageInfoItem> items;
    QStringList keys;
    QHash<QString, qsizetype> at;
    const auto add = [&](QString key, MessageInfoItem item) {
        if (at.contains(key))
            return;
        at.insert(key, items.size());
        keys << key;
        items << std::move(item);
    };
    const auto header = [&](const QString& text, bool withIcon, int topGap, int bottomGap) {
        MessageInfoItem item;
        item.kind = MessageInfoItem::Kind::header;
        item.text = text;
        item.withIcon = withIcon;
        item.topGap = topGap;
        item.bottomGap = bottomGap;
        add(QStringLiteral("h:") + text, std::move(item));
    };
    const auto note = [&](const QString& text, const char* name) {
        MessageInfoItem item;
        item.kind = MessageInfoItem::Kind::note;
        item.text = text;
        item.objectName = QString::fromLatin1(name);
        // The key first: the arguments of a call may be taken in either order.
        QString key = QStringLiteral("note:") + item.objectName;
        add(std::move(key), std::move(item));
    };
    const auto tile = [&](const char* section, const ChatParticipant* member, const QString& name,
                          const QString& trailing, const QString& userId, const QString& subtitle) {
        MessageInfoItem item;
        item.kind = MessageInfoItem::Kind::tile;
        if (member)
            item.member = *member;
        item.text = name;
        item.trailing = trailing;
        item.userId = userId;
        item.subtitle = subtitle;
        add(QString::fromLatin1(section) + userId, std::move(item));
    };

    header(QStringLiteral("Delivered"), false, 0, 8);
    if (sections.delivered.isEmpty())
        note(QStringLiteral("No one waiting to read"), "messageInfoNoneWaiting");
    for (const ChatParticipant& m : sections.delivered) {
        const QString when = messageInfoTimeText(receipts.deliveredAt.value(m.id), now);
        tile("d:", &m, m.name, when.isEmpty() ? QStringLiteral("Delivered") : when, m.id, {});
    }

    header(QStringLiteral("Not delivered"), false, 20, 8);
    if (sections.notDelivered.isEmpty())
        note(QStringLiteral("Delivered to everyone"), "messageInfoAllDelivered");
    for (const ChatParticipant& m : sections.notDelivered)
        tile("n:", &m, m.name, QStringLiteral("Not delivered"), m.id, {});

    header(QStringLiteral("READ BY"), true, 20, 12);
    if (receipts.reads.isEmpty())
        note(QStringLiteral("No reads yet"), "messageInfoNoReads");
    for (const MessageReadReceipt& r : receipts.reads) {
        const ChatParticipant* member = messageInfoMember(_in.members, r.userId);
        const QString delivered = messageInfoTimeText(receipts.deliveredAt.value(r.userId), now);
        tile("r:", member, member ? member->name : QStringLiteral("Unknown"), messageInfoTimeText(r.readAt, now),
             r.userId, delivered.isEmpty() ? QString() : QStringLiteral("delivered ") + delivered);
    }

    // Every item is bound afresh: a load or a theme change redraws them all.
    *_items = std::move(items);
    _itemAt = std::move(at);
    _list->setKeys({});
    _list->setKeys(keys);
    column->addWidget(_list);
    _list->show();
}

} // namespace tolvik
