#include "galleries/embeds/embed_editors_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/embeds/embed.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_look_editor.h"
#include "widgets/embeds/embed_people_list.h"
#include "widgets/embeds/embed_room_table_editor.h"
#include "widgets/settings/settings_notes.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

QList<EmbedEndUser> galleryEmbedPeople()
{
    QList<EmbedEndUser> people;
    const char* const names[][3] = {{"a1", "Mia Park", "Globex"}, {"a2", "", "Initech"}, {"a3", "Sam Ortiz", ""}};
    for (const auto& row : names) {
        EmbedEndUser person;
        person.actorId = QString::fromLatin1(row[0]);
        person.externalUserId = QStringLiteral("cust-") + person.actorId;
        if (*row[1])
            person.displayName = QString::fromLatin1(row[1]);
        if (*row[2])
            person.companyName = QString::fromLatin1(row[2]);
        person.byEmail = person.actorId == QLatin1String("a3");
        person.createdAt = QStringLiteral("2026-12-12T09:30:00Z");
        people.append(person);
    }
    return people;
}

EmbedEditorsGallery::EmbedEditorsGallery(QWidget* parent) : QWidget(parent)
{
    resize(760, 1500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);

    Embed embed;
    embed.id = QStringLiteral("e-help");
    embed.teamId = QStringLiteral("acme");
    embed.name = QStringLiteral("Harbour help desk");
    embed.assistantName = QStringLiteral("Nova");
    embed.teamLabel = QStringLiteral("Harbour Support");
    embed.accentColor = QStringLiteral("#2f7d6d");
    embed.welcomeMessage = QStringLiteral("Hi! Ask me about your order, returns or our products.");
    embed.suggestedQuestions = {QStringLiteral("Where is my order?"), QStringLiteral("Can I return it?"),
                                QStringLiteral("Do you ship abroad?")};
    embed.productName = QStringLiteral("Harbour");

    column->addWidget(new SettingsFieldLabel(QStringLiteral("Look"), this));
    column->addWidget(new EmbedLookEditor(embed, false, this));

    EmbedRoomTable table = embedDefaultRoomTable().addDesk(QStringLiteral("Billing"));
    table = table.setKindDesk(QStringLiteral("*"), QStringLiteral("billing"), true);
    table = table.addRole(EmbedScope{}, QStringLiteral("finance"));
    table = table.setLevel(EmbedScope{}, QStringLiteral("finance"), QStringLiteral("billing"), QStringLiteral("participate"));
    auto* room = new EmbedRoomTableEditor(
        table, [](EmbedRoomTable) -> QCoro::Task<EmbedTableDryRun> { co_return EmbedTableDryRun{}; },
        [](EmbedRoomTable) -> QCoro::Task<std::optional<EmbedTableSaveRefusal>> { co_return std::nullopt; }, this);
    room->edit(table);
    column->addWidget(new SettingsFieldLabel(QStringLiteral("Room table"), this));
    column->addWidget(room);

    auto* people = new EmbedPeopleList(embed.id, this);
    people->setView({.people = galleryEmbedPeople(), .loaded = true, .hasMore = true});
    column->addWidget(new SettingsFieldLabel(QStringLiteral("People"), this));
    column->addWidget(people);
    column->addStretch(1);
}

EmbedEditorsGallery::~EmbedEditorsGallery() = default;

void EmbedEditorsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
