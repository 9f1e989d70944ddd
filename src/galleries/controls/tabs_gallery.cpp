#include "galleries/controls/tabs_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_segmented.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace tabs_gallery_detail {

constexpr char32_t kTabsGalleryGlyphUsers = 0xE1A4;
constexpr char32_t kTabsGalleryGlyphSettings = 0xE154;

AppTabs* tabsGalleryBar(AppTabsVariant variant, bool expand = false)
{
    auto* tabs = new AppTabs;
    tabs->setVariant(variant);
    tabs->setExpand(expand);
    tabs->setTabs({{QStringLiteral("overview"), QStringLiteral("Overview")},
                   {QStringLiteral("activity"), QStringLiteral("Activity")},
                   {QStringLiteral("files"), QStringLiteral("Files")},
                   {QStringLiteral("settings"), QStringLiteral("Settings")}});
    tabs->setValue(QStringLiteral("activity"));
    QObject::connect(tabs, &AppTabs::valueChosen, tabs, &AppTabs::setValue);
    return tabs;
}

AppSwitch* tabsGallerySwitch(AppSwitchSize size, bool value, bool interactive, bool loading = false)
{
    auto* sw = new AppSwitch;
    sw->setSwitchSize(size);
    sw->setValue(value);
    sw->setLoading(loading);
    sw->setInert(!interactive);
    QObject::connect(sw, &AppSwitch::toggled, sw, &AppSwitch::setValue);
    return sw;
}

FilterPillRow* tabsGalleryPills(int count, const QVariant& value)
{
    static const char* const names[] = {"All",      "Unread",  "Mentions", "Direct",   "Groups", "Channels",
                                        "Starred",  "Muted",   "Archived", "Requests", "Agents", "Bots",
                                        "External", "Drafts"};
    QList<FilterPill> pills;
    for (int i = 0; i < count; ++i) {
        FilterPill pill{QString::fromLatin1(names[i % 14]), QString::fromLatin1(names[i % 14])};
        if (i == 1)
            pill.count = 12;
        if (i == 3)
            pill.icon = kTabsGalleryGlyphUsers;
        pills.append(pill);
    }
    auto* row = new FilterPillRow;
    row->setPills(pills);
    row->setValue(value);
    row->setHorizontalPadding(8);
    row->setSemanticLabel(QStringLiteral("Filters"));
    QObject::connect(row, &FilterPillRow::valueChosen, row, &FilterPillRow::setValue);
    return row;
}

} // namespace tabs_gallery_detail

TabsGallery::TabsGallery(QWidget* parent) : QWidget(parent)
{
    namespace td = tabs_gallery_detail;
    setObjectName(QStringLiteral("tabs-gallery"));
    // Wide enough for the desktop layout: no touch boxes here.
    resize(960, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(10);

    column->addWidget(new AppSectionHeader(QStringLiteral("Tabs")));
    column->addWidget(td::tabsGalleryBar(AppTabsVariant::line), 0, Qt::AlignLeft);
    column->addWidget(td::tabsGalleryBar(AppTabsVariant::segmented), 0, Qt::AlignLeft);
    column->addWidget(td::tabsGalleryBar(AppTabsVariant::compact), 0, Qt::AlignLeft);
    column->addWidget(td::tabsGalleryBar(AppTabsVariant::segmented, true));

    column->addWidget(new AppSectionHeader(QStringLiteral("Segmented control and switches")));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* segmented = new AppSegmentedControl;
    segmented->setSegments({{QStringLiteral("list"), glyphs::kShowList, QStringLiteral("List")},
                            {QStringLiteral("people"), td::kTabsGalleryGlyphUsers, QStringLiteral("People")},
                            {QStringLiteral("settings"), td::kTabsGalleryGlyphSettings, QStringLiteral("Settings")}});
    segmented->setValue(QStringLiteral("people"));
    connect(segmented, &AppSegmentedControl::valueChosen, segmented, &AppSegmentedControl::setValue);
    row->addWidget(segmented);
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::md, true, true));
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::md, false, true));
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::sm, true, true));
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::sm, false, true));
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::md, true, true, true));
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::md, true, false));
    row->addWidget(td::tabsGallerySwitch(AppSwitchSize::md, false, false));
    column->addLayout(row);

    column->addWidget(new AppSectionHeader(QStringLiteral("Filter pill rows")));
    column->addWidget(td::tabsGalleryPills(4, QStringLiteral("All")));
    column->addWidget(td::tabsGalleryPills(14, QStringLiteral("All")));
    column->addWidget(td::tabsGalleryPills(14, QStringLiteral("Bots")));
    column->addStretch(1);
}

void TabsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
