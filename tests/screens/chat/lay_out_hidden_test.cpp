// A hidden tree laid out ahead shows later without laying out or resizing anything again.
#include "screens/chat/lay_out_hidden.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace tolvik {
namespace {

// Counts the resizes and moves its part is told, and where it stood at each.
struct LayOutHiddenPart : QWidget
{
    using QWidget::QWidget;
    int resizes = 0;
    int moves = 0;
    void resizeEvent(QResizeEvent*) override { ++resizes; }
    void moveEvent(QMoveEvent*) override { ++moves; }
};

// A window with a hidden column of nested rows, one part hidden on purpose.
struct LayOutHiddenTree
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* column = nullptr;
    QList<LayOutHiddenPart*> parts;
    LayOutHiddenPart* hiddenPart = nullptr;

    LayOutHiddenTree()
    {
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        column = new QWidget(window.get());
        outer->addWidget(column);
        auto* rows = new QVBoxLayout(column);
        for (int n = 0; n < 3; ++n) {
            auto* row = new LayOutHiddenPart(column);
            auto* line = new QHBoxLayout(row);
            auto* label = new QLabel(QStringLiteral("a label of row %1").arg(n), row);
            line->addWidget(label);
            auto* trailing = new LayOutHiddenPart(row);
            trailing->setFixedSize(24 + n, 24);
            line->addWidget(trailing);
            rows->addWidget(row, n);
            parts << row << trailing;
        }
        hiddenPart = new LayOutHiddenPart(column);
        rows->addWidget(hiddenPart);
        hiddenPart->hide();
        column->hide();
        window->resize(400, 300);
        window->show();
        test::drainEvents();
    }
    void resetCounts()
    {
        for (LayOutHiddenPart* part : parts)
            part->resizes = part->moves = 0;
    }
};

TEST(LayOutHiddenTest, AHiddenTreeLaidOutAheadShowsWhereAPlainShowPutsItWithNothingToldAgain)
{
    LayOutHiddenTree plain;
    LayOutHiddenTree ahead;
    ahead.column->setGeometry(plain.window->rect());
    layOutHidden(ahead.column);
    EXPECT_FALSE(ahead.column->isVisible());
    EXPECT_TRUE(ahead.hiddenPart->isHidden()) << "a part hidden on purpose stays so";
    for (LayOutHiddenPart* part : ahead.parts) {
        EXPECT_FALSE(part->isVisible());
        EXPECT_EQ(part->resizes, 1) << "told its size once, while hidden";
    }
    ahead.resetCounts();

    plain.column->show();
    ahead.column->show();
    test::drainEvents();
    for (int n = 0; n < plain.parts.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ahead.parts[n]->geometry(), plain.parts[n]->geometry());
        EXPECT_FALSE(ahead.parts[n]->geometry().isEmpty());
        EXPECT_EQ(ahead.parts[n]->resizes, 0);
        EXPECT_EQ(ahead.parts[n]->moves, 0);
        EXPECT_GT(plain.parts[n]->resizes, 0) << "a plain show lays the part out then";
    }
    EXPECT_TRUE(ahead.hiddenPart->isHidden());
}

} // namespace
} // namespace tolvik
