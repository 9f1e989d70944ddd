#include "galleries/controls/entity_cards_gallery.h"

#include "core/theme/theme_controller.h"
#include "widgets/entity/entity_card.h"
#include "widgets/ui/controls/menu_surface.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kEntityGalleryTask = 0xE1D0;
constexpr char32_t kEntityGalleryDocument = 0xE0CC;
constexpr char32_t kEntityGalleryThread = 0xE40D;

QList<EntityCardPerson> entityGalleryPeople(const QStringList& names)
{
    QList<EntityCardPerson> people;
    for (const QString& name : names)
        people.append({QStringLiteral("u-") + name.toLower(), name, std::nullopt});
    return people;
}

} // namespace

EntityCardsGallery::EntityCardsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("entityCardsGallery"));
    resize(700, 560);
    const EntityCardData cards[] = {
        {QStringLiteral("Task"), kEntityGalleryTask, QStringLiteral("Record the onboarding demo"),
         QStringLiteral("Launch · Q3"), QStringLiteral("in_progress"),
         {QStringLiteral("Ada is working on it"), QStringLiteral("3 subtasks"), QStringLiteral("Updated since you last looked")},
         entityGalleryPeople({QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("Cy")})},
        {QStringLiteral("Document"), kEntityGalleryDocument, QStringLiteral("Release notes"), QStringLiteral("Edited 2 h ago"),
         std::nullopt, {QStringLiteral("12 comments")},
         entityGalleryPeople({QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di"),
                              QStringLiteral("Ed"), QStringLiteral("Flo")})},
        {QStringLiteral("Chat room"), kEntityGalleryThread, QStringLiteral("Design"), std::nullopt, std::nullopt, {}, {}},
        {QStringLiteral("Thread"), kEntityGalleryThread,
         QStringLiteral("Should the release move to Friday so that the demo can be recorded first and the notes "
                        "reviewed by everyone who was on the call?"),
         QStringLiteral("In Launch planning, started by Bo with a subtitle long enough to be cut"), QStringLiteral("waiting_on_you"),
         {}, entityGalleryPeople({QStringLiteral("Bo")})},
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(24);
    int index = 0;
    for (const EntityCardData& data : cards) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(8);
        cell->addWidget(plainTextLabel(data.kindLabel, ColorRole::TextSecondary, 11, true));
        auto* card = new EntityCard(data);
        card->setFixedWidth(288);
        auto* surface = new MenuSurface(card, std::nullopt, QMargins());
        surface->setFixedWidth(288);
        cell->addWidget(surface);
        cell->addStretch(1);
        grid->addLayout(cell, index / 2, index % 2, Qt::AlignTop);
        ++index;
    }
}

void EntityCardsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
