#include "screens/room_info/suggested_people_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/user/suggested_person.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/display/clamped_text.h"
#include "widgets/sharing/person_row.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/small_button.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QCoro::Task<void> suggestedSectionAdd(QPointer<SuggestedPeopleSection> section, QPointer<RoomSuggestedPeopleNotifier> holder,
                                      SuggestedPerson person, std::optional<QString> callId,
                                      std::function<void()> onAdded)
{
    if (!holder)
        co_return;
    const bool added = co_await holder->add(std::move(person), std::move(callId));
    if (added && section && onAdded)
        onAdded();
}

} // namespace

SuggestedPeopleSection::SuggestedPeopleSection(StateContainer& state, Config config, QWidget* parent)
    : QWidget(parent), _state(&state), _config(std::move(config))
{
    setObjectName(QStringLiteral("suggested-people"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(_config.padding);
    _outer->setSpacing(0);
    listen(state.read(isMeetingCaptureAvailableProvider), this, [this](bool) { render(); });
    listen(state.read(roomSuggestedPeopleProvider(_config.roomId)), this,
           [this](const RoomSuggestedPeopleState&) { render(); });
    render();
}

void SuggestedPeopleSection::render()
{
    if (_body) {
        _outer->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    const RoomSuggestedPeopleState& state = _state->read(roomSuggestedPeopleProvider(_config.roomId)).state();
    const QList<SuggestedPerson> people = state.shown(_config.callId);
    if (!_state->read(isMeetingCaptureAvailableProvider).state() || people.isEmpty()) {
        setShownOncePlaced(*this, false);
        return;
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* label = new SectionLabel(QStringLiteral("Suggested"), SectionLabelDensity::panel, std::nullopt, _body);
    auto* labelBox = new QVBoxLayout;
    labelBox->setContentsMargins(8, 0, 8, 4);
    labelBox->addWidget(label);
    column->addLayout(labelBox);
    for (const SuggestedPerson& person : people)
        column->addWidget(buildRow(person, state.adding.contains(person.userId),
                                   state.failures.contains(person.userId)
                                       ? std::optional<QString>(state.failures.value(person.userId))
                                       : std::nullopt));
    _outer->addWidget(_body);
    // The access card builds the section before it places it.
    setShownOncePlaced(*this, true);
}

QWidget* SuggestedPeopleSection::buildRow(const SuggestedPerson& person, bool adding,
                                          const std::optional<QString>& failure)
{
    auto* box = new QWidget(_body);
    box->setObjectName(QStringLiteral("suggested-") + person.userId);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* notNow = new SmallButton(QStringLiteral("Not now"), SmallButtonTone::ghost);
    notNow->setObjectName(QStringLiteral("suggested-not-now"));
    auto* add = new SmallButton(QStringLiteral("Add"), SmallButtonTone::primary);
    add->setObjectName(QStringLiteral("suggested-add"));
    add->setAccessibleName(QStringLiteral("Add ") + person.displayName);
    add->setLoading(adding);
    notNow->setInteractionEnabled(!adding);
    add->setInteractionEnabled(!adding);

    QPointer<RoomSuggestedPeopleNotifier> holder = &_state->read(roomSuggestedPeopleProvider(_config.roomId));
    QPointer<SuggestedPeopleSection> self(this);
    connect(notNow, &SmallButton::tapped, this, [holder, person] {
        if (holder)
            spawn(holder->dismiss(person), "suggested person dismiss");
    });
    connect(add, &SmallButton::tapped, this, [self, holder, person, callId = _config.callId, onAdded = _config.onAdded] {
        spawn(suggestedSectionAdd(self, holder, person, callId, onAdded), "suggested person add");
    });

    PersonRowConfig row;
    row.name = person.displayName.isEmpty() ? person.speaker : person.displayName;
    row.id = person.userId;
    row.avatarUrl = person.avatarUrl;
    row.detail = person.speakerIsName() ? QStringLiteral("On this call")
                                        : QStringLiteral("Was on this call as \u201c") + person.speaker
                                              + QStringLiteral("\u201d");
    row.trailing = {notNow, add};
    column->addWidget(new PersonRow(std::move(row), box));

    if (failure) {
        auto* text = new ClampedText(
            *failure, [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::Error); }, 3, box);
        text->setObjectName(QStringLiteral("suggested-failure"));
        auto* pad = new QVBoxLayout;
        pad->setContentsMargins(12, 0, 12, 0);
        pad->addWidget(text);
        column->addLayout(pad);
    }
    return box;
}

} // namespace tolvik
