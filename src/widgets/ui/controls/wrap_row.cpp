#include "widgets/ui/controls/wrap_row.h"

#include <QLayout>
#include <QRect>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// The size a child really takes: setGeometry holds it to its minimum and
// maximum, so placing it at a smaller hint would overlap its neighbour.
QSize wrapRowChildSize(const QWidget* child)
{
    return child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

// A child whose height follows its width (wrapping text) asks for the
// narrowest width that keeps the lines it has with all of `room`: its hint
// is only a guess that wraps short texts early. Never below that guess,
// though: a one-line child (a button eliding its label) is as high at any
// width and would shrink to nothing.
int wrapRowNaturalWidth(const QWidget* child, int room)
{
    const int lines = child->heightForWidth(room);
    int low = std::max({child->minimumWidth(), 1, std::min(child->sizeHint().width(), room)});
    int high = std::max(low, room);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (child->heightForWidth(mid) <= lines)
            high = mid;
        else
            low = mid + 1;
    }
    return std::min(low, child->maximumWidth());
}

// The child's box on a line of a row `room` wide.
QSize wrapRowChildBox(const QWidget* child, int room)
{
    if (child->hasHeightForWidth()) {
        const int width = std::min(wrapRowNaturalWidth(child, room), room);
        return {width, std::max(child->heightForWidth(width), child->minimumHeight())};
    }
    return wrapRowChildSize(child).boundedTo(QSize(room, QWIDGETSIZE_MAX));
}

constexpr int kWrapRowOneLine = 10000;

} // namespace

WrapRow::WrapRow(int gap, QWidget* parent) : QWidget(parent), _gap(gap) {}

void WrapRow::add(QWidget* child)
{
    const bool hiddenOnPurpose = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
    child->setParent(this);
    // A row already on screen would otherwise keep a new child invisible.
    if (!hiddenOnPurpose)
        child->show();
    _children.append(child);
    updateGeometry();
}

void WrapRow::fillWidth(int fallback)
{
    _fillFallback = std::max(fallback, 1);
    _holdFallback = _fillFallback;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateGeometry();
}

void WrapRow::relayout()
{
    updateGeometry();
    place(width(), true);
}

QSize WrapRow::sizeHint() const
{
    if (_fillFallback > 0) {
        const int given = width() > 0 ? width() : _fillFallback;
        return {given, place(given, false)};
    }
    int width = 0;
    for (QWidget* child : _children)
        width += wrapRowChildBox(child, kWrapRowOneLine).width() + (width > 0 ? _gap : 0);
    return {width, place(std::max(width, 1), false)};
}

void WrapRow::holdWrappedHeight(int fallback)
{
    _holdFallback = std::max(fallback, 1);
    updateGeometry();
}

QSize WrapRow::minimumSizeHint() const
{
    if (_holdFallback > 0)
        return {0, heightForWidth(width() > 0 ? width() : _holdFallback)};
    return QWidget::minimumSizeHint();
}

void WrapRow::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

int WrapRow::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    QList<std::pair<QWidget*, QRect>> line;
    // Children of one line share its middle, so a taller one does not leave
    // the others hanging from the top.
    const auto finishLine = [&] {
        if (apply) {
            for (const auto& [child, box] : line)
                child->setGeometry(box.translated(0, (lineHeight - box.height()) / 2));
        }
        line.clear();
    };
    for (QWidget* child : _children) {
        const QSize size = wrapRowChildBox(child, std::max(width, 1));
        if (x > 0 && x + size.width() > width) {
            finishLine();
            x = 0;
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        line.append({child, QRect(QPoint(x, y), size)});
        x += size.width() + _gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    finishLine();
    return _children.isEmpty() ? 0 : y + lineHeight;
}

WrapRow* freshWrapRow(WrapRow* old, int gap)
{
    auto* fresh = new WrapRow(gap);
    if (QLayout* layout = old->parentWidget() ? old->parentWidget()->layout() : nullptr)
        delete layout->replaceWidget(old, fresh);
    old->hide();
    old->deleteLater();
    return fresh;
}

} // namespace tolvik
