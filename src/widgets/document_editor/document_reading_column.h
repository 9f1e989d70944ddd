#pragma once

#include "utils/json/json_fwd.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tolvik {

// Keeps a page's content at a readable width: at most 768 points wide, centred at the top, with
// a gutter of 32 points from 640 points of width (20 below) on both sides.
class DocumentReadingColumn : public QWidget
{
public:
    static constexpr int kMaxWidth = 768;
    static constexpr int kWideGutter = 32;
    static constexpr int kNarrowGutter = 20;
    static constexpr int kWideFrom = 640;

    DocumentReadingColumn(QWidget* child, QMargins insets = {}, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // The padding that puts full-width content on the lines of a column of that width.
    static QMargins insetsFor(int width);
    static int gutterFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* _child;
    QMargins _insets;
};

// "Plan · draft", "Plan · approved" or "Plan · not approved" from the metadata's "plan" map's
// exact "state"; none otherwise.
std::optional<QString> planStateLabel(const Json& metadata);

// The plan's state as a small status badge; an empty, zero-size view without one.
class PlanStateBadge : public QWidget
{
public:
    explicit PlanStateBadge(const Json& metadata, QWidget* parent = nullptr);

    const std::optional<QString>& label() const { return _label; }
    QSize sizeHint() const override;

private:
    std::optional<QString> _label;
    QWidget* _badge = nullptr;
};

} // namespace tolvik
