#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

class TabbedSectionHeader;

enum class DashboardTab { needs, pulse };
// "needs" or "pulse": the tab's id.
QString dashboardTabId(DashboardTab tab);
// "/home" or "/home/pulse".
QString dashboardTabRoute(DashboardTab tab);
// "/home", or "/home/" and the id as one encoded segment.
QString needsYouRoute(const QString& itemId = {});

struct DashboardHeaderValues
{
    QString title; // the theme pack's plural label of the section
    DashboardTab tab = DashboardTab::needs;
    bool showTabs = true;
    qint64 openCount = 0;     // shown after "Needs you" when above 0
    qint64 pulseUnseen = 0;   // a dot after "Pulse" when above 0, off the Pulse tab
    bool operator==(const DashboardHeaderValues&) const = default;
};

// The dashboard section's title and its "Needs you" and "Pulse" tabs, with the caller's actions at the end.
// Tells a tab other than the current one by routeRequested.
class DashboardHeader : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardHeader(DashboardHeaderValues values, QList<QWidget*> actions = {}, QWidget* parent = nullptr);

    void setValues(const DashboardHeaderValues& values);
    const DashboardHeaderValues& values() const { return _values; }
    // 56, plus 44 with tabs.
    static int preferredHeight(bool showTabs);
    TabbedSectionHeader* section() const { return _section; }

Q_SIGNALS:
    void routeRequested(const QString& route);

private:
    void rebuild();

    DashboardHeaderValues _values;
    QList<QWidget*> _actions; // kept across rebuilds
    TabbedSectionHeader* _section = nullptr;
};

// The section's secondary sidebar: the layout never shows one for the dashboard.
class DashboardSecondarySidebar : public QWidget
{
public:
    explicit DashboardSecondarySidebar(QWidget* parent = nullptr) : QWidget(parent) {}
};

} // namespace tolvik
