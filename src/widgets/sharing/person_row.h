#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

struct PersonRowConfig
{
    QString name;                      // display name, or the address
    std::optional<QString> id;         // shows the live name and photo; none for agents and addresses
    std::optional<QString> nameSuffix; // appended to the shown name
    std::optional<QString> avatarUrl;
    std::optional<QString> detail;     // the second line; an empty one takes no line
    QWidget* avatar = nullptr;         // replaces the computed avatar; taken over
    bool agent = false;
    std::optional<QString> agentSeatId; // a purpose-built seat's id, for the assistant avatar
    QList<QWidget*> trailing;           // taken over, shown at the end in order
    std::function<void()> onTap;        // none: the row is not tappable
};

// The row of one person, agent or e-mail address in pickers and result lists:
// a 28-point avatar, the name over an optional detail line, trailing controls.
class PersonRow : public QWidget
{
public:
    static constexpr int kAvatarSize = 28;

    explicit PersonRow(PersonRowConfig config, QWidget* parent = nullptr);

    bool isHovered() const { return _hovered; }
    bool isTappable() const { return static_cast<bool>(_onTap); }
    QWidget* avatarWidget() const { return _avatar; }
    QWidget* detailWidget() const { return _detail; }
    // The text shown as the name (live name and suffix).
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onTap;
    QWidget* _avatar = nullptr;
    QWidget* _name = nullptr;
    QWidget* _detail = nullptr;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace tolvik
