#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/time/clock.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// Boxes of the given widths and one height laid left to right, `gap` apart,
// starting a new line (also `gap` below) where the next would pass `width`.
QList<QRectF> flowRects(const QList<double>& widths, double height, double gap, int width);

// The reactions under a message: one pill per emoji (emoji, then how many
// reacted), wrapped 4 apart and painted by this one widget. A tap toggles the
// viewer's reaction when toggling is offered, else opens the details; a long
// press or a secondary click always opens the details (where offered).
class MessageReactionChips : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        MessageReactions reactions;
        // Who reacted with what: sent as detailsRequested.
        bool detailsOffered = false;
        // A tap toggles the viewer's reaction: sent as reactionToggled.
        bool toggleOffered = false;
        std::optional<QString> viewerId;
    };

    static constexpr double kGap = 4;
    static constexpr double kChipHeight = 24;

    explicit MessageReactionChips(Inputs inputs, QWidget* parent = nullptr);
    ~MessageReactionChips() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return _in; }

    // The chips in map order, laid out for `width`.
    QList<QRectF> chipRects(int width) const;
    QString emojiAt(QPointF point) const;
    bool highlights(const QString& emoji) const;

    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void detailsRequested();
    void reactionToggled(const QString& emoji);

public:
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    double chipWidth(const QString& emoji, int count) const;

    Inputs _in;
    QString _pressed;
    bool _longPressed = false;
    TimerHandle _longPress;
};

} // namespace tolvik
