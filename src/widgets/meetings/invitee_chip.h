#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

#include <optional>

namespace tolvik {

// One invitee as a fully rounded pill: a small initials disc, the label and, when removable, a
// close mark. A removable chip is a button whose tap asks for the removal; otherwise it is inert.
class InviteeChip : public AppInteraction
{
    Q_OBJECT

public:
    InviteeChip(QString label, std::optional<QString> userId = std::nullopt, std::optional<QString> fullName = std::nullopt,
                std::optional<QString> avatarUrl = std::nullopt, QWidget* parent = nullptr);
    ~InviteeChip() override;

    void setRemovable(bool removable);
    bool removable() const { return _removable; }
    // Only while hovered on desktop widths; narrower windows always show the mark.
    void setRevealRemoveOnHover(bool reveal);
    bool closeMarkShown() const;

    const QString& label() const { return _label; }
    const std::optional<QString>& userId() const { return _userId; }

Q_SIGNALS:
    void removeRequested();

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    QFont labelFont() const;
    void refreshLabel();

    QString _label;
    std::optional<QString> _userId;
    std::optional<QString> _fullName;
    std::optional<QString> _avatarUrl;
    bool _removable = false;
    bool _revealOnHover = false;
};

} // namespace tolvik
