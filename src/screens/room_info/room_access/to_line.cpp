#include "screens/room_info/room_access/to_line.h"

#include "core/links/guest_address.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/composer/draft_room.h"
#include "models/user/people_search_rules.h"
#include "providers/presence/presence_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/people/address_avatar.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/principal_tag.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace to_line_detail {

constexpr char32_t kToLineMailGlyph = 0xE10F;  // mail
constexpr char32_t kToLineCrossGlyph = 0xE1B2; // x
constexpr int kToLineFieldMinWidth = 120;
const QColor kToLineAgentTint = QColor::fromRgba(0xFF7440C8u);

// The field at least 120 wide, growing with its text up to the line's width.
class ToLineField : public QLineEdit
{
public:
    explicit ToLineField(QWidget* parent = nullptr) : QLineEdit(parent) {}

    QSize sizeHint() const override
    {
        const QSize base = QLineEdit::sizeHint();
        const QString shown = text().isEmpty() ? placeholderText() : text();
        int width = std::max(kToLineFieldMinWidth, fontMetrics().horizontalAdvance(shown) + 40);
        if (parentWidget() && parentWidget()->width() > kToLineFieldMinWidth)
            width = std::min(width, parentWidget()->width());
        return {width, base.height()};
    }
};

QLabel* toLineText(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

struct OfferLook
{
    std::optional<QString> detail;
    std::optional<QString> tag;
    bool external = false;
};

// The second line and the tag of an offer row, first case that applies.
OfferLook offerLook(const ToOffer& offer, const std::optional<QString>& ownAgentId,
                    const std::optional<QString>& workspaceName)
{
    const User& user = offer.recipient;
    const QString standing = user.standing.value_or(QString());
    if (offer.here && ownAgentId && user.id == *ownAgentId)
        return {QStringLiteral("Goes wherever you go"), QStringLiteral("Already here"), false};
    if (offer.here)
        return {QStringLiteral("In every room of this workspace"), QStringLiteral("Already here"), false};
    if (isAddressRecipient(user)) {
        if (standing == QLatin1String("contact"))
            return {user.email + QStringLiteral(" · you have emailed before"), QStringLiteral("Email"), true};
        return {QStringLiteral("No Brisko account · gets your messages as email"), QStringLiteral("Email guest"), true};
    }
    if (user.isAgent())
        return {std::nullopt, QStringLiteral("Agent"), false};
    if (standing == QLatin1String("member"))
        return {workspaceName ? *workspaceName + QStringLiteral(" · with their Wendo") : QStringLiteral("with their Wendo"),
                QStringLiteral("Member"), false};
    if (standing == QLatin1String("guest"))
        return {workspaceName, QStringLiteral("Guest"), true};
    return {personSearchDetail(user.standing, workspaceName,
                               user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email)),
            std::nullopt, false};
}

QColor chipTint(const User& recipient)
{
    const AppTokens& tokens = currentTokens();
    if (recipient.isAgent())
        return kToLineAgentTint;
    if (isAddressRecipient(recipient) || recipient.standing == QStringLiteral("guest"))
        return tokens.colors.warning;
    return tokens.colors.mePrimary;
}

} // namespace to_line_detail

