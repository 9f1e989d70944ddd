#include "screens/sharing/people_search_results.h"

#include "core/text/email_address.h"
#include "utils/async/spawn.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/sharing/invite_by_email_row.h"
#include "widgets/sharing/person_row.h"
#include "widgets/sharing/search_status.h"
#include "widgets/ui/text/app_label.h"

#include <QHash>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// The property that names the list whose Enter handler a field carries.
constexpr const char* kPeopleSearchEnterOwner = "tolvikPeopleSearchEnterOwner";

bool peopleSearchOwnsField(const QWidget* field, const QObject* list)
{
    return field && field->property(kPeopleSearchEnterOwner).value<QObject*>() == list;
}

// The people list stands at most this high in its panel; more people scroll within.
constexpr int kPeopleSearchListMaxHeight = 480;
constexpr int kPeopleSearchRowGap = 2;

} // namespace

// Person rows are built afresh for the person they show; only those on screen exist.
class PeopleSearchResults::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(PeopleSearchResults& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._shownAt.value(key, -1);
        if (at < 0)
            return nullptr;
        ++_owner._binds;
        slot->layout()->setContentsMargins(0, 0, 0, gapUnder(key));
        const ChatParticipant& participant = _owner._shown.at(at);
        PersonRowConfig row;
        row.name = participant.name;
        if (!participant.isAgent())
            row.id = participant.id;
        row.avatarUrl = participant.avatar;
        row.agent = participant.isAgent();
        if (participant.purposeBuiltSeat)
            row.agentSeatId = participant.id;
        if (_owner._config.trailingBuilder) {
            if (QWidget* trailing = _owner._config.trailingBuilder(participant))
                row.trailing.append(trailing);
        }
        auto* widget = new PersonRow(std::move(row), slot);
        widget->setObjectName(QStringLiteral("person-") + participant.id);
        return widget;
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        const int height = HeldRowsDelegate::measureRow(row, key, width);
        _measured = height;
        return height + gapUnder(key);
    }
    // People rows are alike: the last one measured stands for the rest.
    int estimateHeight(const QString& key, int) const override { return (_measured > 0 ? _measured : 48) + gapUnder(key); }

private:
    int gapUnder(const QString& key) const { return key == _owner._lastKey ? 0 : kPeopleSearchRowGap; }

    PeopleSearchResults& _owner;
    mutable int _measured = 0;
};

