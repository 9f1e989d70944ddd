#pragma once

#include "core/theme/apple_typography.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

// One line of text cut with an ellipsis at the width it gets; font and colour follow the theme.
class TerminalElidedText : public QWidget
{
    Q_OBJECT

public:
    TerminalElidedText(QString text, std::function<QFont()> font, std::function<QColor()> color,
                       QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return _text; }
    void setColorSource(std::function<QColor()> color);
    QColor textColor() const { return _color(); }
    QFont textFont() const { return _font(); }

protected:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString _text;
    std::function<QFont()> _font;
    std::function<QColor()> _color;
};

// The frame of every side pane of the viewer: a title row (the title fills it, the actions
// follow at its right) over a thin line, then the body, on the terminal surface colour.
class TerminalPane : public QWidget
{
    Q_OBJECT

public:
    TerminalPane(QWidget* title, QWidget* body, QWidget* parent = nullptr);

    // The caption style in ink 90 at weight 600: every pane title.
    static TextStyle titleStyle();
    // A pane title of plain text.
    static TerminalElidedText* titleText(const QString& text, QWidget* parent = nullptr);

    // Replaces the actions at the right of the title.
    void setActions(const QList<QWidget*>& actions);
    void setTitle(QWidget* title);
    QWidget* title() const { return _title; }
    QWidget* body() const { return _body; }
    QList<QWidget*> actions() const { return _actions; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* _titleRow = nullptr;
    QHBoxLayout* _actionsRow = nullptr;
    QWidget* _titleBar = nullptr;
    QWidget* _title = nullptr;
    QWidget* _body = nullptr;
    QList<QWidget*> _actions;
};

} // namespace tolvik
