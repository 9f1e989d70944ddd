#pragma once

#include "core/theme/apple_typography.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QString>
#include <QStringList>

namespace tolvik {

// A title drawn as a link: the text in `style` (its colour, else the label colour), at most
// `maxLines` lines, the last cut with an ellipsis, underlined while the pointer is over it or it
// is pressed. A tap is told by tapped(); screen readers hear a link named by the title.
class TrackerTitleLink : public AppInteraction
{
    Q_OBJECT

public:
    explicit TrackerTitleLink(const QString& title, const TextStyle& style, int maxLines = 1, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return _title; }
    int maxLines() const { return _maxLines; }
    // The lines drawn in `width`: wrapped at word ends, at most maxLines, the last cut with an
    // ellipsis when the title goes on.
    QStringList linesFor(double width) const;

    int heightForWidth(int width) const override;

protected:
    // One line as wide as the title; as many lines as the width given needs.
    QSize contentSize() const override;
    QSize minimumSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    QFont font(bool underlined) const;

    QString _title;
    TextStyle _style;
    int _maxLines;
    int _laidOutHeight = 0;
};

} // namespace tolvik
