#include "widgets/wallet/wallet_person_picker.h"

#include "core/meetings/schedule_meeting_logic.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/offered_member.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "widgets/common/held_rows.h"
#include "widgets/sharing/person_row.h"
#include "widgets/sharing/search_status.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/wallet_caption.h"

#include <QVBoxLayout>

namespace tolvik {

QList<ChatParticipant> workspaceRecipients(const QList<TeamMember>& members, const QString& query)
{
    QList<InvitePerson> people;
    people.reserve(members.size());
    for (const TeamMember& member : members) {
        if (member.role == TeamMemberRole::guest || !member.displayName || member.displayName->isEmpty())
            continue;
        people.append(InvitePerson{member.userId, *member.displayName, member.avatarUrl, std::nullopt});
    }
    QList<ChatParticipant> out;
    // The invite suggestions' matching, over the group alone.
    for (const InviteSuggestion& suggestion : inviteSuggestions({}, {}, {}, query, people)) {
        if (suggestion.kind != InviteSuggestion::Kind::person)
            continue;
        out.append(offeredMember(suggestion.person.userId, suggestion.person.name, suggestion.person.avatarUrl));
    }
    return out;
}

QList<ChatParticipant> walletPickerCandidates(const QList<User>& found, const QList<TeamMember>& members,
                                              const std::optional<QString>& walletUserId, const QString& query)
{
    QList<ChatParticipant> out;
    for (const User& user : found) {
        if ((walletUserId && user.id == *walletUserId) || user.isAgent())
            continue;
        // The roster marks who stands outside; an unmarked find is a member.
        if (user.standing && *user.standing != QLatin1String("member"))
            continue;
        out.append(offeredMember(user.id, user.displayName, user.avatarUrl));
    }
    if (!out.isEmpty())
        return out;
    out = workspaceRecipients(members, query);
    if (walletUserId)
        out.removeIf([&](const ChatParticipant& person) { return person.id == *walletUserId; });
    return out;
}

class WalletPersonPicker::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(WalletPersonPicker& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const ChatParticipant* person = nullptr;
        for (const ChatParticipant& candidate : _owner._candidates)
            if (candidate.id == key) {
                person = &candidate;
                break;
            }
        if (!person)
            return nullptr;
        auto* choose = new SmallButton(QStringLiteral("Choose"), SmallButtonTone::ghost);
        choose->setObjectName(QStringLiteral("walletPickerChoose"));
        QPointer<WalletPersonPicker> owner(&_owner);
        const ChatParticipant picked = *person;
        QObject::connect(choose, &SmallButton::tapped, &_owner, [owner, picked] {
            if (owner)
                Q_EMIT owner->personChosen(picked);
        });
        PersonRowConfig row;
        row.name = person->name;
        if (!person->isAgent())
            row.id = person->id;
        row.avatarUrl = person->avatar;
        row.detail = _owner._workspaceName;
        row.agent = person->isAgent();
        row.trailing = {choose};
        auto* widget = new PersonRow(std::move(row), slot);
        widget->setObjectName(QStringLiteral("walletCandidate-") + person->id);
        return widget;
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        _measured = HeldRowsDelegate::measureRow(row, key, width);
        return _measured;
    }
    // Rows are alike: the last one measured stands for the rest.
    int estimateHeight(const QString&, int) const override { return _measured > 0 ? _measured : 44; }

private:
    WalletPersonPicker& _owner;
    mutable int _measured = 0;
};

WalletPersonPicker::WalletPersonPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("walletPersonPicker"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    _searchPart = new QWidget(this);
    auto* search = new QVBoxLayout(_searchPart);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(6);
    _field = new AppInput(AppInputVariant::standard, 1);
    _field->setHintText(QStringLiteral("Search this workspace's members"));
    connect(_field, &AppInput::textChanged, this, &WalletPersonPicker::queryEdited);
    search->addWidget(_field);
    _statusSlot = new QVBoxLayout;
    _statusSlot->setContentsMargins(0, 0, 0, 0);
    search->addLayout(_statusSlot);
    _empty = new WalletCaption(QStringLiteral("No members found"));
    _empty->setObjectName(QStringLiteral("walletPickerEmpty"));
    _empty->hide();
    search->addWidget(_empty);
    _list = makeContentHighList(_searchPart, QStringLiteral("walletPickerRows"), 320, std::make_unique<Rows>(*this));
    search->addWidget(_list);
    _column->addWidget(_searchPart);
    rebuildStatus();
}

