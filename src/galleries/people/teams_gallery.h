#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class OverlayHost;
class SnackBarHost;
class StateContainer;

// The workspace invitation screens with fixture data: the invite link page in
// each of its states ("link.<state>"), the received-invite dialog
// ("received"), the invite member dialog ("member"), the create-team wizard's
// steps ("wizard.<step>") and the full-history panel ("history").
class TeamsGallery : public QWidget
{
public:
    explicit TeamsGallery(QString shows, bool narrow = false, QWidget* parent = nullptr);
    ~TeamsGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _shows;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    bool _opened = false;
};

} // namespace tolvik
