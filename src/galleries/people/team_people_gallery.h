#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class OverlayHost;
class SnackBarHost;
class StateContainer;

// A workspace's people tools with fixture data: the waiting invitations
// ("invites"), the list with none waiting ("invites.empty") and the member
// skills sheet ("skills").
class TeamPeopleGallery : public QWidget
{
public:
    explicit TeamPeopleGallery(QString shows, QWidget* parent = nullptr);
    ~TeamPeopleGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _shows;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    bool _opened = false;
};

} // namespace tolvik
