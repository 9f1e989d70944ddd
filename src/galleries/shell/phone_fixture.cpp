#include "galleries/shell/phone_fixture.h"

#include "core/theme/theme_pack_registry.h"
#include "widgets/common/overlay_host.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/phone/phone_layout.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QWidget* phoneFixtureAgenda()
{
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(scroll);
    rows->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(12, 4, 12, 96);
    const QList<QPair<QString, QString>> entries{
        {QStringLiteral("Design review"), QStringLiteral("09:30 - 10:15 · Studio")},
        {QStringLiteral("1:1 with Mara"), QStringLiteral("11:00 - 11:30")},
        {QStringLiteral("Lunch with the platform team"), QStringLiteral("12:30 - 13:30")},
        {QStringLiteral("Customer call: Northwind"), QStringLiteral("14:00 - 14:45 · Video")},
        {QStringLiteral("Focus: billing migration"), QStringLiteral("15:00 - 17:00")},
        {QStringLiteral("Release sync"), QStringLiteral("17:15 - 17:45")},
        {QStringLiteral("Yoga"), QStringLiteral("18:30 - 19:30")}};
    QList<QWidget*> today;
    for (const auto& [title, time] : entries) {
        SidebarButtonConfig config;
        config.icon = 0xE063;
        config.label = title;
        config.subtitle = time;
        config.minHeight = 52;
        today.append(new SidebarButton(config));
    }
    layout->addWidget(new SectionNavGroup(QStringLiteral("Today"), today));
    layout->addStretch(1);
    scroll->setWidget(rows);
    return scroll;
}

} // namespace

PhoneFixture::PhoneFixture(QWidget* parent) : QWidget(parent)
{
    resize(390, 760);
    PhoneLayoutConfig config;
    config.activeFeature = QStringLiteral("calendar");
    config.title = QStringLiteral("Calendar");
    config.content = phoneFixtureAgenda();
    config.upcomingCalendarCount = 7;
    config.phoneSidebar = [] { return new QWidget(); };
    config.navigation.activeFeature = QStringLiteral("calendar");
    config.navigation.labels = ThemePackRegistry::instance().current().navLabels();
    config.navigation.badgeCounts = {{QStringLiteral("chats"), 3}, {QStringLiteral("goals"), 2}};
    config.workspaces.teams = {{QStringLiteral("t1"), QStringLiteral("Northwind"), {}, {}, {}}};
    _layout = new PhoneLayout(std::move(config), this);
    new OverlayHost(this);
}

void PhoneFixture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _layout->setGeometry(rect());
}

} // namespace tolvik