ToLine::ToLine(StateContainer& state, ToLineConfig config, QWidget* parent)
    : QWidget(parent), _state(state), _config(std::move(config))
{
    namespace detail = to_line_detail;
    setObjectName(QStringLiteral("to-line"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _top = new QWidget(this);
    auto* line = new QHBoxLayout(_top);
    line->setContentsMargins(_config.wide ? 16 : 12, 6, 12, 6);
    line->setSpacing(8);
    TextStyle caption = AppleTypography::captionStyle();
    QLabel* toLabel = detail::toLineText(QStringLiteral("To"), caption.withWeight(500), tokens.ink(InkStep::ink50), _top);
    toLabel->setObjectName(QStringLiteral("to-line-label"));
    toLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(toLabel, 0, Qt::AlignTop);
    _wrap = new WrapRow(4, _top);
    line->addWidget(_wrap, 1);
    _field = new detail::ToLineField;
    _field->setObjectName(QStringLiteral("to-line-field"));
    _field->setFrame(false);
    _field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // "To" stays on the first line of recipients, centred on it rather than hung from its top.
    toLabel->setMinimumHeight(_field->sizeHint().height());
    _field->installEventFilter(this);
    _spinner = new Spinner(14, tokens.ink(InkStep::ink30), _top);
    _spinner->setObjectName(QStringLiteral("to-line-spinner"));
    line->addWidget(_spinner, 0, Qt::AlignVCenter);
    _withWendos = detail::toLineText(QStringLiteral("with your Wendos"), caption, tokens.ink(InkStep::ink40), _top);
    _withWendos->setObjectName(QStringLiteral("to-line-wendos"));
    line->addWidget(_withWendos, 0, Qt::AlignVCenter);
    column->addWidget(_top);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::NoFrame);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, tokens.colors.separator);
    separator->setPalette(separatorPalette);
    column->addWidget(separator);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("to-line-offers"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* offers = new QWidget;
    _offerColumn = new QVBoxLayout(offers);
    _offerColumn->setContentsMargins(_config.wide ? 8 : 4, 4, 8, 4);
    _offerColumn->setSpacing(0);
    _scroll->setWidget(offers);
    column->addWidget(_scroll);

    _none = new QLabel(QStringLiteral("Nobody by that name. Type a whole email address to write to someone new."), this);
    _none->setObjectName(QStringLiteral("to-line-none"));
    _none->setTextFormat(Qt::PlainText);
    _none->setWordWrap(true);
    _none->setAlignment(Qt::AlignCenter);
    _none->setContentsMargins(16, 12, 16, 12);
    _none->setFont(caption.toFont());
    QPalette nonePalette = _none->palette();
    nonePalette.setColor(QPalette::WindowText, tokens.ink(InkStep::ink40));
    _none->setPalette(nonePalette);
    column->addWidget(_none);
    _retry = new RetryLine(QStringLiteral("Couldn't search people."), [this] { _search->retry(); }, this);
    _retry->setObjectName(QStringLiteral("to-line-retry"));
    column->addWidget(_retry);

    _search = new WorkspacePeopleSearch(this);
    connect(_search, &PeopleSearchControllerBase::stateChanged, this, [this] { rebuild(); });
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search->searchWorkspace(_state, text, _config.teamId, true);
        _field->updateGeometry();
        _wrap->relayout();
        rebuild();
    });
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    listen(_state.read(ownUserIdProvider), this, [this](const std::optional<QString>&) { rebuild(); });
    rebuildChips();
    rebuild();
}

ToLine::~ToLine()
{
    // No answer may reach the line while it goes.
    _field->removeEventFilter(this);
    _search->dispose();
}

void ToLine::setRecipients(const QList<User>& recipients)
{
    _config.recipients = recipients;
    rebuildChips();
    rebuild();
}

bool ToLine::searchLoading() const
{
    return _search->state().loading;
}

std::optional<QString> ToLine::signedInUserId() const
{
    return _state.read(ownUserIdProvider).state();
}

QList<ToOffer> ToLine::offers() const
{
    if (_field->text().trimmed().size() < 2)
        return {};
    return offersFor(signedInUserId());
}

QList<ToOffer> ToLine::offersFor(const std::optional<QString>& userId) const
{
    // Rule agents join every room, so once a real recipient is chosen they are here anyway.
    const bool realRecipient = std::any_of(_config.recipients.begin(), _config.recipients.end(),
                                           [](const User& recipient) { return !isPresentByRule(recipient); });
    QSet<QString> excluded;
    if (userId)
        excluded.insert(*userId);
    for (const User& recipient : _config.recipients)
        excluded.insert(recipient.id);
    const PeopleSearchState<User>& found = _search->state();
    const QList<User> roster = visibleRoster(found.results, excluded, true, true);
    QList<ToOffer> offers;
    QList<std::optional<QString>> known;
    for (const User& user : roster) {
        offers.append(ToOffer{realRecipient && isPresentByRule(user), user});
        known.append(user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email));
    }
    if (!found.loading) {
        // A whole address nobody known has becomes an e-mail guest.
        if (const std::optional<QString> address = typedGuestAddress(_field->text(), known)) {
            const User guest = addressRecipient(*address);
            const bool chosen = std::any_of(_config.recipients.begin(), _config.recipients.end(),
                                            [&guest](const User& recipient) {
                                                return isAddressRecipient(recipient) && recipient.id == guest.id;
                                            });
            if (!chosen)
                offers.append(ToOffer{false, guest});
        }
    }
    return offers;
}

void ToLine::submit()
{
    const std::optional<QString> userId = signedInUserId();
    if (!userId || _field->text().trimmed().size() < 2)
        return;
    for (const ToOffer& offer : offersFor(userId)) {
        if (!offer.here) {
            pick(offer.recipient);
            return;
        }
    }
}

void ToLine::pick(const User& user)
{
    if (_config.onAdd)
        _config.onAdd(user);
    _field->clear();
    _field->setFocus();
}

bool ToLine::eventFilter(QObject* watched, QEvent* event)
{
    // Backspace in the empty field takes back the last recipient; otherwise it edits the text.
    if (watched == _field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace && _field->text().isEmpty()
        && !_config.recipients.isEmpty()) {
        if (_config.onRemove)
            _config.onRemove(_config.recipients.last().id);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ToLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_config.autofocus)
        _field->setFocus();
}

