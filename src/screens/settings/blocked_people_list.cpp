#include "screens/settings/blocked_people_list.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/contacts/blocked_people_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "widgets/common/held_rows.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

ThemedLabel* blockedPeopleMutedText(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::role(AppleTypography::regular(), AppFontSizes::bodySm()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The list stands at most this high on its page; more people scroll within.
constexpr int kBlockedPeopleListMaxHeight = 480;

} // namespace

// A blocked person's row is built afresh for the person it shows; only those on screen exist.
class BlockedPeopleList::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(BlockedPeopleList& owner) : _owner(owner) {}

    QWidget* contentFor(const QString& key, QWidget* slot) override
    {
        const qsizetype at = _owner._shownAt.value(key, -1);
        if (at < 0)
            return nullptr;
        ++_owner._binds;
        return _owner.buildRow(_owner._shown.at(at), slot);
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        _measured = HeldRowsDelegate::measureRow(row, key, width);
        return _measured;
    }
    // Rows are alike: the last one measured stands for the rest.
    int estimateHeight(const QString&, int) const override { return _measured > 0 ? _measured : 56; }

private:
    BlockedPeopleList& _owner;
    mutable int _measured = 0;
};

BlockedPeopleList::BlockedPeopleList(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("blockedPeopleList"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The surface under the rows shows through, as it did under the column they replaced.
    _list = makeContentHighList(this, QStringLiteral("blockedPeopleRows"), 
                                kBlockedPeopleListMaxHeight, std::make_unique<Rows>(*this));
    _list->hide();
    listen(state.read(blockedPeopleProvider), this, [this](const BlockedPeopleState&) { render(); }, true);
}

QString BlockedPeopleList::nameOf(const BlockedPerson& person)
{
    const QString name = person.displayName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Unknown person") : name;
}

QString BlockedPeopleList::blockedLine(const BlockedPerson& person)
{
    if (!person.blockedAt)
        return QStringLiteral("Blocked");
    return QStringLiteral("Blocked ") + formatDate(*person.blockedAt, QStringLiteral("yMMMd"));
}

BlockedPeopleList::~BlockedPeopleList() = default;

void BlockedPeopleList::render()
{
    // The list outlives the render: a person still listed keeps their row unless it changed.
    _column->removeWidget(_list);
    _list->hide();
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Later: a row's own button may be what asked for this render.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const BlockedPeopleState& state = _state.read(blockedPeopleProvider).state();
    if (state.isLoading || state.error || state.people.isEmpty()) {
        _list->setKeys({});
        _shown.clear();
        _shownAt.clear();
    }
    if (state.isLoading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, this);
        spinner->setObjectName(QStringLiteral("blockedPeopleLoading"));
        _column->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (state.error) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("blockedPeopleFailed"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(blockedPeopleMutedText(QStringLiteral("Could not load blocked people."), row), 1);
        auto* retry = new AppButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("blockedPeopleRetry"));
        retry->setVariant(AppButtonVariant::ghost);
        retry->setSize(AppButtonSize::sm);
        connect(retry, &AppInteraction::tapped, this,
                [this] { spawn(_state.read(blockedPeopleProvider).retry(), "blocked.retry"); });
        line->addWidget(retry);
        _column->addWidget(row);
        return;
    }
    if (state.people.isEmpty()) {
        auto* empty = blockedPeopleMutedText(QStringLiteral("You haven't blocked anyone."), this);
        empty->setObjectName(QStringLiteral("blockedPeopleEmpty"));
        empty->setContentsMargins(12, 8, 12, 8);
        _column->addWidget(empty);
        return;
    }
    QStringList keys;
    QStringList changed;
    QHash<QString, qsizetype> at;
    QSet<QString> running;
    for (qsizetype i = 0; i < state.people.size(); ++i) {
        const BlockedPerson& person = state.people.at(i);
        if (at.contains(person.userId))
            continue;
        at.insert(person.userId, i);
        const bool busy = _running.contains(person.userId);
        if (busy)
            running.insert(person.userId);
        const qsizetype before = _shownAt.value(person.userId, -1);
        if (before >= 0 && (!(_shown.at(before) == person) || _shownRunning.contains(person.userId) != busy))
            changed << person.userId;
        keys << person.userId;
    }
    _shown = state.people;
    _shownAt = std::move(at);
    _shownRunning = std::move(running);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _column->addWidget(_list);
    // The rows sit at the top of any room they are given, as a column of rows did.
    _column->addStretch(1);
    _list->show();
}

QWidget* BlockedPeopleList::buildRow(const BlockedPerson& person, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("blockedPerson_") + person.userId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(10);
    line->addWidget(new PersonAvatar({nameOf(person), person.userId, person.avatarUrl.value_or(QString()),
                                      PersonAvatarSize::lg},
                                     row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    PersonNameConfig name;
    name.name = nameOf(person);
    name.id = person.userId;
    name.style = AppleTypography::role(AppleTypography::medium(), AppFontSizes::body());
    texts->addWidget(new PersonName(name, row));
    texts->addWidget(blockedPeopleMutedText(blockedLine(person), row));
    line->addLayout(texts, 1);
    if (_running.contains(person.userId)) {
        line->addWidget(new AppSpinner(AppSpinnerSize::sm, row));
    } else {
        auto* button = new AppButton(QStringLiteral("Unblock"));
        button->setObjectName(QStringLiteral("blockedPersonUnblock"));
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        connect(button, &AppInteraction::tapped, this, [this, person] { unblock(person); });
        line->addWidget(button);
    }
    return row;
}

void BlockedPeopleList::unblock(const BlockedPerson& person)
{
    _running.insert(person.userId);
    render();
    spawn([](QPointer<BlockedPeopleList> self, BlockedPeopleNotifier* notifier,
             BlockedPerson person) -> QCoro::Task<void> {
        bool failed = false;
        try {
            co_await notifier->unblock(person.userId);
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            if (SnackBarHost* host = SnackBarHost::forWidget(self))
                host->show(SnackBarRequest{QStringLiteral("Could not unblock ") + nameOf(person)
                                               + QStringLiteral(". Try again."),
                                           {}, {}, 4000});
        }
        self->_running.remove(person.userId);
        self->render();
    }(QPointer<BlockedPeopleList>(this), &_state.read(blockedPeopleProvider), person), "blocked.unblock");
}

} // namespace tolvik
