#include "galleries/people/move_to_group_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "widgets/groups/move_to_group_panel.h"
#include "widgets/panels/adaptive_panel.h"

#include <QPainter>

namespace tolvik {

namespace {

Team moveGalleryGroup(const QString& id, const QString& name, const QString& parent)
{
    Team group;
    group.id = id;
    group.name = name;
    group.parentTeamId = parent;
    return group;
}

QList<Team> moveGalleryGroups(bool many)
{
    const QString workspace = QStringLiteral("w");
    QList<Team> groups{moveGalleryGroup(QStringLiteral("product"), QStringLiteral("Product"), workspace),
                       moveGalleryGroup(QStringLiteral("design"), QStringLiteral("Design"), QStringLiteral("product")),
                       moveGalleryGroup(QStringLiteral("web"), QStringLiteral("Web"), QStringLiteral("product")),
                       moveGalleryGroup(QStringLiteral("design-ui"), QStringLiteral("Design UI"), QStringLiteral("design")),
                       moveGalleryGroup(QStringLiteral("mobile"), QStringLiteral("Mobile"), QStringLiteral("product"))};
    if (many) {
        groups << moveGalleryGroup(QStringLiteral("ops"), QStringLiteral("Operations"), workspace)
               << moveGalleryGroup(QStringLiteral("support"), QStringLiteral("Support"), QStringLiteral("ops"))
               << moveGalleryGroup(QStringLiteral("social"), QStringLiteral("Social club"), workspace)
               << moveGalleryGroup(QStringLiteral("eng"), QStringLiteral("Engineering"), workspace)
               << moveGalleryGroup(QStringLiteral("platform"), QStringLiteral("Platform"), QStringLiteral("eng"));
    }
    return groups;
}

} // namespace

MoveToGroupGallery::MoveToGroupGallery(const QString& look)
{
    setObjectName(QStringLiteral("move_to_group_gallery"));
    resize(900, 640);
    const QList<Team> groups = moveGalleryGroups(look == QLatin1String("long"));
    MoveToGroupPanel* body = nullptr;
    if (look == QLatin1String("none"))
        body = new MoveToGroupPanel(groups[0], {groups[0]}, QStringLiteral("Ann Berg"));
    else if (look == QLatin1String("groups"))
        body = new MoveToGroupPanel(groups[0], groups, QStringLiteral("Ann Berg"));
    else
        body = new MoveToGroupPanel(groups[1], groups, QStringLiteral("Ann Berg"));
    _panel = body->intoAdaptivePanel();
    _panel->setParent(this);
}

void MoveToGroupGallery::resizeEvent(QResizeEvent*)
{
    // Placed as its route places it: 360 wide inside the page.
    _panel->refreshForm();
    _panel->setGeometry(_panel->placement(rect(), Qt::AlignCenter, QMargins(40, 40, 40, 40)));
}

void MoveToGroupGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
