#include "screens/teams/pending_invites_list.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/teams/ordered_groups.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/pending_invites_provider.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/teams/invite_card_parts.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

// The rows stand at most this high on their card; more invitations scroll within.
constexpr int kPendingInvitesMaxHeight = 480;

} // namespace

std::optional<QString> inviteJoinsLine(const Json& invite)
{
    const Json* groups = JsonRead::field(invite, "groups");
    if (!groups || !groups->is_array())
        return std::nullopt;
    QStringList names;
    for (const Json& group : *groups) {
        const std::optional<QString> name = group.is_object() ? JsonRead::text(group, "name") : std::nullopt;
        if (name && !name->isEmpty())
            names.append(*name);
    }
    if (names.isEmpty())
        return std::nullopt;
    return QStringLiteral("Joins ") + listNames(names);
}

// ---- one row ----

PendingInviteRow::PendingInviteRow(QWidget* parent) : QWidget(parent)
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(10);
    line->addWidget(new GlyphLabel(glyphs::kMail, 14, [] { return currentTokens().color(ColorRole::TextSecondary); },
                                   this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _email = teamsText({}, AppleTypography::bodySmStyle().withWeight(AppleTypography::medium()), ColorRole::TextPrimary,
                       this);
    _detail = teamsText({}, AppleTypography::metaStyle(), ColorRole::TextSecondary, this);
    for (ThemedLabel* label : {_email, _detail}) {
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    line->addLayout(texts, 1);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    line->addWidget(_spinner);
    _resend = new AppButton(QStringLiteral("Resend"), this);
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _resend->setObjectName(QStringLiteral("inviteResend"));
    _cancel->setObjectName(QStringLiteral("inviteCancel"));
    for (AppButton* button : {_resend, _cancel}) {
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::xs);
        line->addWidget(button);
    }
    _cancel->setForegroundColor(currentTokens().color(ColorRole::Error));
    connect(_resend, &AppInteraction::tapped, this, &PendingInviteRow::resendTapped);
    connect(_cancel, &AppInteraction::tapped, this, &PendingInviteRow::cancelTapped);
    _spinner->hide();
}

void PendingInviteRow::setInvite(const Json& invite, bool busy)
{
    _emailText = JsonRead::text(invite, "invitee_email").value_or(QString());
    _detailText = QStringLiteral("Invited as ") + JsonRead::text(invite, "role").value_or(QStringLiteral("member"));
    if (const std::optional<QString> joins = inviteJoinsLine(invite))
        _detailText += QStringLiteral(" · ") + *joins;
    _busy = busy;
    _spinner->setVisible(busy);
    _resend->setVisible(!busy);
    _cancel->setVisible(!busy);
    elide();
}

void PendingInviteRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void PendingInviteRow::elide()
{
    _email->setText(_email->fontMetrics().elidedText(_emailText, Qt::ElideRight, qMax(0, _email->width())));
    _detail->setText(_detail->fontMetrics().elidedText(_detailText, Qt::ElideRight, qMax(0, _detail->width())));
}

// ---- the list ----

// Rows are made once and take each invitation they are bound to; their taps act on the bound id.
class PendingInvitesList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(PendingInvitesList& owner) : _owner(owner) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* line = new PendingInviteRow(parent);
        PendingInvitesList* owner = &_owner;
        QObject::connect(line, &PendingInviteRow::resendTapped, owner, [owner, line] {
            const QString id = owner->_list->keyForRow(line);
            if (!id.isEmpty())
                spawn(owner->resend(id), "teams.invites");
        });
        QObject::connect(line, &PendingInviteRow::cancelTapped, owner, [owner, line] {
            const QString id = owner->_list->keyForRow(line);
            if (!id.isEmpty())
                spawn(owner->cancel(id), "teams.invites");
        });
        return line;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        const qsizetype at = _owner._shownAt.value(key, -1);
        if (at < 0)
            return;
        auto* line = static_cast<PendingInviteRow*>(row);
        line->setObjectName(QStringLiteral("invite-") + key);
        line->setInvite(_owner._shown.at(at), _owner._busyIds.contains(key));
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        _measured = KeyedListDelegate::measureRow(row, key, width);
        return _measured;
    }
    // Rows are alike: the last one measured stands for the rest.
    int estimateHeight(const QString&, int) const override { return _measured > 0 ? _measured : 44; }

private:
    PendingInvitesList& _owner;
    mutable int _measured = 0;
};

