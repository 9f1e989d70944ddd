#include "widgets/calendar/calendar_time_grid.h"

#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_view_rules.h"
#include "utils/time/iso_time.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvik {
namespace {

// The day area keeps what its viewport shows as a layer; every frame drawn from it must match
// the area painted afresh, whatever moved since the layer was made.
class CalendarGridLayer : public test::CalendarLocalTest
{
protected:
    void TearDown() override
    {
        ThemeController::instance().show(Brightness::Light);
        test::CalendarLocalTest::TearDown();
    }

    static CalendarMeetingItem meeting(const QString& id, const char* start, int minutes, bool declined = false)
    {
        CalendarMeetingItem m;
        m.id = id;
        m.title = QStringLiteral("Meeting ") + id;
        m.startAt = at(start);
        m.endAt = m.startAt.plusMicros(qint64(minutes) * 60'000'000);
        m.peopleCount = 3;
        m.declined = declined;
        return m;
    }

    static CalendarTimeGridInputs inputs()
    {
        CalendarTimeGridInputs in;
        for (int i = 0; i < 7; ++i)
            in.days.append(addDays(at("2026-03-02T00:00:00"), i));
        in.now = at("2026-03-04T13:10:00");
        // Side by side, past, declined, across the viewport's edges, and two that end at 13:20
        // while the clock runs.
        in.items = {meeting("a", "2026-03-02T08:00:00", 90), meeting("b", "2026-03-02T08:30:00", 60),
                    meeting("c", "2026-03-03T09:15:00", 45, true), meeting("d", "2026-03-04T12:30:00", 50),
                    meeting("e", "2026-03-05T06:00:00", 240), meeting("f", "2026-03-06T16:00:00", 30),
                    meeting("g", "2026-03-04T10:00:00", 200)};
        in.busyBlocks = {{at("2026-03-02T10:00:00"), at("2026-03-02T11:30:00"), {"Bo", "Al"}},
                         {at("2026-03-05T13:00:00"), at("2026-03-05T14:00:00"), {"Ana"}}};
        return in;
    }

    // The viewport as the window shows it: drawn through the layer.
    static QImage frame(CalendarTimeGrid& grid)
    {
        QWidget* viewport = grid.scrollArea()->viewport();
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(250, 250, 250));
        QPainter painter(&image);
        viewport->render(&painter);
        return image;
    }

    // The same part of the area painted whole, past the layer, cut to what the viewport shows.
    static QImage fresh(CalendarTimeGrid& grid)
    {
        QWidget* area = grid.dayArea();
        QImage image(area->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(250, 250, 250));
        {
            QPainter painter(&image);
            area->render(&painter);
        }
        const QSize shown = grid.scrollArea()->viewport()->size();
        return image.copy(QRect(QPoint(0, grid.scrollOffset()), shown));
    }

    // Channels may round differently once the layer is composed over its background.
    static int largestDifference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return 256;
        int most = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                most = std::max({most, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                 std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
        }
        return most;
    }

    static void expectMatchesFresh(CalendarTimeGrid& grid, const char* after)
    {
        SCOPED_TRACE(after);
        EXPECT_LE(largestDifference(frame(grid), fresh(grid)), 2);
    }
};

TEST_F(CalendarGridLayer, FramesFromTheLayerMatchAFreshPaintAfterEveryChange)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 120, 500);
    grid.setInputs(inputs());
    grid.show();
    grid.scrollArea()->verticalScrollBar()->setValue(int(7 * calendarGrid::kHourHeight));
    expectMatchesFresh(grid, "first frame");

    grid.scrollArea()->verticalScrollBar()->setValue(int(7 * calendarGrid::kHourHeight) + 137);
    expectMatchesFresh(grid, "a scroll down");
    grid.scrollArea()->verticalScrollBar()->setValue(int(5 * calendarGrid::kHourHeight) + 3);
    expectMatchesFresh(grid, "a scroll up past the layer");

    CalendarTimeGridInputs moved = inputs();
    moved.items[3] = meeting("d", "2026-03-04T09:00:00", 50);
    moved.selectedKey = calendarItemKey(moved.items[0]);
    moved.draft = CalendarGridDraft{at("2026-03-06T08:00:00"), at("2026-03-06T09:00:00"), QStringLiteral("Plan")};
    grid.setInputs(moved);
    expectMatchesFresh(grid, "an entry moved, a selection and a draft");

    ThemeController::instance().show(Brightness::Dark);
    expectMatchesFresh(grid, "the dark theme");

    grid.resize(48 + 7 * 90, 420);
    expectMatchesFresh(grid, "a narrower, shorter grid");
}

