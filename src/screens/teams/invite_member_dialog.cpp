#include "screens/teams/invite_member_dialog.h"

#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "models/user/people_search_rules.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "models/teams/team_writes.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/library_chip.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/teams/invite_card_parts.h"
#include "screens/teams/member_history.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kInviteMemberMailGlyph = 0xE10F;

// A row of items that wraps onto the next line, `spacing` apart both ways.
class InviteFlowLayout final : public QLayout
{
public:
    InviteFlowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~InviteFlowLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem* item : _items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    int arrange(const QRect& rect, bool place) const
    {
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem* item : _items) {
            if (item->isEmpty())
                continue;
            QSize hint = item->sizeHint();
            if (item->hasHeightForWidth() && hint.width() > rect.width())
                hint = QSize(rect.width(), item->heightForWidth(rect.width()));
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + _gap;
                line = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + _gap;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }

    QList<QLayoutItem*> _items;
    int _gap;
};

QColor inviteRoleColor(const QString& role)
{
    const AppTokens& tokens = currentTokens();
    if (role == u"admin")
        return tokens.colors.warning;
    if (role == u"guest")
        return tokens.colors.accentPurple;
    return tokens.color(ColorRole::Accent);
}

// One role choice: the chosen one tinted with its role's colour.
class InviteRoleChip final : public AppInteraction
{
public:
    InviteRoleChip(QString role, bool chosen, QWidget* parent) : AppInteraction(parent), _role(std::move(role)), _chosen(chosen)
    {
        setObjectName(QStringLiteral("inviteRole-") + _role);
        _label = _role.left(1).toUpper() + _role.mid(1);
        setAccessibleName(_label);
    }
    QString label() const { return _label; }

protected:
    QSize contentSize() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_label))) + 24, 28};
    }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = inviteRoleColor(_role);
        QPainterPath path;
        const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(shape, 8, 8);
        if (_chosen) {
            painter.fillPath(path, withOpacity(colour, 0.15));
            painter.setPen(QPen(withOpacity(colour, 0.3), 1));
            painter.drawPath(path);
        } else {
            painter.fillPath(path, tokens.ink(state.hot() ? 8 : 5));
        }
        TextStyle style = AppleTypography::bodyStyle();
        style.size = 13;
        style.weight = _chosen ? AppleTypography::semibold() : AppleTypography::regular();
        painter.setFont(style.toFont());
        painter.setPen(_chosen ? colour : tokens.color(ColorRole::TextSecondary));
        painter.drawText(box, Qt::AlignCenter, _label);
    }

private:
    QString _role;
    QString _label;
    bool _chosen;
};

// "Send email invite to <address>" over its promise; a tap sends.
class InviteEmailOfferRow final : public QWidget
{
public:
    InviteEmailOfferRow(const QString& address, bool sending, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _onTap(std::move(onTap)), _sending(sending)
    {
        setObjectName(QStringLiteral("inviteEmailRow"));
        setAccessibleName(QStringLiteral("Send email invite to ") + address);
        setCursor(sending ? Qt::ArrowCursor : Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(10);
        auto* badge = new QWidget(this);
        badge->setFixedSize(32, 32);
        row->addWidget(badge);
        _badge = badge;
        if (sending) {
            auto* spinner = new AppSpinner(AppSpinnerSize::sm, badge);
            spinner->move(8, 8);
        }
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* line = new QHBoxLayout();
        line->setSpacing(0);
        line->addWidget(teamsText(QStringLiteral("Send email invite to "), AppleTypography::bodySmStyle(),
                                          ColorRole::TextPrimary, this));
        auto* bold = teamsText(address, AppleTypography::bodySmStyle().withWeight(AppleTypography::semibold()),
                                       ColorRole::TextPrimary, this);
        bold->setWordWrap(false);
        bold->setObjectName(QStringLiteral("inviteEmailAddress"));
        line->addWidget(bold);
        line->addStretch(1);
        texts->addLayout(line);
        texts->addWidget(teamsText(QStringLiteral("They'll get an email to join Tolvik and this team"),
                                           AppleTypography::captionStyle(), ColorRole::TextSecondary, this));
        row->addLayout(texts, 1);
    }
    void tap()
    {
        if (!_sending && _onTap)
            _onTap();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = currentTokens().color(ColorRole::Accent);
        const QRectF badge = QRectF(_badge->geometry());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.15));
        painter.drawEllipse(badge);
        if (!_sending)
            paintAppGlyph(painter, badge, kInviteMemberMailGlyph, 14, accent);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }

private:
    std::function<void()> _onTap;
    QWidget* _badge = nullptr;
    bool _sending;
};