WalletPersonPicker::~WalletPersonPicker() = default;

void WalletPersonPicker::setChosen(const std::optional<ChatParticipant>& person)
{
    if (person == _chosen && (_chosenRow != nullptr) == person.has_value())
        return;
    _chosen = person;
    rebuild();
}

void WalletPersonPicker::setQuery(const QString& query)
{
    if (_field->text() == query)
        return;
    const QSignalBlocker quiet(_field);
    _field->setText(query);
}

QString WalletPersonPicker::query() const
{
    return _field->text();
}

void WalletPersonPicker::setCandidates(const QList<ChatParticipant>& candidates)
{
    const bool sameIds = [&] {
        if (candidates.size() != _candidates.size())
            return false;
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (candidates.at(i).id != _candidates.at(i).id)
                return false;
        return true;
    }();
    const bool changed = candidates != _candidates;
    _candidates = candidates;
    QStringList keys;
    keys.reserve(_candidates.size());
    for (const ChatParticipant& person : _candidates)
        keys.append(person.id);
    if (!sameIds)
        _list->setKeys(keys);
    else if (changed)
        _list->keysChanged(keys);
    updateEmptyNote();
}

void WalletPersonPicker::setSearchState(bool loading, bool failed)
{
    if (loading == _loading && failed == _failed)
        return;
    _loading = loading;
    _failed = failed;
    rebuildStatus();
    updateEmptyNote();
}

void WalletPersonPicker::setMembersLoaded(bool loaded)
{
    _membersLoaded = loaded;
    updateEmptyNote();
}

void WalletPersonPicker::setWorkspaceName(const std::optional<QString>& name)
{
    if (name == _workspaceName)
        return;
    _workspaceName = name;
    QStringList keys;
    for (const ChatParticipant& person : _candidates)
        keys.append(person.id);
    _list->keysChanged(keys);
}

bool WalletPersonPicker::showsNoMembers() const
{
    return !_empty->isHidden();
}

void WalletPersonPicker::rebuild()
{
    if (_chosenRow) {
        _chosenRow->hide();
        _chosenRow->deleteLater();
        _chosenRow = nullptr;
    }
    if (!_chosen) {
        _searchPart->show();
        return;
    }
    _searchPart->hide();
    auto* change = new SmallButton(QStringLiteral("Change"), SmallButtonTone::ghost);
    change->setObjectName(QStringLiteral("walletPickerChange"));
    connect(change, &SmallButton::tapped, this, [this] { Q_EMIT choiceCleared(); });
    PersonRowConfig row;
    row.name = _chosen->name;
    if (!_chosen->isAgent())
        row.id = _chosen->id;
    row.avatarUrl = _chosen->avatar;
    row.agent = _chosen->isAgent();
    row.trailing = {change};
    _chosenRow = new PersonRow(std::move(row), this);
    _chosenRow->setObjectName(QStringLiteral("walletPickerChosen"));
    _column->insertWidget(0, _chosenRow);
}

void WalletPersonPicker::rebuildStatus()
{
    if (_status) {
        _status->hide();
        _status->deleteLater();
    }
    QPointer<WalletPersonPicker> self(this);
    _status = new SearchStatus(_loading, _failed, [self] {
        if (self)
            Q_EMIT self->retryRequested();
    });
    _statusSlot->addWidget(_status);
}

void WalletPersonPicker::updateEmptyNote()
{
    _empty->setVisible(_candidates.isEmpty() && !_loading && !_failed && _membersLoaded);
}

} // namespace tolvik
