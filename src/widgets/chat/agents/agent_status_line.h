#pragma once

#include "models/agents/agent_activity.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AnimatedDots;
class AppSpinner;
struct TextStyle;

// The 12-point mark of a reply's state, in one theme colour: a clock while the
// agent needs the user, the extra-small spinner while it works, the typing
// dots while it thinks. Hidden from assistive tools unless given a label; with
// one it reads as a single image of that label.
class AgentStatusGlyph : public QWidget
{
    Q_OBJECT

public:
    explicit AgentStatusGlyph(AgentPhase phase, std::optional<QString> semanticLabel = std::nullopt,
                              QWidget* parent = nullptr);
    ~AgentStatusGlyph() override;

    AgentPhase phase() const { return _phase; }
    const std::optional<QString>& semanticLabel() const { return _semanticLabel; }
    AppSpinner* spinner() const { return _spinner; }
    AnimatedDots* dots() const { return _dots; }

    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentPhase _phase;
    std::optional<QString> _semanticLabel;
    AppSpinner* _spinner = nullptr;
    AnimatedDots* _dots = nullptr;
};

// A glyph, a 6-point gap and one line of text cut with an ellipsis; as narrow
// as its content and at least 20 points tall. Takes ownership of both parts.
class AgentStatusLine : public QWidget
{
public:
    AgentStatusLine(QWidget* glyph, QWidget* text, QWidget* parent = nullptr);
    // The usual form: a glyph and a caption in the line's text style.
    AgentStatusLine(AgentPhase phase, const QString& text, QWidget* parent = nullptr);

    // The caption style in ink step 40 of the current brightness.
    static TextStyle textStyle();

    QWidget* glyph() const { return _glyph; }
    QWidget* textPart() const { return _text; }
    // The text when the text part is a label; empty otherwise.
    QString text() const;

private:
    QWidget* _glyph;
    QWidget* _text;
};

// What the agents of a room are doing, in one line: the phase's glyph (unless
// hidden, as in narrow thread rows), a 4-point gap and the activity text cut
// with an ellipsis. Its accessible name follows the text, so a change is read.
class AgentActivityLabel : public QWidget
{
public:
    // `style` none: the line's own caption style.
    AgentActivityLabel(const AgentActivity& activity, bool hideGlyph = false, const TextStyle* style = nullptr,
                       QWidget* parent = nullptr);

    QString text() const;
    AgentStatusGlyph* glyph() const { return _glyph; }

private:
    AgentStatusGlyph* _glyph = nullptr;
    QLabel* _text = nullptr;
};

} // namespace tolvik
