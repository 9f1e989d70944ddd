#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class AppTabs;
class WindowResizeFollower;

// One page of a section: its id (the value the tab reports), what the tab
// shows and the location it leads to.
struct SectionTab
{
    QString id;
    QString label;
    QString route;
    QWidget* labelView = nullptr; // shown instead of the label (a text with an unseen dot); taken over
};

struct TabbedSectionHeaderConfig
{
    QString title;
    QList<SectionTab> tabs;
    QString current;
    QWidget* alphaTag = nullptr; // taken over
    bool showTabs = true;
    QList<QWidget*> actions; // taken over
    // Replaces the router's location (never pushes).
    std::function<void(const QString& route)> replaceLocation;
};

// A section's title with tabs leading to its pages: one row from 768 points
// of window width, a large title row over a tab row below that.
class TabbedSectionHeader : public QWidget
{
public:
    static constexpr int kTitleRowHeight = 56;
    static constexpr int kTabRowHeight = 44;

    explicit TabbedSectionHeader(TabbedSectionHeaderConfig config, QWidget* parent = nullptr);
    ~TabbedSectionHeader() override;

    // 56, plus 44 with tabs.
    static int preferredHeight(bool showTabs);
    bool narrowForm() const { return _narrow; }
    AppTabs* tabs() const { return _tabs; }
    // Nothing for the current tab or an unknown id; else replaces the location with the tab's route.
    void open(const QString& id);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    TabbedSectionHeaderConfig _config;
    bool _narrow = false;
    bool _built = false;
    AppTabs* _tabs = nullptr;
    QWidget* _body = nullptr;
    WindowResizeFollower* _follower = nullptr;
};

} // namespace tolvik
