#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class GroupPageView;
class OverlayHost;
class SnackBarHost;

// The Team area's group views over fixture groups. Looks: "page.lead" and "page.member" (a
// group's page as its lead and as a member), "page.failed_remove" (a refused remove with its
// row text and notice), "groups" (the tree beside the overview), "tree" (the tree alone).
class TeamGroupsGallery : public QWidget
{
public:
    explicit TeamGroupsGallery(QString look, bool narrow = false, QWidget* parent = nullptr);
    ~TeamGroupsGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _look;
    GroupPageView* _page = nullptr;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    bool _opened = false;
};

} // namespace tolvik
