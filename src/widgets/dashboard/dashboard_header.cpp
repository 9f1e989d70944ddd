#include "widgets/dashboard/dashboard_header.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/feature_layout/tabbed_section_header.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The 6-point dot that marks new posts in Pulse.
class DashboardUnseenDot : public QWidget
{
public:
    explicit DashboardUnseenDot(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pulse-unseen-dot"));
        setAccessibleName(QStringLiteral("New in Pulse"));
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().color(ColorRole::Accent));
        painter.drawEllipse(rect());
    }
};

QWidget* dashboardTabLabel(const QString& label, QWidget* trailing)
{
    auto* view = new QWidget;
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* text = new ThemedLabel(
        label, [] { return AppleTypography::subheadStyle().toFont(); }, [] { return currentTokens().ink(90); });
    text->setObjectName(QStringLiteral("dashboard-tab-label"));
    row->addWidget(text);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return view;
}

} // namespace

QString dashboardTabId(DashboardTab tab)
{
    return tab == DashboardTab::pulse ? QStringLiteral("pulse") : QStringLiteral("needs");
}

QString dashboardTabRoute(DashboardTab tab)
{
    return tab == DashboardTab::pulse ? QStringLiteral("/home/pulse") : QStringLiteral("/home");
}

QString needsYouRoute(const QString& itemId)
{
    if (itemId.isEmpty())
        return QStringLiteral("/home");
    return QStringLiteral("/home/") + QString::fromLatin1(QUrl::toPercentEncoding(itemId));
}

DashboardHeader::DashboardHeader(DashboardHeaderValues values, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), _values(std::move(values)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("dashboardHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* action : _actions)
        action->setParent(this);
    rebuild();
}

int DashboardHeader::preferredHeight(bool showTabs)
{
    return TabbedSectionHeader::preferredHeight(showTabs);
}

void DashboardHeader::setValues(const DashboardHeaderValues& values)
{
    if (values == _values)
        return;
    _values = values;
    rebuild();
}

void DashboardHeader::rebuild()
{
    // The actions outlive the section header they are placed in; one the caller hid stays hidden.
    QList<bool> hidden;
    for (QWidget* action : _actions) {
        hidden.append(action && action->testAttribute(Qt::WA_WState_ExplicitShowHide) && action->isHidden());
        if (action)
            action->setParent(this);
    }
    if (_section) {
        layout()->removeWidget(_section);
        _section->hide();
        _section->deleteLater();
        _section = nullptr;
    }
    QWidget* count = nullptr;
    if (_values.openCount > 0) {
        auto* number = new ThemedLabel(
            QString::number(_values.openCount), [] { return AppleTypography::subheadStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::Accent); });
        number->setObjectName(QStringLiteral("needs-you-count"));
        count = number;
    }
    QWidget* dot = nullptr;
    if (_values.tab != DashboardTab::pulse && _values.pulseUnseen > 0)
        dot = new DashboardUnseenDot;

    TabbedSectionHeaderConfig config;
    config.title = _values.title;
    config.tabs = {
        SectionTab{QStringLiteral("needs"), QStringLiteral("Needs you"), dashboardTabRoute(DashboardTab::needs),
                   dashboardTabLabel(QStringLiteral("Needs you"), count)},
        SectionTab{QStringLiteral("pulse"), QStringLiteral("Pulse"), dashboardTabRoute(DashboardTab::pulse),
                   dashboardTabLabel(QStringLiteral("Pulse"), dot)},
    };
    config.current = dashboardTabId(_values.tab);
    config.showTabs = _values.showTabs;
    for (qsizetype i = 0; i < _actions.size(); ++i) {
        if (QWidget* action = _actions[i]) {
            action->setVisible(!hidden[i]);
            config.actions.append(action);
        }
    }
    QPointer<DashboardHeader> self(this);
    config.replaceLocation = [self](const QString& route) {
        if (self)
            Q_EMIT self->routeRequested(route);
    };
    _section = new TabbedSectionHeader(std::move(config), this);
    layout()->addWidget(_section);
}

} // namespace tolvik