PendingInvitesList::PendingInvitesList(StateContainer& state, QString teamId, std::function<QWidget*()> emptyState,
                                       TeamEventFeed* events, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _teamId(std::move(teamId))
    , _emptyStateBuilder(emptyState ? std::move(emptyState) : &PendingInvitesList::defaultEmptyState)
    , _column(new QVBoxLayout(this))
    , _list(makeContentHighList(this, QStringLiteral("pendingInviteRows"), kPendingInvitesMaxHeight,
                                std::make_unique<Rows>(*this)))
    , _watch(new QObject(this))
{
    setObjectName(QStringLiteral("pendingInvitesList"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->addWidget(_list);
    _list->hide();
    QPointer<PendingInvitesList> self(this);
    // Signed out there is nothing live to follow.
    _stopFollowing = followPendingInvites(state, _teamId, [self] {
        if (self)
            self->reload();
    }, events);
    listen(state.read(pendingInvitesProvider(_teamId)), _watch,
           [this](const TeamLoadState<QList<Json>>&) { render(); }, true);
}

PendingInvitesList::~PendingInvitesList()
{
    if (_stopFollowing)
        _stopFollowing();
}

QWidget* PendingInvitesList::defaultEmptyState()
{
    auto* empty = new AppEmptyState(QStringLiteral("No invites waiting"), AppEmptyStateVariant::compact);
    empty->setIcon(glyphs::kMail);
    empty->setMessage(QStringLiteral("People you invite show here until they answer."));
    return empty;
}

PendingInviteRow* PendingInvitesList::row(const QString& inviteId) const
{
    return static_cast<PendingInviteRow*>(_list->rowForKey(inviteId));
}

void PendingInvitesList::reload()
{
    if (_state->contains(pendingInvitesProvider(_teamId)))
        _state->read(pendingInvitesProvider(_teamId)).reload();
}

void PendingInvitesList::render()
{
    const TeamLoadState<QList<Json>>& loaded = _state->read(pendingInvitesProvider(_teamId)).state();
    const bool loading = !loaded.value;
    const QList<Json> invites = loaded.value.value_or(QList<Json>());
    if (loading != (_spinner != nullptr)) {
        delete _spinner;
        _spinner = nullptr;
        if (loading) {
            _spinner = new AppSpinner(AppSpinnerSize::md, this);
            _column->addWidget(_spinner, 0, Qt::AlignCenter);
        }
    }
    const bool empty = !loading && invites.isEmpty();
    if (empty != (_emptyState != nullptr)) {
        delete _emptyState;
        _emptyState = nullptr;
        if (empty) {
            _emptyState = _emptyStateBuilder();
            _emptyState->setParent(this);
            _column->addWidget(_emptyState);
        }
    }
    // Rows keep their widget across reloads, keyed by the invitation's id; only
    // those whose invitation or busy state changed are bound again.
    QStringList keys;
    QStringList changed;
    QHash<QString, qsizetype> at;
    QSet<QString> busy;
    for (qsizetype i = 0; i < invites.size(); ++i) {
        const QString id = JsonRead::text(invites.at(i), "id").value_or(QString());
        if (at.contains(id))
            continue;
        at.insert(id, i);
        const bool isBusy = _busyIds.contains(id);
        if (isBusy)
            busy.insert(id);
        const qsizetype before = _shownAt.value(id, -1);
        if (before >= 0 && (_shown.at(before) != invites.at(i) || _shownBusy.contains(id) != isBusy))
            changed << id;
        keys << id;
    }
    _shown = invites;
    _shownAt = std::move(at);
    _shownBusy = std::move(busy);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _list->setVisible(!keys.isEmpty());
}

QCoro::Task<void> PendingInvitesList::resend(QString inviteId)
{
    co_await run(std::move(inviteId), Action::resend);
}

QCoro::Task<void> PendingInvitesList::cancel(QString inviteId)
{
    co_await run(std::move(inviteId), Action::cancel);
}

QCoro::Task<void> PendingInvitesList::run(QString inviteId, Action action)
{
    QPointer<PendingInvitesList> self(this);
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    const QString teamId = _teamId;
    _busyIds.insert(inviteId);
    render();
    bool done = false;
    if (action == Action::resend)
        done = co_await resendPendingInvite(*_state, teamId, inviteId);
    else
        done = co_await cancelPendingInvite(*_state, teamId, inviteId);
    if (!self)
        co_return;
    self->_busyIds.remove(inviteId);
    self->render();
    const bool resent = action == Action::resend;
    const QString text = done ? (resent ? QStringLiteral("Invite resent") : QStringLiteral("Invite cancelled"))
                              : (resent ? QStringLiteral("Couldn't resend the invite")
                                        : QStringLiteral("Couldn't cancel the invite"));
    if (snacks)
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
    if (done)
        self->reload();
}

} // namespace tolvik