// The pill at the end of a person row: "Invite" or "Added".
QWidget* inviteMemberPill(const QString& text, QColor colour, QWidget* parent)
{
    auto* pill = new ThemedLabel(
        text,
        [] {
            TextStyle style = AppleTypography::captionStyle();
            style.weight = AppleTypography::semibold();
            return style.toFont();
        },
        [colour] { return colour; }, parent);
    pill->setObjectName(QStringLiteral("invitePill"));
    pill->setContentsMargins(8, 2, 8, 2);
    pill->setAutoFillBackground(false);
    pill->setStyleSheet(QStringLiteral("border-radius: 9px; background: %1;").arg(withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return pill;
}

} // namespace

bool inviteOffersGroups(const std::optional<QString>& activeWorkspaceId, const QString& role, const QString& teamId,
                        const QList<Team>& myTeams)
{
    if (role == u"guest" || !activeWorkspaceId || *activeWorkspaceId != teamId)
        return false;
    for (const Team& team : myTeams) {
        if (team.id == teamId)
            return !team.parentTeamId || team.parentTeamId->isEmpty();
    }
    return false;
}

InviteResultsView inviteResultsView(const QString& trimmedQuery, int resultCount, bool searching)
{
    const bool emailLike = trimmedQuery.contains(QLatin1Char('@')) && trimmedQuery.contains(QLatin1Char('.'));
    const bool emailRow = emailLike && trimmedQuery.size() >= 3 && resultCount == 0 && !searching;
    if (resultCount > 0 || emailRow)
        return {InviteResultsView::Kind::list, emailRow};
    if (trimmedQuery.isEmpty() && !searching)
        return {InviteResultsView::Kind::hint, false};
    if (trimmedQuery.size() >= 2 && !searching && !emailLike)
        return {InviteResultsView::Kind::noUsers, false};
    return {};
}

InviteGroupsPicker::InviteGroupsPicker(QList<Team> groups, QStringList chosenIds,
                                       std::function<void(QStringList)> onChanged, QWidget* parent)
    : QWidget(parent), _groups(std::move(groups)), _chosen(std::move(chosenIds)), _onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("invite-groups"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (_groups.isEmpty()) {
        hide();
        return;
    }
    column->addWidget(teamsText(QStringLiteral("Groups they are in from their first day"),
                                        AppleTypography::captionStyle(), ColorRole::TextSecondary, this));
    auto* flowHost = new QWidget(this);
    auto* flow = new InviteFlowLayout(flowHost, 4);
    column->addWidget(flowHost);

    const auto report = [this](QStringList ids) {
        if (_onChanged)
            _onChanged(std::move(ids));
    };
    for (const QString& id : _chosen) {
        const auto group = std::find_if(_groups.cbegin(), _groups.cend(), [&id](const Team& g) { return g.id == id; });
        if (group == _groups.cend())
            continue;
        auto* chip = new LibraryChip(group->name, true, flowHost);
        chip->setObjectName(QStringLiteral("invite-group-") + id);
        chip->setAccessibleName(QStringLiteral("Remove ") + group->name);
        connect(chip, &AppInteraction::tapped, this, [this, id, report] {
            QStringList next = _chosen;
            next.removeAll(id);
            report(next);
        });
        flow->addWidget(chip);
    }
    for (const Team& above : groupsAbove(_chosen, _groups)) {
        auto* line = teamsText(QStringLiteral("+ ") + above.name + QStringLiteral(" is included"),
                                       AppleTypography::captionStyle(), ColorRole::TextSecondary, flowHost);
        line->setWordWrap(false);
        line->setObjectName(QStringLiteral("invite-group-included"));
        flow->addWidget(line);
    }
    QList<OrderedGroup> open;
    for (const OrderedGroup& entry : orderedGroups(_groups)) {
        if (!_chosen.contains(entry.group.id))
            open.append(entry);
    }
    if (open.isEmpty())
        return;
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppButton(QStringLiteral("Add a group"));
            button->setObjectName(QStringLiteral("invite-add-group"));
            button->setVariant(AppButtonVariant::ghost);
            button->setSize(AppButtonSize::xs);
            button->setIcon(glyphs::kPlus);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [this, open, report](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const OrderedGroup& entry : open) {
                auto* holder = new QWidget();
                holder->setObjectName(QStringLiteral("invite-group-option-") + entry.group.id);
                auto* layout = new QHBoxLayout(holder);
                layout->setContentsMargins(12 * std::min(entry.depth, 3), 0, 0, 0);
                auto* item = new AppMenuItem(entry.group.name, 0, false, holder);
                item->setFillWidth(true);
                layout->addWidget(item);
                const QString id = entry.group.id;
                QObject::connect(item, &AppInteraction::tapped, holder, [this, id, report, &controller] {
                    QStringList next = _chosen;
                    next.append(id);
                    controller.close();
                    report(next);
                });
                rows.append(holder);
            }
            return rows;
        },
        options, flowHost);
    flow->addWidget(_menu);
}