PeopleSearchResults::PeopleSearchResults(PeopleSearchResultsConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _scope(PeopleSearchCache::uniqueResultsScope())
{
    setObjectName(QStringLiteral("peopleSearchResults"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(2);
    // The surface under the rows shows through, as it did under the column they replaced.
    _list = makeContentHighList(this, QStringLiteral("peopleSearchList"), 
                                kPeopleSearchListMaxHeight, std::make_unique<Rows>(*this));
    _list->hide();
    bind(_config.searchField);
    runSearch();
    connect(&_controller, &PeopleSearchControllerBase::stateChanged, this, &PeopleSearchResults::rebuild);
    rebuild();
}

PeopleSearchResults::~PeopleSearchResults()
{
    unbind(_config.searchField);
    _controller.dispose();
}

void PeopleSearchResults::setConfig(PeopleSearchResultsConfig config)
{
    if (config.searchField != _config.searchField) {
        unbind(_config.searchField);
        bind(config.searchField);
    }
    // Another function is another search: it never shares remembered results.
    if (config.searchFunction != _config.searchFunction)
        _scope = PeopleSearchCache::uniqueResultsScope();
    _config = std::move(config);
    _configChanged = true;
    runSearch();
    rebuild();
}

void PeopleSearchResults::bind(QWidget* field)
{
    if (!field)
        return;
    field->setProperty(kPeopleSearchEnterOwner, QVariant::fromValue<QObject*>(this));
    field->installEventFilter(this);
}

void PeopleSearchResults::unbind(QWidget* field)
{
    if (!field)
        return;
    field->removeEventFilter(this);
    // Another list may have taken the field over since: leave its mark alone.
    if (peopleSearchOwnsField(field, this))
        field->setProperty(kPeopleSearchEnterOwner, QVariant());
}

void PeopleSearchResults::runSearch()
{
    if (!_config.searchFunction) {
        _controller.search(_config.query, {}, std::nullopt);
        return;
    }
    _controller.search(_config.query, *_config.searchFunction, _scope);
}

std::optional<QString> PeopleSearchResults::invitableAddress() const
{
    const auto& state = _controller.state();
    if (state.loading || !state.results.isEmpty())
        return std::nullopt;
    const QString trimmed = _config.query.trimmed();
    if (!isEmailAddress(trimmed))
        return std::nullopt;
    return trimmed;
}

QCoro::Task<void> PeopleSearchResults::invite(QString address)
{
    if (_inviting || !_config.inviteCallback)
        co_return;
    _inviting = true;
    rebuild();
    QPointer<PeopleSearchResults> self(this);
    std::exception_ptr failure;
    try {
        co_await _config.inviteCallback(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _inviting = false;
        rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool PeopleSearchResults::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == _config.searchField.data()
        && peopleSearchOwnsField(_config.searchField, this)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (const std::optional<QString> address = invitableAddress()) {
                if (!_inviting)
                    spawn(invite(*address), "people-search.invite");
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PeopleSearchResults::rebuild()
{
    // The people list outlives the rebuild: a person still found keeps their row.
    _layout->removeWidget(_list);
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& state = _controller.state();
    QList<ChatParticipant> remaining;
    for (const ChatParticipant& participant : state.results) {
        if (!_config.excludedIds.contains(participant.id))
            remaining.append(participant);
    }

    if (!remaining.isEmpty() || state.loading || state.failed) {
        auto* label = new SectionLabel(_config.sectionLabel, SectionLabelDensity::panel, std::nullopt, this);
        label->setObjectName(QStringLiteral("peopleSearchSectionLabel"));
        _layout->addWidget(label);
    }
    QPointer<PeopleSearchResults> self(this);
    auto* status = new SearchStatus(state.loading, state.failed, [self] {
        if (self)
            self->_controller.retry();
    }, this);
    _layout->addWidget(status);

    QStringList keys;
    QStringList changed;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < remaining.size(); ++i) {
        const ChatParticipant& participant = remaining.at(i);
        if (at.contains(participant.id))
            continue;
        at.insert(participant.id, i);
        const qsizetype before = _shownAt.value(participant.id, -1);
        if (before >= 0 && !(_shown.at(before) == participant))
            changed << participant.id;
        keys << participant.id;
    }
    // A new configuration may draw every row's trailing part differently: the rows on screen are built again.
    if (std::exchange(_configChanged, false))
        changed = keys;
    _shown = std::move(remaining);
    _shownAt = std::move(at);
    // The last row has no gap under it: a new last row and the old one are built again.
    const QString lastBefore = std::exchange(_lastKey, keys.isEmpty() ? QString() : keys.constLast());
    _list->setKeys(keys);
    if (lastBefore != _lastKey) {
        if (_list->contains(lastBefore))
            changed << lastBefore;
        if (!_lastKey.isEmpty())
            changed << _lastKey;
    }
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    if (!keys.isEmpty()) {
        _layout->addWidget(_list);
        _list->show();
    } else {
        _list->hide();
    }

    if (const std::optional<QString> address = invitableAddress()) {
        auto* invite = new InviteByEmailRow(*address, _inviting, this);
        connect(invite, &AppInteraction::tapped, this, [self, address = *address] {
            if (self && !self->_inviting)
                spawn(self->invite(address), "people-search.invite");
        });
        _layout->addWidget(invite);
    }
}

} // namespace tolvik
