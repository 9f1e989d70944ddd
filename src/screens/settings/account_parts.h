#pragma once

#include "models/user/user.h"
#include "models/user/user_status.h"
#include "providers/calls/session_stops.h"
#include "providers/users/own_profile_edits.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;

namespace tolvik {

class AuthNotifier;
class PanelRoute;
class StateContainer;
struct AppcastVersionInfo;

// What the own-status rows of the account pages show for a status.
struct OwnStatusLook
{
    QString label;
    QColor colour;
};
OwnStatusLook ownStatusLook(UserStatus status);
// The label, followed by " · in a call" while a call runs under another status.
QString ownStatusLine(UserStatus status, bool inCall);

// "Version 1.2.3 (Build 45)".
QString appVersionText(const AppcastVersionInfo& info);

// Why a display name may not be saved; none when it may. The name is trimmed
// first; `blankMessage` is what an empty name reads when that has its own text.
std::optional<QString> displayNameProblem(const QString& text, const QString& blankMessage = {});

// Reads the newest release and hands it to `done` while `page` still shows (none: unknown).
void loadAccountVersion(QWidget* page, std::function<QCoro::Task<std::optional<AppcastVersionInfo>>()> latest,
                        std::function<void(std::optional<AppcastVersionInfo>)> done);

// The body that changes the display name.
Json displayNameBody(const QString& name);

// Who an account page shows: `preview` when given (screenshots), else the window's signed-in user.
std::optional<User> accountPageUser(StateContainer& state, const std::optional<User>& preview);

// The scrolling column of an account page: at most 640 wide and centred, clear of the floating
// composer; its cards go in `holder`.
struct AccountPageScroll
{
    QScrollArea* scroll;
    QWidget* holder;
};
AccountPageScroll accountPageScroll(QWidget* parent);

// The photo of an account page, `diameter` wide: the picked file, else the user's avatar, with
// "Change photo" (named `changeName`) at its corner.
struct AccountPhoto
{
    int diameter = 80;
    std::optional<User> user;
    QString avatarUrl;
    std::optional<QString> picked;
    QString changeName;
    bool changeEnabled = true;
};
// Draws it anew in `box` (its earlier children go); returns the face, for what lies over it.
QWidget* renderAccountPhoto(QWidget* box, const AccountPhoto& photo, std::function<void()> onChange);

// A picked photo, ready to upload; none when the user cancelled. Throws when
// the picker or the image fails.
using AccountImagePicker = std::function<std::optional<QString>(QWidget* context)>;
// The system file dialog, then avatarUploadCopy.
AccountImagePicker systemAccountImagePicker();
// A copy of the image scaled to at most 512 by 512 and encoded as JPEG at
// quality 85, in the temporary folder. Throws when the image cannot be read or written.
QString avatarUploadCopy(const QString& path);

// A transient note of the account pages: text, error colour, duration.
using AccountNote = std::function<void(const QString& text, bool error, qint64 durationMs)>;
// Notes to the snack bar of the window `anchor` is in (while it exists).
AccountNote snackAccountNote(QWidget* anchor);

// What the account section and the profile page take from outside. Empty
// members fall back to the window's account's users, the process's update feed,
// the system file dialog, the window's snack bar and the window's feature policy
// (`fillDefaults`).
struct AccountPageServices
{
    OwnProfileEdits edits; // empty: the window's account's users client, read at each call
    // The newest release; empty: the process's update feed.
    std::function<QCoro::Task<std::optional<AppcastVersionInfo>>()> latestVersion;
    // The AI usage card's report source; empty: the window's account's.
    std::function<QCoro::Task<Json>(int days)> usage;
    AccountImagePicker pickImage;
    AccountNote note;
    std::function<bool()> gamification;

    void fillDefaults(StateContainer& state, QWidget* anchor);
    // Whether the page shows the currency card; a policy that cannot be read says no.
    bool gamificationOn(StateContainer& state) const;
};

// The sign-out of the danger zone and the profile page.
struct LogoutFlow
{
    SessionStops stops;
    std::function<QCoro::Task<void>()> signOut;
    std::function<void(const QString& location)> go;
    AccountNote note;
};
// Asks "Logout" / "Are you sure ...", then behind a progress dialog stops the
// session services and signs out; ends on "/auth" or with "Error logging out: ".
[[nodiscard]] QCoro::Task<void> runLogoutFlow(QPointer<QWidget> page, LogoutFlow flow);

// Signs out through the window's sign-in state (throws when it is gone).
[[nodiscard]] QCoro::Task<void> accountSignOut(QPointer<AuthNotifier> auth);

// A centred progress ring over the window that a tap outside does not close.
PanelRoute* openBlockingProgress(QWidget* context);
// The release notes: title "Version ... (Build ...)", the description, "Close".
void showVersionDescription(QWidget* context, const AppcastVersionInfo& info);

// A local image drawn cropped to a circle.
class CirclePhoto : public QWidget
{
public:
    CirclePhoto(const QString& path, int diameter, QWidget* parent = nullptr);
    QString path() const { return _path; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _path;
    QImage _image;
};

// The own status as a row: a dot in the status colour, "Showing as" over the
// status label, a chevron. A click opens the status picker.
class OwnStatusRow : public QWidget
{
public:
    explicit OwnStatusRow(StateContainer& state, QWidget* parent = nullptr);
    QString statusLine() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    StateContainer& _state;
    QLabel* _label = nullptr;
    QColor _colour;
};

} // namespace tolvik
