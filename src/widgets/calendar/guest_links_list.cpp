#include "widgets/calendar/guest_links_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kGuestLinksMoreIcon = 0xE0B6;

// The status chip: primary on a faint primary for an opened link, ink 60 on ink 8 otherwise.
class GuestLinkChip final : public QWidget
{
public:
    GuestLinkChip(GuestLinkStatus status, QWidget* parent) : QWidget(parent), _status(status)
    {
        setObjectName(QStringLiteral("guestLinkChip"));
        setAccessibleName(guestLinkStatusLabel(status));
        const QFontMetricsF metrics(font10());
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(guestLinkStatusLabel(status)))) + 12,
                     int(std::ceil(metrics.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool claimed = _status == GuestLinkStatus::claimed;
        QColor fill = claimed ? tokens.colors.mePrimary : tokens.ink(8);
        if (claimed)
            fill.setAlphaF(0.1);
        const double radius = tokens.spacing.inputBorderRadius * 0.6;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(claimed ? tokens.colors.mePrimary : tokens.ink(60));
        painter.setFont(font10());
        painter.drawText(rect(), Qt::AlignCenter, guestLinkStatusLabel(_status));
    }

private:
    static QFont font10()
    {
        TextStyle style = AppleTypography::captionStyle().withWeight(AppleTypography::medium());
        style.size = 10;
        return style.toFont();
    }

    GuestLinkStatus _status;
};

// "Couldn't load the guests' links. Retry" in the destructive colour, underlined while hovered.
class GuestLinksRetry final : public AppInteraction
{
public:
    explicit GuestLinksRetry(QWidget* parent) : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("guestLinksRetry"));
        setTouchTarget(false);
        setAccessibleName(text());
    }
    static QString text() { return QStringLiteral("Couldn't load the guests' links. Retry"); }

protected:
    QSize contentSize() const override
    {
        const QFontMetricsF metrics(AppleTypography::captionStyle().toFont());
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())));
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        QFont font = AppleTypography::captionStyle().toFont();
        font.setUnderline(state.hovered);
        painter.setFont(font);
        painter.setPen(currentTokens().colors.destructive);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

ThemedLabel* guestLinksText(const QString& text, double size, std::function<QColor()> color, QWidget* parent)
{
    TextStyle style = AppleTypography::captionStyle();
    style.size = size;
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    return label;
}

} // namespace

QString guestLinkStatusLabel(GuestLinkStatus status)
{
    switch (status) {
    case GuestLinkStatus::notSent:
        return QStringLiteral("Not sent");
    case GuestLinkStatus::sent:
        return QStringLiteral("Sent");
    case GuestLinkStatus::claimed:
        return QStringLiteral("Opened");
    case GuestLinkStatus::revoked:
        return QStringLiteral("Revoked");
    case GuestLinkStatus::expired:
        break;
    }
    return QStringLiteral("Expired");
}

QStringList guestLinkActions(GuestLinkStatus status)
{
    switch (status) {
    case GuestLinkStatus::notSent:
    case GuestLinkStatus::revoked:
        return {QStringLiteral("resend")};
    case GuestLinkStatus::claimed:
        return {QStringLiteral("revoke")};
    case GuestLinkStatus::sent:
    case GuestLinkStatus::expired:
        break;
    }
    return {QStringLiteral("resend"), QStringLiteral("revoke")};
}

GuestLinksList::GuestLinksList(GuestLinksCalls calls, QWidget* parent)
    : QWidget(parent)
    , _calls(std::move(calls))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("guestLinksList"));
    _column->setContentsMargins(0, 0, 0, 0);
    if (!_calls.confirm) {
        _calls.confirm = [](QWidget* context, QString title, QString message) {
            return confirmAdaptive(context, std::move(title), std::move(message), QStringLiteral("Revoke"),
                                   ConfirmAdaptiveOptions{.destructive = true});
        };
    }
    render();
}

GuestLinksList::~GuestLinksList() = default;

void GuestLinksList::setInputs(const QString& proposalId, const QString& refreshKey)
{
    if (_started && proposalId == _proposalId && refreshKey == _refreshKey)
        return;
    _started = true;
    _proposalId = proposalId;
    _refreshKey = refreshKey;
    spawn(load(), "guest links");
}

