#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

// A 12-point icon, 4 points and a 12-point text in one colour, as narrow as its content.
// Without a colour it follows the theme's ink 30.
class TaskMetaLabel : public QWidget
{
    Q_OBJECT

public:
    TaskMetaLabel(char32_t glyph, const QString& text, std::optional<QColor> color = std::nullopt,
                  QWidget* parent = nullptr);

    void setContent(char32_t glyph, const QString& text, std::optional<QColor> color = std::nullopt);
    const QString& text() const { return _text; }
    char32_t glyph() const { return _glyph; }
    QColor effectiveColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    char32_t _glyph;
    QString _glyphText;
    QString _text;
    std::optional<QColor> _color;
    QFont _iconFont;
    QFont _textFont;
    int _textWidth = 0;
};

// "2/5" after the subtask glyph in ink 30, with the tooltip "2 of 5 subtasks done".
class TaskSubtaskCount : public TaskMetaLabel
{
    Q_OBJECT

public:
    TaskSubtaskCount(qint64 done, qint64 total, QWidget* parent = nullptr);

    void setCounts(qint64 done, qint64 total);
    qint64 done() const { return _done; }
    qint64 total() const { return _total; }

    static constexpr char32_t kGlyph = 0xE0E2;

private:
    qint64 _done;
    qint64 _total;
};

} // namespace tolvik
