#pragma once

#include "models/sharing/access_level.h"
#include "models/user/user_status.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;
class SpinnerRotation;

struct AccessLevelPillLook
{
    AccessLevel level = AccessLevel::Viewer;
    std::optional<QString> label;
    std::optional<char32_t> icon;
    bool interactive = false; // opens a menu: stronger ink and a chevron
    bool busy = false;        // a spinner replaces the icon
    bool highlighted = false;

    bool operator==(const AccessLevelPillLook&) const = default;
};

// A small rounded label of one access level.
class AccessLevelPill : public QWidget
{
public:
    explicit AccessLevelPill(AccessLevelPillLook look, QWidget* parent = nullptr);
    ~AccessLevelPill() override;

    const AccessLevelPillLook& look() const { return _look; }
    void setLook(AccessLevelPillLook look);
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccessLevelPillLook _look;
    std::unique_ptr<SpinnerRotation> _spin;
};

struct AccessLevelMenuConfig
{
    AccessLevel level = AccessLevel::Viewer;
    QList<AccessLevelOption> options;
    std::function<void(AccessLevel)> onChanged;
    bool canManage = false;
    bool busy = false;
    std::optional<QString> header;
    std::optional<QString> semanticLabel; // "Access for " and the name
    std::optional<QString> removeLabel;
    std::function<void()> onRemove;
    std::function<QList<QWidget*>(AnchoredMenuController&)> extraItems;
};

// The level control of one principal: a plain pill while busy or when
// nothing can be done, else a pill that opens the levels (and remove and
// extra entries).
class AccessLevelMenu : public QWidget
{
    Q_OBJECT

public:
    explicit AccessLevelMenu(AccessLevelMenuConfig config, QWidget* parent = nullptr);
    ~AccessLevelMenu() override;

    // nullptr when only a pill is shown.
    AnchoredMenu* menu() const;
    AccessLevelPill* pill() const { return _pill; }
    // The entries of the open menu, built now (for the menu and for tests).
    QList<QWidget*> buildEntries(AnchoredMenuController& controller);

private:
    AccessLevelMenuConfig _config;
    QPointer<AnchoredMenu> _menu;
    QPointer<AccessLevelPill> _pill;
};

struct PrincipalGlyphConfig
{
    std::optional<char32_t> icon; // a group or an agent
    std::optional<QString> name;
    std::optional<QString> id;
    std::optional<QString> avatarUrl;
    // The person's presence as the presence feature reports it; none: no dot.
    std::optional<UserStatus> status;
};

// The 36-point circle of a principal: a tinted icon, or the person's avatar
// with a presence dot.
class PrincipalGlyph : public QWidget
{
public:
    static constexpr int kDiameter = 36;

    explicit PrincipalGlyph(PrincipalGlyphConfig config, QWidget* parent = nullptr);
    bool showsDot() const;
    bool showsAvatar() const { return _avatar != nullptr; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildAvatar();

    PrincipalGlyphConfig _config;
    QWidget* _avatar = nullptr;
};

} // namespace tolvik