void ToLine::rebuildChips()
{
    namespace detail = to_line_detail;
    const bool focused = _field->hasFocus();
    auto* wrap = new WrapRow(4, _top);
    for (const User& recipient : std::as_const(_config.recipients)) {
        const QString name = recipientName(recipient);
        auto* cross = new AppIconButton(detail::kToLineCrossGlyph, QStringLiteral("Remove ") + name);
        cross->setObjectName(QStringLiteral("to-chip-remove-") + recipient.id);
        cross->setBoxSize(14);
        cross->setIconSize(12);
        cross->setShowTooltip(false);
        cross->setTouchTarget(false);
        cross->setIdleColor(detail::chipTint(recipient));
        cross->setCursor(Qt::PointingHandCursor);
        cross->setAccessibleName(QStringLiteral("Remove ") + name);
        const QString id = recipient.id;
        connect(cross, &AppInteraction::tapped, this, [this, id] {
            if (_config.onRemove)
                _config.onRemove(id);
        });
        TagPillOptions options;
        if (isAddressRecipient(recipient))
            options.icon = detail::kToLineMailGlyph;
        options.trailing.push_back(cross);
        TagPill* chip = TagPill::tinted(detail::chipTint(recipient), name, options);
        chip->setObjectName(QStringLiteral("to-chip-") + recipient.id);
        wrap->add(chip);
    }
    wrap->add(_field);
    auto* line = static_cast<QHBoxLayout*>(_top->layout());
    delete line->replaceWidget(_wrap, wrap);
    _wrap->hide();
    _wrap->deleteLater();
    _wrap = wrap;
    // Made after the line was shown: a child shows only when told to.
    _wrap->show();
    _field->setPlaceholderText(_config.recipients.isEmpty() ? QStringLiteral("Name or email")
                                                            : QStringLiteral("Add another"));
    _field->show();
    if (focused)
        _field->setFocus();
}

QWidget* ToLine::offerRow(const ToOffer& offer, const std::optional<QString>& workspaceName, QWidget* parent)
{
    namespace detail = to_line_detail;
    const User& user = offer.recipient;
    const detail::OfferLook look = detail::offerLook(offer, _config.ownAgentId, workspaceName);
    const bool address = isAddressRecipient(user);
    PersonRowConfig config;
    config.name = recipientName(user);
    if (!address && !user.isAgent())
        config.id = user.id;
    config.avatarUrl = user.avatarUrl;
    config.detail = look.detail;
    if (address)
        config.avatar = new AddressAvatar;
    config.agent = user.isAgent();
    if (user.isAgent() && user.isPurposeBuilt)
        config.agentSeatId = user.id;
    if (look.tag)
        config.trailing.append(new PrincipalTag(*look.tag, look.external));
    if (!offer.here)
        config.onTap = [this, user] { pick(user); };
    auto* row = new PersonRow(std::move(config), parent);
    row->setObjectName(QStringLiteral("to-offer-") + user.id);
    return row;
}

void ToLine::rebuild()
{
    const PeopleSearchState<User>& found = _search->state();
    _spinner->setVisible(found.loading);
    const bool withMembers = std::any_of(_config.recipients.begin(), _config.recipients.end(), [](const User& user) {
        return !user.isAgent() && user.standing == QStringLiteral("member");
    });
    _withWendos->setVisible(_config.wide && withMembers);

    while (QLayoutItem* item = _offerColumn->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    _showing.clear();
    QList<ToOffer> now;
    if (_field->text().trimmed().size() >= 2) {
        now = offersFor(signedInUserId());
        // A failed search keeps its earlier results above the retry line.
        if (found.failed)
            _showing = QStringLiteral("retry");
        else if (!now.isEmpty())
            _showing = QStringLiteral("offers");
        else if (!found.loading)
            _showing = QStringLiteral("none");
    }
    const std::optional<QString> workspaceName = _state.read(workspaceNameProvider(_config.teamId)).state();
    int height = 0;
    for (const ToOffer& offer : std::as_const(now)) {
        QWidget* row = offerRow(offer, workspaceName, _scroll->widget());
        _offerColumn->addWidget(row);
        height += row->sizeHint().height();
    }
    _offerColumn->addStretch(1);
    const int screenHalf = screen() ? screen()->availableGeometry().height() / 2 : 320;
    const int cap = _config.wide ? 320 : screenHalf;
    const QMargins margins = _offerColumn->contentsMargins();
    _scroll->setFixedHeight(std::min(cap, height + margins.top() + margins.bottom()));
    _scroll->setVisible(!now.isEmpty());
    _none->setVisible(_showing == QLatin1String("none"));
    _retry->setVisible(found.failed && _field->text().trimmed().size() >= 2);
}

} // namespace tolvik
