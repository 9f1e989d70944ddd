#pragma once

#include "utils/async/next_turn_call.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class NavigationNotifier;
class RouterView;
class StateContainer;

// One person's player profile: hero card, stats, skills, shared teams and
// commendations, and on someone else's profile "Connect" and "Commend".
// Inside the window it hides the secondary sidebar while it shows; the full
// page copy leaves the sidebar alone.
class PlayerProfileScreen : public QWidget
{
    Q_OBJECT

public:
    PlayerProfileScreen(StateContainer& state, QString userId, bool fullscreen = false, QWidget* parent = nullptr);
    ~PlayerProfileScreen() override;

    const QString& userId() const { return _userId; }
    bool isFullscreen() const { return _fullscreen; }
    bool isOwnProfile() const;
    QString titleText() const { return _title; }
    // "Player", or the profile's or the person's display name.
    QString displayName() const;

    // "Month YYYY" of the date as stored ("Mar 2024").
    static QString formatMemberSince(const QDateTime& date);
    // The route of a team chip: "/teams/" and the id, encoded.
    static QString teamLocation(const QString& teamId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void watch();
    void render();
    QWidget* buildFrame(QWidget* content, bool withBack, bool withFullscreen);
    QWidget* buildLoaded();
    void back();
    RouterView* router() const;

    StateContainer& _state;
    QString _userId;
    bool _fullscreen;
    QString _title;
    QVBoxLayout* _column;
    QPointer<NavigationNotifier> _navigation;
    bool _sidebarWasVisible = true;
    bool _sidebarCaptured = false;
    NextTurnCall _renderLater{this, [this] { render(); }};
};

} // namespace tolvik