TEST_F(CalendarGridLayer, ClockTicksRedrawOnlyTheTimeLineUntilAnEntryEnds)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 120, 600);
    CalendarTimeGridInputs in = inputs();
    grid.setInputs(in);
    grid.show();
    grid.scrollArea()->verticalScrollBar()->setValue(int(9 * calendarGrid::kHourHeight));
    const QImage before = frame(grid);
    const quint64 paints = grid.layerPaints();
    ASSERT_GT(paints, 0u);

    // A minute on: the red line moves 0.8 px, no block changes, the layer is copied.
    in.now = at("2026-03-04T13:11:00");
    grid.setInputs(in);
    const QImage ticked = frame(grid);
    EXPECT_EQ(grid.layerPaints(), paints);
    EXPECT_NE(ticked, before);
    expectMatchesFresh(grid, "a tick");

    // 13:21: "d" and "g" have ended and fade, so the layer is made again.
    in.now = at("2026-03-04T13:21:00");
    grid.setInputs(in);
    expectMatchesFresh(grid, "two entries ended");
    EXPECT_GT(grid.layerPaints(), paints);
}

TEST_F(CalendarGridLayer, AScrollPaintsOnlyTheUncoveredStrip)
{
    CalendarTimeGrid grid;
    grid.resize(48 + 7 * 120, 500);
    grid.setInputs(inputs());
    grid.show();
    QScrollBar* bar = grid.scrollArea()->verticalScrollBar();
    bar->setValue(int(6 * calendarGrid::kHourHeight));
    frame(grid);
    const quint64 paints = grid.layerPaints();
    bar->setValue(bar->value() + 40);
    expectMatchesFresh(grid, "40 px down");
    EXPECT_EQ(grid.layerPaints(), paints + 1); // one strip at the bottom
    bar->setValue(bar->value() - 80);
    expectMatchesFresh(grid, "80 px up");
    EXPECT_EQ(grid.layerPaints(), paints + 2);
}

// Qt's painter warnings of one test, caught while it lives.
class CalendarGridPainterWarnings
{
public:
    CalendarGridPainterWarnings()
    {
        s_lines = &lines;
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (s_lines && type >= QtWarningMsg && text.contains(QLatin1String("QPainter")))
                s_lines->append(text);
        });
    }
    ~CalendarGridPainterWarnings()
    {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous = nullptr;
};

// A side panel can squeeze the grid below its gutter: its columns then have no width, and no
// block may paint into an empty image.
TEST_F(CalendarGridLayer, AGridSqueezedBelowItsGutterPaintsWithoutPainterWarnings)
{
    CalendarGridPainterWarnings warnings;
    CalendarTimeGrid grid;
    grid.setInputs(inputs());
    grid.show();
    grid.scrollArea()->verticalScrollBar()->setValue(int(7 * calendarGrid::kHourHeight));
    for (const int width : {40, 48 + 7, 48 + 14, 48 + 7 * 3}) {
        SCOPED_TRACE(width);
        grid.resize(width, 500);
        const QImage shown = frame(grid);
        EXPECT_FALSE(shown.isNull());
        fresh(grid);
    }
    EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(QLatin1Char('\n')).toStdString();
    // Wide again, the blocks are drawn as before.
    grid.resize(48 + 7 * 120, 500);
    expectMatchesFresh(grid, "wide again");
}

} // namespace
} // namespace tolvik
