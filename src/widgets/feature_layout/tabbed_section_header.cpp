#include "widgets/feature_layout/tabbed_section_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/phone/phone_header_title.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/motion/window_resize_follower.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

TabbedSectionHeader::TabbedSectionHeader(TabbedSectionHeaderConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("tabbed-section-header"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _follower = new WindowResizeFollower(this);
    connect(_follower, &WindowResizeFollower::windowResized, this, [this] {
        if (_narrow != !isDesktopWidth(this))
            rebuild();
    });
    rebuild();
}

TabbedSectionHeader::~TabbedSectionHeader() = default;

int TabbedSectionHeader::preferredHeight(bool showTabs)
{
    return kTitleRowHeight + (showTabs ? kTabRowHeight : 0);
}

QSize TabbedSectionHeader::sizeHint() const
{
    return {400, _narrow ? preferredHeight(_config.showTabs) : (_body ? _body->sizeHint().height() : 48)};
}

void TabbedSectionHeader::open(const QString& id)
{
    if (id == _config.current)
        return;
    for (const SectionTab& tab : _config.tabs) {
        if (tab.id == id) {
            if (_config.replaceLocation)
                _config.replaceLocation(tab.route);
            return;
        }
    }
}

void TabbedSectionHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _follower->follow();
    if (_narrow != !isDesktopWidth(this))
        rebuild();
}

void TabbedSectionHeader::rebuild()
{
    _narrow = !isDesktopWidth(this);
    // The caller's views move to the new form; everything else is rebuilt.
    if (_config.alphaTag)
        _config.alphaTag->setParent(this);
    for (QWidget* w : _config.actions)
        w->setParent(this);
    for (SectionTab& tab : _config.tabs)
        if (tab.labelView)
            tab.labelView->setParent(this);
    if (_tabs) {
        // Take the tab views back before the bar goes.
        for (SectionTab& tab : _config.tabs)
            if (tab.labelView)
                tab.labelView->setParent(this);
    }
    delete _body;
    _tabs = nullptr;
    _body = new QWidget(this);
    layout()->addWidget(_body);

    if (_config.showTabs) {
        _tabs = new AppTabs(_body);
        _tabs->setObjectName(QStringLiteral("section-tabs"));
        _tabs->setVariant(AppTabsVariant::segmented);
        QList<AppTabItem> items;
        for (const SectionTab& tab : _config.tabs)
            items.append(AppTabItem{tab.id, tab.label.isEmpty() ? tab.id : tab.label, tab.labelView});
        _tabs->setTabs(items);
        _tabs->setValue(_config.current);
        _tabs->setTriggerPadding(QMargins(12, 4, 12, 4));
        _tabs->setTextSize(12);
        _tabs->setExpand(_narrow);
        connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { open(value.toString()); });
    }

    if (_narrow) {
        auto* column = new QVBoxLayout(_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* titleRow = new QWidget(_body);
        titleRow->setFixedHeight(kTitleRowHeight);
        auto* row = new QHBoxLayout(titleRow);
        row->setContentsMargins(16, 0, 8, 0);
        QList<QWidget*> tags;
        if (_config.alphaTag)
            tags.append(_config.alphaTag);
        row->addWidget(new PhoneHeaderTitle(_config.title, tags, titleRow), 1, Qt::AlignLeft | Qt::AlignVCenter);
        for (QWidget* w : _config.actions)
            row->addWidget(w, 0, Qt::AlignVCenter);
        column->addWidget(titleRow);
        if (_tabs) {
            auto* tabRow = new QWidget(_body);
            tabRow->setFixedHeight(kTabRowHeight);
            auto* tabLayout = new QHBoxLayout(tabRow);
            tabLayout->setContentsMargins(16, 0, 16, 8);
            tabLayout->addWidget(_tabs, 1, Qt::AlignVCenter);
            column->addWidget(tabRow);
        }
        setFixedHeight(preferredHeight(_config.showTabs));
    } else {
        auto* row = new QHBoxLayout(_body);
        row->setContentsMargins(16, 8, 8, 8);
        row->setSpacing(0);
        auto* title = new ClampedText(
            _config.title,
            [] {
                TextStyle style = AppleTypography::bodyStyle().withWeight(600).withLineHeight(1.25);
                style.size = 15;
                return style.toFont();
            },
            [] { return currentTokens().colors.label; }, 1, _body);
        title->setObjectName(QStringLiteral("section-title"));
        row->addWidget(title, 0, Qt::AlignVCenter);
        if (_config.alphaTag) {
            row->addSpacing(6);
            row->addWidget(_config.alphaTag, 0, Qt::AlignVCenter);
        }
        if (_tabs) {
            row->addSpacing(12);
            _tabs->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            row->addWidget(_tabs, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        for (QWidget* w : _config.actions)
            row->addWidget(w, 0, Qt::AlignVCenter);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedHeight(_body->sizeHint().height());
    }
    if (_config.alphaTag)
        _config.alphaTag->show();
    for (QWidget* w : _config.actions)
        w->show();
    _body->show();
    updateGeometry();
}

} // namespace tolvik