InviteGroupsPicker::~InviteGroupsPicker() = default;

AnchoredMenu* InviteGroupsPicker::addMenu() const
{
    return _menu;
}

InviteMemberDialog::InviteMemberDialog(StateContainer& state, QString teamId, std::function<void()> onInvited,
                                       QStringList existingMemberIds, PanelRoute* route, InviteMemberDialogDeps deps,
                                       QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _teamId(std::move(teamId))
    , _onInvited(std::move(onInvited))
    , _existing(std::move(existingMemberIds))
    , _route(route)
    , _groups(std::move(deps.groups))
    , _people(new WorkspacePeopleSearch(this))
{
    setObjectName(QStringLiteral("inviteMemberDialog"));
    for (const Team& team : state.read(myTeamsAsyncProvider).state().value_or(QList<Team>())) {
        if (team.id == _teamId)
            _shareHistory = team.shareHistoryWithNewMembers;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* roleRow = new QHBoxLayout();
    roleRow->setSpacing(6);
    roleRow->addWidget(teamsText(QStringLiteral("Role:"), AppleTypography::bodySmStyle(),
                                         ColorRole::TextSecondary, this));
    _roles = new QWidget(this);
    roleRow->addWidget(_roles);
    roleRow->addStretch(1);
    column->addLayout(roleRow);

    _choices = new QVBoxLayout();
    _choices->setSpacing(8);
    column->addLayout(_choices);

    _search = new AppSearchField(AppSearchFieldVariant::standard, this);
    _search->setObjectName(QStringLiteral("inviteMemberSearch"));
    _search->setHintText(QStringLiteral("Search people or enter email..."));
    _search->setAutofocus(true);
    _searchSpinner = new AppSpinner(AppSpinnerSize::xs);
    _search->setTrailing(_searchSpinner);
    _searchSpinner->hide();
    connect(_search, &AppSearchField::changed, this, [this](const QString& text) { setSearchText(text); });
    column->addWidget(_search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("inviteMemberResults"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(240);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _results = new QWidget();
    _results->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    _resultsLayout = new QVBoxLayout(_results);
    _resultsLayout->setContentsMargins(0, 0, 0, 0);
    _resultsLayout->setSpacing(2);
    scroll->setWidget(_results);
    column->addWidget(scroll);

    _message = new AppInput(AppInputVariant::standard, 2, this);
    _message->setObjectName(QStringLiteral("inviteMemberMessage"));
    _message->setHintText(QStringLiteral("Add a message (optional)"));
    column->addWidget(_message);

    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("inviteMemberCancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    connect(cancel, &AppInteraction::tapped, this, [this] {
        if (_route)
            _route->dismiss();
    });
    _cancel = cancel;

    connect(_people, &PeopleSearchControllerBase::stateChanged, this, [this] { rebuildResults(); });
    const auto choicesAgain = [this](const auto&) { rebuildChoices(); };
    listen(state.read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)), this, choicesAgain);
    listen(state.read(activeWorkspaceTeamIdProvider), this, choicesAgain);
    listen(state.read(myTeamsAsyncProvider), this, choicesAgain);
    if (!_groups)
        listen(state.read(subTeamsProvider), this, choicesAgain);
    rebuildChoices();
    rebuildResults();
}

InviteMemberDialog::~InviteMemberDialog()
{
    _people->dispose();
}

ShareWorkspaceHistorySwitch* InviteMemberDialog::historySwitch() const
{
    return _historySwitch;
}

bool InviteMemberDialog::historyApplies() const
{
    return _role != u"guest"
           && _state->read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().available;
}

bool InviteMemberDialog::groupsApply() const
{
    return inviteOffersGroups(_state->read(activeWorkspaceTeamIdProvider).state(), _role, _teamId,
                              _state->read(myTeamsAsyncProvider).state().value_or(QList<Team>()));
}

void InviteMemberDialog::setRole(const QString& role)
{
    if (_role == role)
        return;
    _role = role;
    rebuildChoices();
}

void InviteMemberDialog::setChosenGroupIds(QStringList ids)
{
    _chosenGroups = std::move(ids);
    rebuildChoices();
}

void InviteMemberDialog::rebuildChoices()
{
    // The role chips.
    delete _roles->layout();
    for (QWidget* chip : _roles->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        chip->hide();
        chip->deleteLater();
    }
    auto* chips = new QHBoxLayout(_roles);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (const QString& role : {QStringLiteral("member"), QStringLiteral("admin"), QStringLiteral("guest")}) {
        auto* chip = new InviteRoleChip(role, role == _role, _roles);
        connect(chip, &AppInteraction::tapped, this, [this, role] { setRole(role); });
        chips->addWidget(chip);
    }

    // The groups picker and the history switch.
    while (QLayoutItem* item = _choices->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (groupsApply()) {
        _groupsPicker = new InviteGroupsPicker(_groups ? _groups() : _state->read(subTeamsProvider).state().teams,
                                               _chosenGroups,
                                               [this](QStringList ids) {
                                                   QMetaObject::invokeMethod(
                                                       this, [this, ids] { setChosenGroupIds(ids); },
                                                       Qt::QueuedConnection);
                                               },
                                               this);
        _choices->addWidget(_groupsPicker);
    } else {
        _groupsPicker = nullptr;
    }
    if (historyApplies()) {
        std::function<void(bool)> onChanged;
        if (!_sending) {
            onChanged = [this](bool value) {
                _shareHistory = value;
                if (_historySwitch)
                    _historySwitch->setValue(value);
            };
        }
        _historySwitch = new ShareWorkspaceHistorySwitch(
            QStringLiteral("Share workspace history"),
            QStringLiteral("Off: they see team docs, tasks and chats from the day they join. Anything shared with "
                           "them directly still shows up."),
            _shareHistory, std::move(onChanged), this);
        _choices->addWidget(_historySwitch);
    } else {
        _historySwitch = nullptr;
    }
}

void InviteMemberDialog::setSearchText(const QString& text)
{
    _people->searchWorkspace(*_state, text, _teamId);
    rebuildResults();
}

void InviteMemberDialog::rebuildResults()
{
    while (QLayoutItem* item = _resultsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& search = _people->state();
    _searchSpinner->setVisible(search.loading);
    QSet<QString> excluded;
    if (const std::optional<QString>& viewer = _state->read(ownUserIdProvider).state())
        excluded.insert(*viewer);
    const QList<User> people = visibleRoster(search.results, excluded);
    const QString query = _search->text().trimmed();
    _view = inviteResultsView(query, static_cast<int>(people.size()), search.loading);
    switch (_view.kind) {
    case InviteResultsView::Kind::list:
        for (const User& person : people) {
            const bool added = _existing.contains(person.id);
            PersonRowConfig row;
            row.name = person.displayName.isEmpty() ? QStringLiteral("User") : person.displayName;
            row.id = person.id;
            row.avatarUrl = person.avatarUrl;
            if (!person.email.isEmpty())
                row.detail = person.email;
            const AppTokens& tokens = currentTokens();
            row.trailing = {added ? inviteMemberPill(QStringLiteral("Added"), tokens.colors.success, nullptr)
                                  : inviteMemberPill(QStringLiteral("Invite"), tokens.color(ColorRole::Accent), nullptr)};
            if (!added) {
                row.onTap = [this, id = person.id, name = person.displayName, email = person.email] {
                    if (!_sending)
                        spawn(sendToPerson(id, name, email), "teams.invite.person");
                };
            }
            auto* widget = new PersonRow(std::move(row), _results);
            widget->setObjectName(QStringLiteral("inviteResult-") + person.id);
            if (added) {
                auto* dim = new QGraphicsOpacityEffect(widget);
                dim->setOpacity(0.4);
                widget->setGraphicsEffect(dim);
            }
            _resultsLayout->addWidget(widget);
        }
        if (_view.emailRow) {
            _resultsLayout->addWidget(new InviteEmailOfferRow(query, _sending, [this] {
                spawn(sendToAddress(_search->text()), "teams.invite.email");
            }, _results));
        }
        break;
    case InviteResultsView::Kind::hint: {
        auto* hint = teamsText(QStringLiteral("Type at least 2 characters to search"),
                                       AppleTypography::bodySmStyle(), ColorRole::TextSecondary, _results);
        hint->setObjectName(QStringLiteral("inviteResultsHint"));
        hint->setAlignment(Qt::AlignCenter);
        _resultsLayout->addWidget(hint);
        break;
    }
    case InviteResultsView::Kind::noUsers: {
        auto* none = teamsText(QStringLiteral("No users found"), AppleTypography::bodySmStyle(),
                                       ColorRole::TextPrimary, _results);
        none->setObjectName(QStringLiteral("inviteResultsNone"));
        none->setAlignment(Qt::AlignCenter);
        _resultsLayout->addWidget(none);
        auto* more = teamsText(
            QStringLiteral("Names find people in this workspace. For anyone else, enter their full email."),
            AppleTypography::captionStyle(), ColorRole::TextSecondary, _results);
        more->setAlignment(Qt::AlignCenter);
        _resultsLayout->addWidget(more);
        break;
    }
    case InviteResultsView::Kind::nothing:
        break;
    }
    _resultsLayout->addStretch(1);
}

void InviteMemberDialog::setSending(bool sending)
{
    _sending = sending;
    rebuildChoices();
    rebuildResults();
}

QCoro::Task<void> InviteMemberDialog::sendToPerson(QString userId, QString name, QString email)
{
    const QString address = email.isEmpty() ? name : email;
    if (address.isEmpty())
        co_return;
    co_await send(userId, address, name.isEmpty() ? address : name);
}

QCoro::Task<void> InviteMemberDialog::sendToAddress(QString address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || _sending)
        co_return;
    co_await send(std::nullopt, trimmed, trimmed);
}

QCoro::Task<void> InviteMemberDialog::send(std::optional<QString> userId, QString email, QString shownName)
{
    QPointer<InviteMemberDialog> self(this);
    setSending(true);
    CreateInviteOptions options;
    if (userId)
        options.inviteeId = userId;
    else
        options.inviteeEmail = email;
    options.role = _role;
    const QString message = _message->text().trimmed();
    if (!message.isEmpty())
        options.message = message;
    if (historyApplies())
        options.shareHistory = _shareHistory;
    if (groupsApply())
        options.groupIds = _chosenGroups;
    Json answer;
    try {
        answer = co_await inviteToTeam(*_state, _teamId, options);
    } catch (...) {
        if (self)
            self->setSending(false);
        throw;
    }
    if (!self || !self->_route)
        co_return;
    SnackBarHost* snacks = SnackBarHost::forWidget(self->_route);
    if (JsonRead::boolean(answer, "success").value_or(false)) {
        if (self->_onInvited)
            self->_onInvited();
        if (self && self->_route)
            self->_route->close(true);
        if (snacks)
            snacks->show(SnackBarRequest{QStringLiteral("Invite sent to ") + shownName, {}, {}, 4000});
        co_return;
    }
    if (snacks) {
        snacks->show(SnackBarRequest{JsonRead::text(answer, "error").value_or(QStringLiteral("Failed to send invite")),
                                     {}, {}, 4000});
    }
    self->setSending(false);
}

QWidget* InviteMemberDialog::buildPanel(PanelRoute& route, StateContainer& state, QString teamId,
                                        std::function<void()> onInvited, QStringList existingMemberIds,
                                        InviteMemberDialogDeps deps)
{
    auto* body = new InviteMemberDialog(state, std::move(teamId), std::move(onInvited), std::move(existingMemberIds),
                                        &route, std::move(deps));
    auto* title = new QWidget();
    auto* titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(4);
    titleColumn->addWidget(AdaptivePanel::titleText(QStringLiteral("Invite Member")));
    titleColumn->addWidget(teamsText(QStringLiteral("Search for a user or enter an email to invite"),
                                             AppleTypography::bodySmStyle(), ColorRole::TextSecondary, title));
    auto* panel = new AdaptivePanel(title, body, {body->cancelButton()}, 400, 0, false, true);
    panel->setObjectName(QStringLiteral("inviteMemberPanel"));
    return panel;
}

QCoro::Task<void> InviteMemberDialog::show(QWidget* context, StateContainer& state, QStringList existingMemberIds,
                                           std::function<void()> onInvited, QString teamId)
{
    QPointer<StateContainer> container(&state);
    PanelBuilder builder = [container, teamId, onInvited, existingMemberIds](PanelRoute& route) -> QWidget* {
        return buildPanel(route, *container, teamId, onInvited, existingMemberIds);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await std::move(shown);
}

} // namespace tolvik
