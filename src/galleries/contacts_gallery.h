#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class OverlayHost;
class SnackBarHost;
class StateContainer;
class SyncRegistry;

// Contact requests with fixture data: the requests section, and (when asked)
// the contact request panel open over it.
class ContactsGallery : public QWidget
{
public:
    explicit ContactsGallery(bool withPanel, QWidget* parent = nullptr);
    ~ContactsGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<SyncRegistry> _registry;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    bool _withPanel;
    bool _panelOpened = false;
};

} // namespace tolvik
