#include "widgets/chat/message_info_sheet.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_spinner.h"
#include "widgets/ui/glyph_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {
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
    QFont f = currentTokens().bodyFont;
    f.setPixelSize(px);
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

MessageInfoSheet::MessageInfoSheet(MessageInfoSheetInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("messageInfoSheet"));
    // The panel around it pads, scrolls and paints the surface in both forms.
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuild(); });
    reload();
}

MessageInfoSheet::~MessageInfoSheet()
{
    *_alive = false;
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
    const std::weak_ptr<bool> alive = _alive;
    const quint64 generation = ++_generation;
    MessageReceiptLoader load = _in.load;
    if (!load) {
        const QString roomId = _in.roomId;
        const QString messageId = _in.message.id;
        load = [roomId, messageId] { return ChatService::instance().getMessageReceiptInfo(roomId, messageId); };
    }
    std::optional<MessageReceiptInfo> answer;
    bool failed = false;
    try {
        answer = co_await load();
    } catch (const std::exception&) {
        failed = true;
    }
    if (alive.expired() || generation != _generation)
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
    const AppTokens t = currentTokens();
    QWidget* host = column->parentWidget();
    const MessageReceiptInfo& receipts = *_receipts;
    const Instant now = Clock::instance().now();
    QSet<QString> deliveredIds;
    for (auto it = receipts.deliveredAt.constBegin(); it != receipts.deliveredAt.constEnd(); ++it)
        deliveredIds.insert(it.key());
    QSet<QString> readIds;
    for (const MessageReadReceipt& r : receipts.reads)
        readIds.insert(r.userId);
    const MessageInfoSections sections = computeInfoSections(_in.viewerId, deliveredIds, _in.members, readIds);
    const QColor muted = t.color(ColorRole::TextSecondary);

    auto header = [&](const QString& text, bool withIcon) {
        auto* line = new QWidget(host);
        line->setObjectName(QStringLiteral("messageInfoHeader:") + text);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        if (withIcon) {
            const QColor primary = t.colors.mePrimary;
            row->addWidget(new GlyphLabel(kMessageInfoReadGlyph, 20, [primary] { return primary; }, line));
        }
        auto* label = messageInfoText(text, 16, 600, t.color(ColorRole::TextPrimary), line);
        if (withIcon) {
            QFont f = label->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            label->setFont(f);
        }
        row->addWidget(label);
        row->addStretch(1);
        column->addWidget(line);
    };
    auto note = [&](const QString& text, const char* key) {
        auto* label = messageInfoText(text, 14, 400, muted, host);
        label->setObjectName(QString::fromLatin1(key));
        column->addWidget(label);
    };
    auto tile = [&](const ChatParticipant* member, const QString& name, const QString& trailing, const QString& userId,
                    const QString& subtitle) {
        auto* line = new QWidget(host);
        line->setObjectName(QStringLiteral("messageInfoRow:") + userId);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 12);
        row->setSpacing(12);
        // An agent is drawn from its name alone.
        const QString lookupId = member && isAgentActor(member->actorKind) ? QString() : userId;
        PersonAvatarConfig avatar;
        avatar.name = name;
        avatar.id = lookupId;
        avatar.avatarUrl = member ? member->avatar.value_or(QString()) : QString();
        avatar.size = PersonAvatarSize::md;
        avatar.diameter = 44;
        row->addWidget(new PersonAvatar(avatar, line));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        PersonNameConfig nameConfig;
        nameConfig.name = name;
        nameConfig.id = lookupId;
        texts->addWidget(new PersonName(nameConfig, line));
        if (!subtitle.isEmpty()) {
            auto* sub = messageInfoText(subtitle, 12, 400, muted, line);
            sub->setObjectName(QStringLiteral("messageInfoSubtitle"));
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (!trailing.isEmpty()) {
            auto* end = messageInfoText(trailing, 13, 400, muted, line);
            end->setObjectName(QStringLiteral("messageInfoTrailing"));
            row->addWidget(end);
        }
        column->addWidget(line);
    };

    header(QStringLiteral("Delivered"), false);
    column->addSpacing(8);
    if (sections.delivered.isEmpty())
        note(QStringLiteral("No one waiting to read"), "messageInfoNoneWaiting");
    for (const ChatParticipant& m : sections.delivered) {
        const QString at = messageInfoTimeText(receipts.deliveredAt.value(m.id), now);
        tile(&m, m.name, at.isEmpty() ? QStringLiteral("Delivered") : at, m.id, {});
    }
    column->addSpacing(20);

    header(QStringLiteral("Not delivered"), false);
    column->addSpacing(8);
    if (sections.notDelivered.isEmpty())
        note(QStringLiteral("Delivered to everyone"), "messageInfoAllDelivered");
    for (const ChatParticipant& m : sections.notDelivered)
        tile(&m, m.name, QStringLiteral("Not delivered"), m.id, {});
    column->addSpacing(20);

    header(QStringLiteral("READ BY"), true);
    column->addSpacing(12);
    if (receipts.reads.isEmpty())
        note(QStringLiteral("No reads yet"), "messageInfoNoReads");
    for (const MessageReadReceipt& r : receipts.reads) {
        const ChatParticipant* member = messageInfoMember(_in.members, r.userId);
        const QString delivered = messageInfoTimeText(receipts.deliveredAt.value(r.userId), now);
        tile(member, member ? member->name : QStringLiteral("Unknown"), messageInfoTimeText(r.readAt, now), r.userId,
             delivered.isEmpty() ? QString() : QStringLiteral("delivered ") + delivered);
    }
}

} // namespace tolvik
