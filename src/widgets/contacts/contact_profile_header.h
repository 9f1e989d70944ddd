#pragma once

#include "models/user/user_status.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

struct ContactProfileHeaderConfig
{
    QString name;                        // shown, and the source of the initial
    std::optional<QString> avatarUrl;
    QWidget* subtitle = nullptr;         // the line under the name
    std::optional<UserStatus> status;    // a dot is drawn for any given status, offline included
    QWidget* avatarUpload = nullptr;     // laid over the whole avatar
    QWidget* title = nullptr;            // replaces the name line
    bool agent = false;
    std::optional<QString> userId;       // the person's live photo and name
    QWidget* agentAvatar = nullptr;      // an agent's avatar (taken over), drawn under any photo
    QWidget* mark = nullptr;             // a source label after the name
};

// The large centred header of a person, an agent or a group: an 88-point
// avatar with an optional status dot, the name (or a title control) with an
// optional mark, and a line under it. Draws only what it is given.
class ContactProfileHeader : public QWidget
{
public:
    explicit ContactProfileHeader(ContactProfileHeaderConfig config, QWidget* parent = nullptr);

    // The avatar drawn: a person's avatar, an agent's, or the base disc.
    QWidget* avatar() const { return _avatar; }
    // The initial of the base disc (the first grapheme of the name in upper
    // case, "?" for an empty name); empty when another avatar is drawn.
    QString initial() const { return _initial; }
    bool hasStatusDot() const { return _dot != nullptr; }
    QWidget* statusDot() const { return _dot; }

    static constexpr int avatarDiameter = 88;

    // The first user-perceived character of `name` in upper case; "?" for none.
    static QString initialOf(const QString& name);

private:
    QWidget* _avatar = nullptr;
    QWidget* _dot = nullptr;
    QString _initial;
};

} // namespace tolvik
