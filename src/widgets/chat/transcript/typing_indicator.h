#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPaintEvent;
class QVariantAnimation;

namespace tolvik {

class WhileShown;

// The names of a room's typists, in the typing list's order: ids that match no
// participant are skipped; people's names come from `liveNameOf` when it knows
// them (agents keep their participant name); none resolved: "Someone".
QStringList typingDisplayNames(const QStringList& typingIds, const QList<ChatParticipant>& participants,
                               const std::function<std::optional<QString>(const QString& personId)>& liveNameOf = {});
// The typing text, then the agent activity, joined with " · "; empty for neither.
QString typingLineText(const QStringList& names, const std::optional<QString>& agentLabel);

// Three dots pulsing in turn, each a third of a cycle behind the one before.
class AnimatedDots : public QWidget
{
public:
    static constexpr int kCycleMs = 1400;
    static constexpr int kDot = 7;

    // No colour: the theme's text colour; the colour's own opacity never shows.
    explicit AnimatedDots(std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);

    // Dot i's phase in [0, 1] at animation value v.
    static double phaseOf(int dot, double value);
    static double opacityOf(double phase) { return 0.3 + 0.6 * phase; }
    static double scaleOf(double phase) { return 0.8 + 0.2 * phase; }

    QSize sizeHint() const override;
    double value() const { return _value; }
    bool isAnimating() const;
    void setValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> _colour;
    double _value = 0;
    QVariantAnimation* _animation = nullptr;
    WhileShown* _loop = nullptr;
};

// The line under a transcript: who is typing and what the room's agents do.
// With neither it is hidden and takes no space. Its text starts where message
// text starts (48 in the sheet layout, 56 otherwise).
class TypingIndicatorWidget : public QWidget
{
public:
    explicit TypingIndicatorWidget(QWidget* parent = nullptr);

    void setLine(const QStringList& names, const std::optional<QString>& agentLabel);
    QString text() const;
    // The dots show without an agent activity; with one, the thinking mark.
    bool showsDots() const;
    // The left inset at a viewport width.
    static int leftInsetAt(int viewportWidth);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeInsets();

    QLabel* _label = nullptr;
    AnimatedDots* _dots = nullptr;
    QLabel* _thinking = nullptr;
};

} // namespace tolvik
