#pragma once

#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// The row that offers to invite a typed e-mail address: an at-sign badge,
// "Invite <address>" over "Send email invitation". While busy it shows a
// spinner, is dimmed to 60 % and takes no taps.
class InviteByEmailRow : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kBadgeSize = 28;

    explicit InviteByEmailRow(QString email, bool busy = false, QWidget* parent = nullptr);

    QString email() const { return _email; }
    bool isBusy() const { return _busy; }
    void setBusy(bool busy);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return _busy ? 0.6 : 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }

private:
    QString _email;
    bool _busy = false;
    SpinnerRotation _spinner;
};

} // namespace tolvik
