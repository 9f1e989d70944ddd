#pragma once

#include "widgets/ui/controls/app_interaction.h"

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
class PersonRow : public AppInteraction
{
public:
    static constexpr int kAvatarSize = 28;

    explicit PersonRow(PersonRowConfig config, QWidget* parent = nullptr);

    bool isHovered() const { return state().hovered; }
    bool isTappable() const { return static_cast<bool>(_onTap); }
    QWidget* avatarWidget() const { return _avatar; }
    QWidget* detailWidget() const { return _detail; }
    // The text shown as the name (live name and suffix).
    QString shownName() const;

protected:
    QSize contentSize() const override;
    QSize minimumSizeHint() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    std::function<void()> _onTap;
    QWidget* _avatar = nullptr;
    QWidget* _name = nullptr;
    QWidget* _detail = nullptr;
};

} // namespace tolvik
