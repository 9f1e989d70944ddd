#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// A floating button of the transcript that carries a count.
class CountedJumpButton : public AppInteraction
{
public:
    void setCount(int count);
    int count() const { return _count; }

protected:
    CountedJumpButton(const QString& name, const QString& tooltip, QWidget* parent);

private:
    int _count = 0;
};

// The round button that returns to the newest message: 40 px on the surface
// colour with a down arrow, and a count badge over its top-left corner while
// the count is above 0.
class ChatJumpButton : public CountedJumpButton
{
public:
    static constexpr int kDiameter = 40;
    static constexpr int kBadgeOverlap = 5;

    explicit ChatJumpButton(QWidget* parent = nullptr);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
};

// The pill that walks the unread mentions: "@" and the number left.
class MentionJumpButton : public CountedJumpButton
{
public:
    explicit MentionJumpButton(QWidget* parent = nullptr);

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
};

} // namespace tolvik