std::optional<QString> GuestLinksList::pending(const QString& email) const
{
    const auto it = _pending.constFind(email);
    return it == _pending.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<GuestLinkNote> GuestLinksList::note(const QString& email) const
{
    const auto it = _notes.constFind(email);
    return it == _notes.constEnd() ? std::nullopt : std::optional<GuestLinkNote>(*it);
}

QCoro::Task<void> GuestLinksList::load()
{
    const int generation = ++_generation;
    _loadFailed = false;
    render();
    QPointer<GuestLinksList> self(this);
    std::optional<QList<GuestLinkState>> read;
    try {
        if (!_calls.load)
            throw std::runtime_error("no links service");
        read = co_await _calls.load(_proposalId);
    } catch (const std::exception&) {
        read.reset();
    }
    if (!self || generation != _generation)
        co_return;
    if (read)
        _links = std::move(read);
    else
        _loadFailed = true;
    render();
}

QCoro::Task<void> GuestLinksList::choose(QString email, QString action)
{
    if (action == QLatin1String("revoke")) {
        GuestLinkStatus status = GuestLinkStatus::notSent;
        for (const GuestLinkState& link : _links.value_or(QList<GuestLinkState>())) {
            if (link.email == email)
                status = link.status;
        }
        const QString message = status == GuestLinkStatus::claimed
                                    ? email + QStringLiteral(" can't use their link again. If you asked for this card or manage "
                                                             "the room, they also leave this conversation. They stay on the card.")
                                    : email + QStringLiteral(" can't use their link anymore. They stay on the card.");
        QPointer<GuestLinksList> self(this);
        const bool confirmed = co_await _calls.confirm(this, QStringLiteral("Revoke link?"), message);
        if (!self || !confirmed)
            co_return;
    }
    co_await act(std::move(email), std::move(action));
}

QCoro::Task<void> GuestLinksList::act(QString email, QString action)
{
    bool wasClaimed = false;
    for (const GuestLinkState& link : _links.value_or(QList<GuestLinkState>())) {
        if (link.email == email)
            wasClaimed = link.status == GuestLinkStatus::claimed;
    }
    _pending.insert(email, action);
    _notes.remove(email);
    render();
    QPointer<GuestLinksList> self(this);
    std::optional<GuestLinkChange> change;
    std::optional<GuestLinkNote> failed;
    try {
        const auto& call = action == QLatin1String("revoke") ? _calls.revoke : _calls.resend;
        if (!call)
            throw std::runtime_error("no links service");
        change = co_await call(_proposalId, email);
    } catch (const std::exception& error) {
        const std::optional<std::pair<QString, QString>> refusal = _calls.refusalOf ? _calls.refusalOf(error) : std::nullopt;
        if (refusal && refusal->first == QLatin1String("link_claimed"))
            failed = GuestLinkNote{true, QStringLiteral("Already opened. Revoke it first.")};
        else if (refusal)
            failed = GuestLinkNote{true, refusal->second};
        else
            failed = GuestLinkNote{true, QStringLiteral("Couldn't change this link. Try again.")};
    }
    if (!self)
        co_return;
    if (change) {
        std::optional<GuestLinkNote> outcome;
        if (action == QLatin1String("revoke")) {
            if (wasClaimed && change->removedUserIds.isEmpty())
                outcome = GuestLinkNote{false, QStringLiteral("Link revoked. A room admin can remove them from this conversation.")};
        } else if (change->sent && !change->sent->failed.isEmpty()) {
            outcome = GuestLinkNote{true, QStringLiteral("Couldn't email this address. Try again.")};
        } else {
            outcome = GuestLinkNote{false, QStringLiteral("Link sent")};
        }
        if (change->link && _links) {
            for (GuestLinkState& link : *_links) {
                if (link.email == change->link->email)
                    link = *change->link;
            }
        }
        if (outcome)
            _notes.insert(email, *outcome);
    } else if (failed) {
        _notes.insert(email, *failed);
    }
    _pending.remove(email);
    render();
    co_await load();
}

QWidget* GuestLinksList::row(const GuestLinkState& link)
{
    auto* holder = new QWidget(_body);
    holder->setObjectName(QStringLiteral("guest-link:") + link.email);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    auto* email = guestLinksText(link.email, AppleTypography::captionStyle().size, [] { return currentTokens().ink(90); }, holder);
    email->setObjectName(QStringLiteral("guestLinkEmail"));
    email->setMinimumWidth(0);
    email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(email, 1);
    line->addWidget(new GuestLinkChip(link.status, holder));

    const QString address = link.email;
    const QStringList actions = guestLinkActions(link.status);
    const bool busy = _pending.contains(address);
    QPointer<GuestLinksList> self(this);
    auto* menu = new AnchoredMenu(
        [address, busy](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kGuestLinksMoreIcon, QStringLiteral("Link actions for ") + address);
            trigger->setObjectName(QStringLiteral("guestLinkMenu"));
            trigger->setBoxSize(32);
            trigger->setIconSize(16);
            trigger->setInteractionEnabled(!busy);
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [self, address, actions](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const QString& action : actions) {
                const bool revoke = action == QLatin1String("revoke");
                auto* item = new MenuRow(revoke ? QStringLiteral("Revoke link") : QStringLiteral("Resend link"));
                item->setObjectName(QStringLiteral("guestLinkAction-") + action);
                item->setDestructive(revoke);
                QObject::connect(item, &AppInteraction::tapped, item, [self, &controller, address, action] {
                    controller.close();
                    if (self)
                        spawn(self->choose(address, action), "guest link action");
                });
                rows.append(item);
            }
            return rows;
        },
        AnchoredMenuOptions{.side = MenuSide::bottom, .align = MenuAlign::end, .width = 256}, holder);
    line->addWidget(menu);
    stack->addLayout(line);
    if (const std::optional<GuestLinkNote> shown = note(address)) {
        const bool alert = shown->alert;
        auto* text = guestLinksText(shown->text, 10, [alert] {
            return alert ? currentTokens().colors.destructive : currentTokens().ink(50);
        }, holder);
        text->setObjectName(QStringLiteral("guestLinkNote"));
        text->setWordWrap(true);
        stack->addWidget(text);
    }
    return holder;
}

void GuestLinksList::render()
{
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        // Out of the tree at once: lookups and layouts see only the new body.
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* stack = new QVBoxLayout(_body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    _column->addWidget(_body);
    if (_links && !_links->isEmpty()) {
        for (const GuestLinkState& link : *_links)
            stack->addWidget(row(link));
    } else if (!_links && _loadFailed) {
        auto* retry = new GuestLinksRetry(_body);
        connect(retry, &AppInteraction::tapped, this, [this] { spawn(load(), "guest links"); });
        stack->addWidget(retry, 0, Qt::AlignLeft);
    }
    // Nothing to show takes no space.
    _body->setVisible(stack->count() > 0);
}

} // namespace tolvik
