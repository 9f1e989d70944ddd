#pragma once

#include "models/sharing/access_level.h"
#include "models/user/user_status.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvik {

class AnchoredMenuController;
class ClampedText;
class UserStatuses;

struct AccessRowTileConfig
{
    AccessRow row;
    QList<AccessLevelOption> options;
    std::function<void(AccessLevel)> onLevel;
    std::function<void()> onRemove;
    bool busy = false;
    std::optional<QString> error;
    // Presence of the row's person, as this window's holders tell it.
    UserStatuses* presence = nullptr;
    QWidget* trailing = nullptr; // taken over
    std::function<QList<QWidget*>(AnchoredMenuController&)> menuExtras;
    QWidget* levelControl = nullptr; // taken over; replaces the level menu
    QWidget* cells = nullptr;        // taken over
    std::optional<QString> caption;
};

// One principal on an access list: glyph (with presence), name with "you"
// and "Guest", detail, caption, failure text, and the level control. A row
// with a user id opens that person's profile from the glyph and the name.
class AccessRowTile : public QWidget
{
    Q_OBJECT

public:
    explicit AccessRowTile(AccessRowTileConfig config, QWidget* parent = nullptr);

    bool isHovered() const { return _hovered; }
    // "/player/<id>", none without a user id.
    std::optional<QString> profileRoute() const;
    ClampedText* errorLabel() const { return _error; }
    QWidget* glyph() const { return _glyph; }
    QWidget* levelControl() const { return _level; }
    void openProfile();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGlyph(std::optional<UserStatus> status);

    AccessRowTileConfig _config;
    QWidget* _glyph = nullptr;
    QWidget* _name = nullptr;
    QWidget* _level = nullptr;
    ClampedText* _error = nullptr;
    QHBoxLayout* _line = nullptr;
    bool _hovered = false;
};

} // namespace tolvik
