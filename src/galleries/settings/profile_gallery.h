#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class OverlayHost;
class SnackBarHost;
class StateContainer;

// Player profiles with fixture data: the full profile, the basic view of a
// person without a shared team or room, or the contact info sheet open over
// a direct conversation.
class ProfileGallery : public QWidget
{
public:
    enum class Shows { profileFull, profileBasic, contactSheet };

    explicit ProfileGallery(Shows shows, QWidget* parent = nullptr);
    ~ProfileGallery() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    SnackBarHost* _snacks = nullptr;
    Shows _shows;
    bool _sheetOpened = false;
};

} // namespace tolvik
