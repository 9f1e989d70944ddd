#include "galleries/room_info_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/mail/external_publish_exception.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/room_info/suggested_people_section.h"

#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

SuggestedPerson roomInfoGalleryPerson(const QString& id, const QString& name, const QString& speaker)
{
    SuggestedPerson person;
    person.userId = id;
    person.displayName = name;
    person.speaker = speaker;
    person.callId = QStringLiteral("c1");
    person.callIds = {person.callId};
    return person;
}

} // namespace

RoomInfoGallery::RoomInfoGallery(QWidget* parent) : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("room-info-gallery"));
    resize(400, 300);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    setPalette(palette);

    const QList<SuggestedPerson> people = {
        roomInfoGalleryPerson(QStringLiteral("u-cy"), QStringLiteral("Cy Berg"), QStringLiteral("Speaker 2")),
        roomInfoGalleryPerson(QStringLiteral("u-dee"), QStringLiteral("Dee Lo"), QStringLiteral("dee lo")),
        roomInfoGalleryPerson(QStringLiteral("u-eli"), QStringLiteral("Eli Park"), QString()),
    };
    RoomSuggestedPeopleNotifier::Operations operations;
    operations.read = [people](QString) -> QCoro::Task<QList<SuggestedPerson>> { co_return people; };
    operations.add = [](QString, QString) -> QCoro::Task<void> {
        throw ExternalPublishException(QStringLiteral("not_allowed"), QStringLiteral("Guests can't be members here."));
        co_return;
    };
    operations.refresh = [](QString) -> QCoro::Task<void> { co_return; };
    operations.rename = [](QString, QString, QString, QString, bool) -> QCoro::Task<void> { co_return; };
    operations.dismiss = [](QString, QString) -> QCoro::Task<void> { co_return; };
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    isMeetingCaptureAvailableProvider.overrideWithValue(true),
                    roomSuggestedPeopleProvider.overrideWith([operations](StateContainer&, const QString& roomId) {
                        auto holder = std::make_unique<RoomSuggestedPeopleNotifier>(roomId, operations);
                        spawn(holder->load(), "gallery suggestions");
                        return holder;
                    })});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new SuggestedPeopleSection(*_state, {QStringLiteral("r1"), std::nullopt, {}, QMargins(0, 16, 0, 0)}, this));
    column->addStretch(1);
    RoomSuggestedPeopleNotifier& holder = _state->read(roomSuggestedPeopleProvider(QStringLiteral("r1")));
    spawn(holder.add(people.first()), "gallery refused add");
}

RoomInfoGallery::~RoomInfoGallery() = default;

} // namespace tolvik
