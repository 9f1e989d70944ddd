#include "widgets/time_tracking/tracker_title_link.h"

#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"

#include <QResizeEvent>

#include <algorithm>

namespace tolvik {

TrackerTitleLink::TrackerTitleLink(const QString& title, const TextStyle& style, int maxLines, QWidget* parent)
    : Pressable(parent), _style(style)
{
    setObjectName(QStringLiteral("tracker-title-link"));
    setProperty("accessibleLink", true);
    setAccessibleName(title);
    // Narrower than the title when the row is: the lines wrap and the height follows.
    setShrinkable(true);
    _text = new ClampedText(
        title,
        [this] {
            QFont font = _style.toFont();
            font.setUnderline(state().hot());
            return font;
        },
        [this] { return _style.color.isValid() ? _style.color : currentTokens().colors.label; }, std::max(1, maxLines));
    setContent(_text);
    connect(this, &AppInteraction::stateChanged, _text, [this] { _text->update(); });
}

void TrackerTitleLink::setTitle(const QString& title)
{
    if (title == _text->text())
        return;
    _text->setText(title);
    setAccessibleName(title);
    updateGeometry();
}

QString TrackerTitleLink::title() const
{
    return _text->text();
}

int TrackerTitleLink::maxLines() const
{
    return _text->maxLines();
}

QStringList TrackerTitleLink::linesFor(int width) const
{
    return _text->linesAt(width);
}

int TrackerTitleLink::heightForWidth(int width) const
{
    return _text->heightForWidth(width);
}

QSize TrackerTitleLink::contentSize() const
{
    const int natural = _text->sizeHint().width();
    const int shown = width() > 0 ? std::min(width(), natural) : natural;
    return {natural, _text->heightForWidth(shown)};
}

QSize TrackerTitleLink::minimumSizeHint() const
{
    return {0, contentSize().height()};
}

void TrackerTitleLink::resizeEvent(QResizeEvent* event)
{
    Pressable::resizeEvent(event);
    const int needed = contentSize().height();
    if (needed != _laidOutHeight) {
        _laidOutHeight = needed;
        updateGeometry();
    }
}

} // namespace tolvik
