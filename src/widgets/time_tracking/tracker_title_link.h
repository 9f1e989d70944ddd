#pragma once

#include "core/theme/apple_typography.h"
#include "widgets/ui/controls/pressable.h"

#include <QString>
#include <QStringList>

namespace tolvik {

class ClampedText;

// A title drawn as a link: the text in `style` (its colour, else the label colour), at most
// `maxLines` lines, the last cut with an ellipsis, underlined while the pointer is over it or it
// is pressed. A tap is told by tapped(); screen readers hear a link named by the title.
class TrackerTitleLink : public Pressable
{
    Q_OBJECT

public:
    explicit TrackerTitleLink(const QString& title, const TextStyle& style, int maxLines = 1, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    int maxLines() const;
    // The lines drawn in `width`: wrapped at word ends, at most maxLines, the last cut with an
    // ellipsis when the title goes on.
    QStringList linesFor(int width) const;
    int heightForWidth(int width) const override;

protected:
    // As wide as the title on one line; as tall as the lines the width given needs.
    QSize contentSize() const override;
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClampedText* _text;
    TextStyle _style;
    int _laidOutHeight = 0;
};

} // namespace tolvik
