#pragma once

#include <QWidget>

#include <memory>

class QTemporaryDir;

namespace tolvik {

class BlockedPeopleService;
class OverlayHost;
class Preferences;
class SnackBarHost;
class StateContainer;
class SyncRegistry;

// Contacts with fixture data: the requests section (and, when asked, the
// contact request panel open over it), or the privacy page's blocked list.
class ContactsGallery : public QWidget
{
public:
    enum class Shows { requests, requestPanel, blockedPeople };

    explicit ContactsGallery(Shows shows, QWidget* parent = nullptr);
    ~ContactsGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<SyncRegistry> _registry;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    std::unique_ptr<QTemporaryDir> _prefsDir;
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<BlockedPeopleService> _blocked;
    Shows _shows;
    bool _panelOpened = false;
};

} // namespace tolvik
