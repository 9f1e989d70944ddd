#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class RowTextLines;

// A label of one line of plain text that lays its line out once: its size hints measure the
// text once (QLabel measures it three times for them) and its paint draws the line shaped
// through `lines` (QLabel shapes it again at every paint), pixel for pixel as QLabel draws it.
// Whatever that one line is not (rich text, wrapping, frames, indents, mnemonics, style
// sheets, right to left text) is left to QLabel unchanged.
class ShapedLineLabel : public QLabel
{
public:
    // `lines` may be shared by the labels of one surface; none: the label keeps its own.
    explicit ShapedLineLabel(std::shared_ptr<RowTextLines> lines = {}, QWidget* parent = nullptr);
    ~ShapedLineLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The advance of `text` as this label would paint it, shaped now and kept for that paint;
    // none when the label would hand it to QLabel.
    std::optional<double> advance(const QString& text) const;
    const std::shared_ptr<RowTextLines>& lines() const { return _lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the label shows what the kept line draws: plain unwrapped text in the default
    // alignment, no frame, indent, margin or buddy.
    bool isOneLine() const;
    bool textFits(const QString& text) const;

    std::shared_ptr<RowTextLines> _lines;
    struct MeasuredSize
    {
        QString text;
        QFont font;
        QMargins margins;
        QSize minimum;
        QSize size;
    };
    mutable std::optional<MeasuredSize> _measured;
};

} // namespace tolvik
