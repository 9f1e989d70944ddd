#pragma once

#include "models/user/user.h"
#include "screens/settings/account_parts.h"
#include "models/release/appcast_version_info.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class RouterView;
class AppInput;
class StateContainer;

// The "/profile" page: photo, display name, own status, hosted cards, the
// app's version, "Save Changes" and "Logout". Narrower than 768 points the
// page carries the collapsed primary rail at its leading edge.
class ProfileScreen : public QWidget
{
public:
    static constexpr int kRailBelowWidth = 768;

    struct Options : AccountPageServices
    {
        std::function<void(const QString& location)> go;
        std::function<bool()> canPop;
        std::function<void()> pop;
        std::optional<SessionStops> stops; // none: the process's
        // Builds the collapsed primary rail; empty: no rail.
        std::function<QWidget*()> narrowRail;
        // Screenshots: this user instead of the signed-in one.
        std::optional<User> previewUser;
    };

    explicit ProfileScreen(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    void pickImage();
    void saveProfile();
    void showLogoutConfirmation();

    std::optional<QString> pickedImage() const { return _pickedImage; }
    bool saving() const { return _saving; }
    bool railShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Run;

    QWidget* buildBar();
    QWidget* buildForm(const User& user);
    void renderAvatar();
    void renderVersion();
    void renderSave();
    void placeRail();
    void leave();
    std::optional<User> signedInUser() const;

    StateContainer& _state;
    Options _options;
    QWidget* _avatarBox = nullptr;
    QWidget* _pickedNote = nullptr;
    AppInput* _nameField = nullptr;
    QWidget* _versionBox = nullptr;
    AppButton* _save = nullptr;
    QWidget* _rail = nullptr;

    QString _avatarUrl;
    std::optional<QString> _pickedImage;
    bool _saving = false;
    bool _versionLoading = false;
    std::optional<AppcastVersionInfo> _version;
};

// Installs the page for "/profile" on the window's router.
void installProfilePage(RouterView& router, StateContainer& state);

} // namespace tolvik
