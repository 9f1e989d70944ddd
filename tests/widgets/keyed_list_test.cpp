#include "support/pump_until.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/keyed_list_heights.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QBoxLayout>
#include <QImage>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <numeric>
#include <random>
#include <utility>
#include <vector>

// Helpers live in a namespace of this file: test files share unity batches.
namespace tolvik::keyed_list_test {

// ---- prefix sums ----------------------------------------------------------

int naiveIndexAt(const std::vector<int>& hs, qint64 y)
{
    if (hs.empty())
        return -1;
    if (y < 0)
        return 0;
    qint64 top = 0;
    for (size_t i = 0; i < hs.size(); ++i) {
        if (y < top + hs[i])
            return static_cast<int>(i);
        top += hs[i];
    }
    return static_cast<int>(hs.size()) - 1;
}

void expectSameAsNaive(const KeyedListHeights& heights, const std::vector<int>& naive)
{
    ASSERT_EQ(heights.size(), static_cast<int>(naive.size()));
    qint64 top = 0;
    for (size_t i = 0; i < naive.size(); ++i) {
        ASSERT_EQ(heights.at(static_cast<int>(i)), naive[i]) << i;
        ASSERT_EQ(heights.top(static_cast<int>(i)), top) << i;
        top += naive[i];
    }
    ASSERT_EQ(heights.total(), top);
    for (qint64 y = -3; y <= top + 3; y += 7)
        ASSERT_EQ(heights.indexAt(y), naiveIndexAt(naive, y)) << "y=" << y;
}

TEST(KeyedListHeightsTest, MatchesPlainSumsThroughEveryKindOfEdit)
{
    QRandomGenerator rng(7);
    KeyedListHeights heights;
    std::vector<int> naive;
    expectSameAsNaive(heights, naive);
    EXPECT_EQ(heights.indexAt(10), -1);

    for (int step = 0; step < 400; ++step) {
        const int n = static_cast<int>(naive.size());
        const int op = static_cast<int>(rng.bounded(6));
        // Zero heights included: such rows must never be found at a position.
        const int h = static_cast<int>(rng.bounded(4)) == 0 ? 0 : static_cast<int>(rng.bounded(1, 90));
        if (op == 0 || n == 0) {
            heights.append(h);
            naive.push_back(h);
        } else if (op == 1) {
            const int at = static_cast<int>(rng.bounded(n + 1));
            const std::vector<int> more{h, h + 3};
            heights.insert(at, more);
            naive.insert(naive.begin() + at, more.begin(), more.end());
        } else if (op == 2) {
            const int a = static_cast<int>(rng.bounded(n));
            const int b = static_cast<int>(rng.bounded(n));
            heights.removeIndices(a == b ? std::vector<int>{a} : std::vector<int>{b, a});
            naive.erase(naive.begin() + std::max(a, b));
            if (a != b)
                naive.erase(naive.begin() + std::min(a, b));
        } else if (op == 3) {
            const int from = static_cast<int>(rng.bounded(n));
            const int to = static_cast<int>(rng.bounded(n));
            heights.move(from, to);
            const int v = naive[static_cast<size_t>(from)];
            naive.erase(naive.begin() + from);
            naive.insert(naive.begin() + to, v);
        } else {
            const int at = static_cast<int>(rng.bounded(n));
            heights.set(at, h);
            naive[static_cast<size_t>(at)] = h;
        }
        if (step % 20 == 0)
            expectSameAsNaive(heights, naive);
    }
    expectSameAsNaive(heights, naive);
}

// ---- the list --------------------------------------------------------------

QString rowKey(int i)
{
    return QStringLiteral("k%1").arg(i);
}

QStringList rowKeys(int from, int count, const QString& prefix = QStringLiteral("k"))
{
    QStringList out;
    out.reserve(count);
    for (int i = from; i < from + count; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

// A row: a label with the row's text and an inline editor. Binding clears the
// editor, so a row that is bound again (or swapped) loses what was typed.
class EditorRows : public KeyedListDelegate
{
public:
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new QWidget(parent);
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(row);
        label->setObjectName(QStringLiteral("rowLabel"));
        auto* editor = new QLineEdit(row);
        editor->setObjectName(QStringLiteral("rowEditor"));
        box->addWidget(label);
        box->addWidget(editor);
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        ++binds;
        row->findChild<QLabel*>(QStringLiteral("rowLabel"))->setText(text.value(key, key));
        row->findChild<QLineEdit*>(QStringLiteral("rowEditor"))->clear();
    }

    void unbindRow(QWidget*, const QString&) override { ++unbinds; }

    int measureRow(QWidget*, const QString& key, int width) const override
    {
        ++measures[key];
        if (widthDependent)
            return 6000 / std::max(1, width);
        return height.value(key, variable ? 20 + (key.mid(1).toInt() * 7) % 50 : 30);
    }

    int estimateHeight(const QString& key, int) const override { return estimates.value(key, 30); }

    QHash<QString, int> height;
    QHash<QString, int> estimates;
    QHash<QString, QString> text;
    bool variable = false;
    bool widthDependent = false;
    int binds = 0;
    int unbinds = 0;
    mutable QHash<QString, int> measures;
};

// Rows that paint a colour and a mark placed by their key, and count their paints.
class PaintedRow : public QWidget
{
public:
    PaintedRow(QHash<QString, int>* paints, QWidget* parent) : QWidget(parent), _paints(paints) {}

    void setKey(const QString& key) { _key = key; update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++(*_paints)[_key];
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv(int(qHash(_key) % 360), 160, 220));
        p.fillRect(QRect(int(qHash(_key) % 300), 2, 12, height() - 4), Qt::black);
    }

private:
    QHash<QString, int>* _paints;
    QString _key;
};

class PaintedRows : public KeyedListDelegate
{
public:
    QWidget* createRow(const QString&, QWidget* parent) override { return new PaintedRow(&paints, parent); }
    void bindRow(QWidget* row, const QString& key) override { static_cast<PaintedRow*>(row)->setKey(key); }
    int measureRow(QWidget*, const QString& key, int) const override { return heightOf(key); }
    // Exact, so measuring never shifts what is on screen.
    int estimateHeight(const QString& key, int) const override { return heightOf(key); }
    static int heightOf(const QString& key) { return 20 + (key.mid(1).toInt() % 3) * 10; }

    QHash<QString, int> paints;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QLineEdit* editorOf(QWidget* row)
{
    return row ? row->findChild<QLineEdit*>(QStringLiteral("rowEditor")) : nullptr;
}

class KeyedListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        list = new KeyedList(window.get());
        auto owned = std::make_unique<EditorRows>();
        rows = owned.get();
        list->setDelegate(std::move(owned));
        box->addWidget(list);
        other = new QLineEdit(window.get());
        other->setObjectName(QStringLiteral("outside"));
        box->addWidget(other);
        window->resize(400, 640);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        vh = list->viewport()->height();
        ASSERT_GT(vh, 400);
    }

    // Every live row that should be on screen sits exactly where rowRect says.
    void expectRowsPlaced() const
    {
        for (const QString& key : list->visibleKeys()) {
            QWidget* row = list->rowForKey(key);
            ASSERT_NE(row, nullptr) << key.toStdString();
            EXPECT_TRUE(row->isVisible()) << key.toStdString();
            EXPECT_EQ(row->geometry(), list->rowRect(key)) << key.toStdString();
            EXPECT_EQ(list->keyForRow(row), key);
        }
    }

    void scrollTo(int value) { list->verticalScrollBar()->setValue(value); }

    // Paints what is pending into the window's backing store, as the event loop does.
    void paintPending() const
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
    }

    // The viewport as the backing store holds it now, and as a full repaint draws it.
    void expectScreenMatchesAFullRepaint(const char* step) const
    {
        auto* screen = dynamic_cast<QImage*>(window->backingStore()->paintDevice());
        ASSERT_NE(screen, nullptr);
        const QRect area(list->viewport()->mapTo(window.get(), QPoint(0, 0)), list->viewport()->size());
        const QImage shown = screen->copy(area).convertToFormat(QImage::Format_RGB32);
        const QImage fresh = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size()) << step;
        EXPECT_TRUE(shown == fresh) << step;
    }

    std::unique_ptr<QWidget> window;
    KeyedList* list = nullptr;
    EditorRows* rows = nullptr;
    QLineEdit* other = nullptr;
    int vh = 0;
};

TEST_F(KeyedListTest, HundredThousandRowsBuildOnlyTheVisibleRangeAndRecycle)
{
    EXPECT_EQ(list->objectName(), QStringLiteral("keyedList"));
    list->setKeys(rowKeys(0, 100000));
    ASSERT_EQ(list->count(), 100000);
    EXPECT_EQ(list->contentHeight(), 100000LL * 30);

    // Viewport plus the margin on each side, at 30 px a row.
    const int bound = (vh + 2 * list->overscan()) / 30 + 2;
    EXPECT_LE(list->liveRowCount(), bound);
    EXPECT_GE(list->liveRowCount(), vh / 30);
    EXPECT_NE(list->rowForKey(rowKey(0)), nullptr);
    EXPECT_EQ(list->rowForKey(rowKey(50000)), nullptr);
    EXPECT_EQ(list->visibleKeys().first(), rowKey(0));
    expectRowsPlaced();

    for (int value : {1000, 1015, 400000, 1500000, 2999000, 45, 0}) {
        scrollTo(value);
        EXPECT_EQ(list->scrollOffset(), list->verticalScrollBar()->value());
        EXPECT_LE(list->liveRowCount(), bound) << value;
        EXPECT_EQ(list->visibleKeys().first(), rowKey(list->scrollOffset() / 30)) << value;
        expectRowsPlaced();
    }
    // Rows that left the view were reused rather than made anew each time.
    EXPECT_LE(list->createdRowCount(), 3 * bound);
    EXPECT_EQ(rows->binds - rows->unbinds, list->liveRowCount());
}

// A wider margin is built at once; a narrower one unbinds nothing by itself, and the next
// layout (new keys, a scroll) builds only the range it leaves.
TEST_F(KeyedListTest, ANarrowerMarginTakesHoldAtTheNextLayout)
{
    list->setKeys(rowKeys(0, 1000));
    scrollTo(9000);
    const int withMargin = list->liveRowCount();
    const int unbinds = rows->unbinds;
    list->setOverscan(0);
    EXPECT_EQ(rows->unbinds, unbinds);
    EXPECT_EQ(list->liveRowCount(), withMargin);

    scrollTo(9030);
    EXPECT_LE(list->liveRowCount(), vh / 30 + 2);
    EXPECT_GE(list->liveRowCount(), vh / 30);
    expectRowsPlaced();

    list->setOverscan(300);
    EXPECT_GE(list->liveRowCount(), (vh + 2 * 300) / 30);
    EXPECT_LE(list->liveRowCount(), (vh + 2 * 300) / 30 + 2);
    expectRowsPlaced();
}

TEST_F(KeyedListTest, APointFindsTheShownRowUnderItAmongTheKeysOfAPrefix)
{
    list->setKeys(rowKeys(0, 3, QStringLiteral("h")) + rowKeys(3, 100));
    paintPending();
    // 30 px a row: y 45 is in the second row, y 100 in the fourth.
    const std::optional<KeyedList::RowHit> header = list->liveRowAt(QPoint(10, 45));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->key, QStringLiteral("h1"));
    EXPECT_EQ(header->box, list->rowRect(QStringLiteral("h1")));
    EXPECT_FALSE(list->liveRowAt(QPoint(10, 45), u"k")) << "a row of another prefix is no hit";
    const std::optional<KeyedList::RowHit> row = list->liveRowAt(QPoint(10, 100), u"k");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->key, rowKey(3));

    scrollTo(30 * 50);
    paintPending();
    const std::optional<KeyedList::RowHit> scrolled = list->liveRowAt(QPoint(10, 5), u"k");
    ASSERT_TRUE(scrolled);
    EXPECT_EQ(scrolled->key, rowKey(50)) << "the point is in viewport coordinates";
}

TEST_F(KeyedListTest, InlineEditorKeepsItsTextWhenRowsAboveComeAndGo)
{
    list->setKeys(rowKeys(0, 100000));
    list->scrollToKey(rowKey(500), KeyedList::ScrollAlignment::Center);
    QWidget* row = list->rowForKey(rowKey(500));
    QLineEdit* editor = editorOf(row);
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("half a reply"));
    ASSERT_EQ(editor->text(), QStringLiteral("half a reply"));
    const int top = list->rowRect(rowKey(500)).top();

    const auto expectUntouched = [&](const char* step) {
        EXPECT_EQ(list->rowForKey(rowKey(500)), row) << step;
        EXPECT_EQ(editor->text(), QStringLiteral("half a reply")) << step;
        EXPECT_EQ(list->rowRect(rowKey(500)).top(), top) << step;
        EXPECT_EQ(row->geometry().top(), top) << step;
        EXPECT_TRUE(editor->hasFocus() || QApplication::focusWidget() == nullptr) << step;
        expectRowsPlaced();
    };

    list->insertKeys(0, rowKeys(0, 50, QStringLiteral("new")));
    expectUntouched("insert at the start");
    // Right above the row, inside the built range.
    list->insertKeys(list->indexOf(rowKey(500)), rowKeys(0, 3, QStringLiteral("near")));
    expectUntouched("insert just above");
    list->removeKeys(rowKeys(0, 50, QStringLiteral("new")) + rowKeys(10, 20));
    expectUntouched("remove far above");
    list->removeKeys({rowKey(499), QStringLiteral("near2")});
    expectUntouched("remove just above");
    list->moveKey(rowKey(498), 0);
    expectUntouched("move from above to the top");
    EXPECT_EQ(list->indexOf(rowKey(500)), 500 - 20 + 3 - 2);
}

TEST_F(KeyedListTest, MovedKeysAreFoundWhereTheyWentAndAMoveIndexesOnlyTheRowsItPasses)
{
    QStringList model = rowKeys(0, 10000);
    list->setKeys(model);
    ASSERT_EQ(list->indexOf(rowKey(9999)), 9999);
    const auto expectIndexesOf = [&](const char* step) {
        for (int i = 0; i < model.size(); ++i)
            ASSERT_EQ(list->indexOf(model.at(i)), i) << step << ": " << qPrintable(model.at(i));
        for (int i = 0; i < model.size(); i += 997)
            ASSERT_EQ(list->keyAt(i), model.at(i)) << step;
    };
    // Arrivals in rooms near the top: each key moves to the top from within the first hundred.
    const qint64 before = list->keysIndexed();
    std::mt19937 random(11);
    int passed = 0;
    for (int step = 0; step < 40; ++step) {
        const int from = int(random() % 100);
        const QString key = model.at(from);
        list->moveKey(key, 0);
        model.move(from, 0);
        passed += from + 1;
        ASSERT_EQ(list->indexOf(key), 0);
    }
    EXPECT_LE(list->keysIndexed() - before, passed) << "a move reindexed the whole list";
    expectIndexesOf("moves to the top");
    expectRowsPlaced();

    // Long moves both ways, and out-of-range targets, still leave every key where it is.
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 9999}, {9999, 0}, {5000, 20}, {20, 7000}, {3, 50000}, {42, -5}}) {
        const QString key = model.at(from);
        list->moveKey(key, to);
        model.move(from, std::clamp(to, 0, int(model.size()) - 1));
    }
    expectIndexesOf("long moves");
    scrollTo(40000);
    expectRowsPlaced();
}

TEST_F(KeyedListTest, FocusedOrKeptRowSurvivesScrollingAwayUntilReleased)
{
    list->setKeys(rowKeys(0, 10000));
    QWidget* focused = list->rowForKey(rowKey(3));
    QWidget* kept = list->rowForKey(rowKey(5));
    editorOf(focused)->setFocus();
    QTest::keyClicks(editorOf(focused), QStringLiteral("a"));
    editorOf(kept)->insert(QStringLiteral("b")); // not focused: no keys reach it
    list->setKeepAlive(rowKey(5), true);

    list->scrollToKey(rowKey(6000), KeyedList::ScrollAlignment::Top);
    EXPECT_EQ(list->rowForKey(rowKey(3)), focused);
    EXPECT_EQ(list->rowForKey(rowKey(5)), kept);
    EXPECT_EQ(list->rowForKey(rowKey(4)), nullptr);
    // Parked just outside the viewport, not on top of other rows.
    EXPECT_LE(focused->geometry().bottom(), -1);
    expectRowsPlaced();

    list->scrollToKey(rowKey(0), KeyedList::ScrollAlignment::Top);
    EXPECT_EQ(editorOf(list->rowForKey(rowKey(3)))->text(), QStringLiteral("a"));
    EXPECT_EQ(editorOf(list->rowForKey(rowKey(5)))->text(), QStringLiteral("b"));

    // Once focus and keep-alive are gone the rows are recycled like any other.
    other->setFocus();
    list->setKeepAlive(rowKey(5), false);
    QCoreApplication::processEvents();
    list->scrollToKey(rowKey(6000), KeyedList::ScrollAlignment::Top);
    EXPECT_EQ(list->rowForKey(rowKey(3)), nullptr);
    EXPECT_EQ(list->rowForKey(rowKey(5)), nullptr);

    // A removed key's row goes even while it holds the focus.
    QWidget* row = list->rowForKey(rowKey(6001));
    editorOf(row)->setFocus();
    list->removeKeys({rowKey(6001)});
    EXPECT_EQ(list->rowForKey(rowKey(6001)), nullptr);
    EXPECT_NE(list->keyForRow(row), rowKey(6001));
    EXPECT_TRUE(editorOf(row)->text().isEmpty());
}

TEST_F(KeyedListTest, FocusEnteringARowOutOfViewScrollsItIn)
{
    list->setKeys(rowKeys(0, 1000));
    // Built in the margin below the viewport, so Tab can reach it.
    const QStringList visible = list->visibleKeys();
    const QString below = rowKey(list->indexOf(visible.last()) + 2);
    QWidget* row = list->rowForKey(below);
    ASSERT_NE(row, nullptr);
    ASSERT_GE(list->rowRect(below).top(), vh);

    editorOf(row)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::tryUntil([&] { return bool(list->rowRect(below).bottom() <= vh - 1); }, 5000));
    EXPECT_EQ(list->rowRect(below).bottom(), vh - 1);
    EXPECT_EQ(list->rowForKey(below), row);
    expectRowsPlaced();
}

TEST_F(KeyedListTest, ScrollToKeyFarBelowBringsTheMeasuredRowIntoView)
{
    // Measured heights (20..69) differ from the 30 px estimate, so the target moves as rows are measured.
    rows->variable = true;
    list->setKeys(rowKeys(0, 100000));

    struct Case
    {
        KeyedList::ScrollAlignment alignment;
        int key;
    };
    const Case cases[] = {
        {KeyedList::ScrollAlignment::Nearest, 90001},
        {KeyedList::ScrollAlignment::Top, 70003},
        {KeyedList::ScrollAlignment::Center, 80005},
        {KeyedList::ScrollAlignment::Bottom, 99998},
        {KeyedList::ScrollAlignment::Nearest, 20},
    };
    for (const Case& c : cases) {
        const QString key = rowKey(c.key);
        list->scrollToKey(key, c.alignment);
        const QRect r = list->rowRect(key);
        const int h = 20 + (c.key * 7) % 50;
        SCOPED_TRACE(key.toStdString());
        ASSERT_NE(list->rowForKey(key), nullptr);
        EXPECT_EQ(r.height(), h);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), vh - 1);
        EXPECT_TRUE(list->visibleKeys().contains(key));
        switch (c.alignment) {
        case KeyedList::ScrollAlignment::Top:
            EXPECT_EQ(r.top(), 0);
            break;
        case KeyedList::ScrollAlignment::Center:
            EXPECT_LE(std::abs(r.center().y() - vh / 2), 1);
            break;
        case KeyedList::ScrollAlignment::Bottom:
            EXPECT_EQ(r.bottom(), vh - 1);
            break;
        case KeyedList::ScrollAlignment::Nearest:
            // Coming from above it lands at the bottom edge; from below at the top.
            EXPECT_TRUE(r.bottom() == vh - 1 || r.top() == 0);
            break;
        }
        expectRowsPlaced();
    }
    // Already fully visible: Nearest does not move.
    const int before = list->scrollOffset();
    list->scrollToKey(list->visibleKeys().at(2));
    EXPECT_EQ(list->scrollOffset(), before);
    // Unknown keys change nothing.
    list->scrollToKey(QStringLiteral("missing"), KeyedList::ScrollAlignment::Top);
    EXPECT_EQ(list->scrollOffset(), before);
}

TEST_F(KeyedListTest, StickyBottomFollowsAppendsOnlyWhileAtTheBottom)
{
    list->setStickToBottom(true);
    QSignalSpy bottomChanges(list, &KeyedList::atBottomChanged);
    rows->variable = true;
    list->setKeys(rowKeys(0, 1000));
    EXPECT_TRUE(list->isAtBottom());
    EXPECT_EQ(list->rowRect(rowKey(999)).bottom(), vh - 1);

    list->appendKeys(rowKeys(1000, 5));
    EXPECT_TRUE(list->isAtBottom());
    EXPECT_EQ(list->rowRect(rowKey(1004)).bottom(), vh - 1);
    ASSERT_NE(list->rowForKey(rowKey(1004)), nullptr);
    // A row at the bottom that grows keeps the view pinned.
    rows->height.insert(rowKey(1004), 200);
    list->rowHeightChanged(rowKey(1004));
    EXPECT_EQ(list->rowRect(rowKey(1004)).height(), 200);
    EXPECT_EQ(list->rowRect(rowKey(1004)).bottom(), vh - 1);
    expectRowsPlaced();
    EXPECT_TRUE(bottomChanges.isEmpty());

    // Scrolled up to read: new rows arrive without moving what is read.
    scrollTo(list->scrollOffset() - 3000);
    EXPECT_FALSE(list->isAtBottom());
    ASSERT_EQ(bottomChanges.size(), 1);
    EXPECT_FALSE(bottomChanges.last().at(0).toBool());
    const QString reading = list->visibleKeys().at(1);
    const int top = list->rowRect(reading).top();
    list->appendKeys(rowKeys(1005, 20));
    list->insertKeys(0, rowKeys(0, 20, QStringLiteral("older")));
    EXPECT_EQ(list->rowRect(reading).top(), top);
    EXPECT_FALSE(list->isAtBottom());
    expectRowsPlaced();

    list->scrollToBottom();
    EXPECT_TRUE(list->isAtBottom());
    EXPECT_EQ(bottomChanges.size(), 2);
    EXPECT_EQ(list->rowRect(rowKey(1024)).bottom(), vh - 1);
}

TEST_F(KeyedListTest, StickyTopShowsRowsPutAboveOnlyWhileAtTheTop)
{
    list->setKeys(rowKeys(0, 200));
    // Without it, rows put above a view at the top stay out of sight above it.
    list->insertKeys(0, rowKeys(0, 1, QStringLiteral("before")));
    EXPECT_LT(list->rowRect(rowKeys(0, 1, QStringLiteral("before")).first()).bottom(), 0);
    EXPECT_EQ(list->rowRect(rowKey(0)).top(), 0);

    list->scrollToKey(rowKeys(0, 1, QStringLiteral("before")).first(), KeyedList::ScrollAlignment::Top);
    ASSERT_EQ(list->scrollOffset(), 0);
    list->setStickToTop(true);
    const QStringList newest = rowKeys(0, 2, QStringLiteral("newest"));
    list->insertKeys(0, newest);
    EXPECT_EQ(list->scrollOffset(), 0);
    EXPECT_EQ(list->rowRect(newest.first()).top(), 0);
    ASSERT_NE(list->rowForKey(newest.first()), nullptr);
    EXPECT_TRUE(list->rowForKey(newest.first())->isVisible());
    // The same through a whole new key list, as a refreshed page hands it in.
    QStringList refreshed = rowKeys(0, 1, QStringLiteral("fresh"));
    refreshed += newest;
    refreshed += rowKeys(0, 200);
    list->setKeys(refreshed);
    EXPECT_EQ(list->rowRect(refreshed.first()).top(), 0);
    expectRowsPlaced();

    // Scrolled down to read: rows put above leave what is read where it is.
    scrollTo(1500);
    const QString reading = list->visibleKeys().at(1);
    const int top = list->rowRect(reading).top();
    list->insertKeys(0, rowKeys(0, 3, QStringLiteral("later")));
    EXPECT_EQ(list->rowRect(reading).top(), top);
    EXPECT_GT(list->scrollOffset(), 1500);
    expectRowsPlaced();
}

TEST_F(KeyedListTest, HeightsAreMeasuredAgainWhenARowAsksOrTheWidthChanges)
{
    // Default measuring: the row's own size hint, so a row that grows says so itself.
    class GrowingRows : public KeyedListDelegate
    {
    public:
        QWidget* createRow(const QString&, QWidget* parent) override
        {
            auto* row = new QWidget(parent);
            auto* box = new QVBoxLayout(row);
            box->setContentsMargins(0, 0, 0, 0);
            auto* body = new QWidget(row);
            body->setObjectName(QStringLiteral("body"));
            body->setFixedHeight(25);
            box->addWidget(body);
            return row;
        }
        void bindRow(QWidget*, const QString&) override {}
    };
    list->setDelegate(std::make_unique<GrowingRows>());
    list->setKeys(rowKeys(0, 100));
    ASSERT_EQ(list->rowRect(rowKey(3)).top(), 3 * 25);

    list->rowForKey(rowKey(2))->findChild<QWidget*>(QStringLiteral("body"))->setFixedHeight(65);
    ASSERT_TRUE(test::tryUntil([&] { return bool((list->rowRect(rowKey(2)).height()) == (65)); }, 5000));
    EXPECT_EQ(list->rowRect(rowKey(3)).top(), 2 * 25 + 65);
    expectRowsPlaced();

    // Heights that depend on the width follow a resize.
    auto owned = std::make_unique<EditorRows>();
    owned->widthDependent = true;
    list->setDelegate(std::move(owned));
    const int w = list->viewport()->width();
    EXPECT_EQ(list->rowRect(rowKey(0)).height(), 6000 / w);
    window->resize(window->width() - 100, window->height());
    ASSERT_TRUE(test::tryUntil([&] { return bool((list->viewport()->width()) == (w - 100)); }, 5000));
    EXPECT_EQ(list->rowRect(rowKey(0)).height(), 6000 / (w - 100));
    EXPECT_EQ(list->rowRect(rowKey(1)).top(), 6000 / (w - 100));
    expectRowsPlaced();
}

TEST_F(KeyedListTest, ContentHeightIsToldOncePerChangeAndNotWhenNothingMoved)
{
    QSignalSpy told(list, &KeyedList::contentHeightChanged);
    list->setKeys(rowKeys(0, 10));
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.last().at(0).toLongLong(), 10 * 30);

    // Same keys, a rebind with no new height, a scroll: nothing to tell.
    list->setKeys(rowKeys(0, 10));
    list->keyChanged(rowKey(3));
    EXPECT_EQ(told.count(), 1);

    // A row that turns out taller, keys removed: one signal each, with the new total.
    rows->height.insert(rowKey(3), 70);
    list->keyChanged(rowKey(3));
    ASSERT_EQ(told.count(), 2);
    EXPECT_EQ(told.last().at(0).toLongLong(), 9 * 30 + 70);
    list->removeKeys({rowKey(0), rowKey(1)});
    ASSERT_EQ(told.count(), 3);
    EXPECT_EQ(told.last().at(0).toLongLong(), list->contentHeight());
    EXPECT_EQ(list->contentHeight(), 7 * 30 + 70);
}

// Rows that are plain labels, some filling their own background.
class LabelRows : public KeyedListDelegate
{
public:
    QString rowKind(const QString& key) const override { return key.startsWith(QLatin1Char('f')) ? key : QStringLiteral("plain"); }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        auto* label = new QLabel(parent);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        palette.setColor(QPalette::Text, Qt::blue);
        label->setPalette(palette);
        label->setAutoFillBackground(kind != QLatin1String("plain"));
        return label;
    }
    void bindRow(QWidget* row, const QString& key) override { static_cast<QLabel*>(row)->setText(key); }
    int estimateHeight(const QString&, int) const override { return 30; }
};

TEST_F(KeyedListTest, RowsDrawTheirTextInWindowTextNotTheViewportsText)
{
    list->setDelegate(std::make_unique<LabelRows>());
    list->setKeys({QStringLiteral("a"), QStringLiteral("filled")});
    QWidget* plain = list->rowForKey(QStringLiteral("a"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->foregroundRole(), QPalette::WindowText);
    EXPECT_EQ(plain->palette().color(plain->foregroundRole()), QColor(Qt::red));
    // A row that fills itself keeps its role, and so its fill.
    QWidget* filled = list->rowForKey(QStringLiteral("filled"));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->backgroundRole(), list->viewport()->backgroundRole());
}

TEST_F(KeyedListTest, NewKeyListIsDiffedAgainstTheRowsAlive)
{
    list->setKeys(rowKeys(0, 50));
    QWidget* kept = list->rowForKey(rowKey(1));
    editorOf(kept)->insert(QStringLiteral("typed"));
    QWidget* dropped = list->rowForKey(rowKey(2));

    // Repeated keys count once; k2 goes; k1 survives in a new place.
    list->setKeys({rowKey(0), QStringLiteral("fresh"), rowKey(1), rowKey(0), rowKey(3)});
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->indexOf(rowKey(1)), 2);
    EXPECT_EQ(list->indexOf(rowKey(2)), -1);
    EXPECT_EQ(list->rowForKey(rowKey(1)), kept);
    EXPECT_EQ(editorOf(kept)->text(), QStringLiteral("typed"));
    EXPECT_EQ(list->rowForKey(rowKey(2)), nullptr);
    // The dropped row's widget is free or recycled for another key, never still k2's.
    EXPECT_NE(list->keyForRow(dropped), rowKey(2));
    EXPECT_EQ(list->liveKeys(), (QStringList{rowKey(0), QStringLiteral("fresh"), rowKey(1), rowKey(3)}));
    expectRowsPlaced();

    // Inserting keys already present does nothing; changing one rebinds only that row.
    list->insertKeys(0, {rowKey(3), rowKey(3)});
    EXPECT_EQ(list->count(), 4);
    rows->text.insert(rowKey(0), QStringLiteral("renamed"));
    list->keyChanged(rowKey(0));
    EXPECT_EQ(list->rowForKey(rowKey(0))->findChild<QLabel*>(QStringLiteral("rowLabel"))->text(),
              QStringLiteral("renamed"));
    EXPECT_EQ(editorOf(kept)->text(), QStringLiteral("typed"));

    list->setKeys({});
    EXPECT_EQ(list->liveRowCount(), 0);
    EXPECT_EQ(list->contentHeight(), 0);
    EXPECT_TRUE(list->visibleKeys().isEmpty());
}

// A caller's own index of its keys stands in for the list's; one that does
// not describe the keys (stale, or with a key twice) is not trusted.
TEST_F(KeyedListTest, KeysHandedInWithTheirPositionsBehaveAsPlainKeys)
{
    auto positionsOf = [](const QStringList& keys) {
        QHash<QString, int> positions;
        for (int i = 0; i < keys.size(); ++i)
            positions.insert(keys[i], i);
        return positions;
    };
    const QStringList first = rowKeys(0, 40);
    list->setKeys(first, positionsOf(first));
    QWidget* kept = list->rowForKey(rowKey(1));
    editorOf(kept)->insert(QStringLiteral("typed"));
    EXPECT_EQ(list->count(), 40);
    EXPECT_EQ(list->indexOf(rowKey(39)), 39);
    expectRowsPlaced();

    struct Case
    {
        const char* name;
        QStringList keys;
        QHash<QString, int> positions;
    };
    const QStringList moved{QStringLiteral("fresh"), rowKey(1), rowKey(3)};
    const QList<Case> cases{
        {"own index", moved, positionsOf(moved)},
        {"stale index", moved, positionsOf(first)},
        {"shifted index", moved, positionsOf({QStringLiteral("other"), QStringLiteral("fresh"), rowKey(1)})},
        {"a key twice", {rowKey(1), QStringLiteral("fresh"), rowKey(1)}, positionsOf({rowKey(1), QStringLiteral("fresh")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setKeys(first);
        list->setKeys(c.keys, c.positions);
        QStringList unique;
        for (const QString& key : c.keys)
            if (!unique.contains(key))
                unique.append(key);
        ASSERT_EQ(list->count(), unique.size());
        for (int i = 0; i < unique.size(); ++i)
            EXPECT_EQ(list->indexOf(unique[i]), i) << unique[i].toStdString();
        EXPECT_EQ(list->rowForKey(rowKey(1)), kept) << "a kept key keeps its row";
        EXPECT_EQ(editorOf(kept)->text(), QStringLiteral("typed"));
        EXPECT_EQ(list->liveKeys(), unique);
        expectRowsPlaced();
    }
}

// With positions handed in, only old keys that were measured (or are live)
// are looked up: they keep their heights and rows; a kept key never measured
// takes its estimate of now, as a new key does.
TEST_F(KeyedListTest, KeysHandedInWithPositionsKeepMeasuredHeightsAndEstimateTheRest)
{
    auto positionsOf = [](const QStringList& keys) {
        QHash<QString, int> positions;
        for (int i = 0; i < keys.size(); ++i)
            positions.insert(keys[i], i);
        return positions;
    };
    rows->height.insert(rowKey(2), 77);
    const QStringList first = rowKeys(0, 1000);
    list->setKeys(first, positionsOf(first));
    ASSERT_EQ(list->rowRect(rowKey(2)).height(), 77);
    QWidget* kept = list->rowForKey(rowKey(1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(list->rowRect(rowKey(900)).height(), 30);

    rows->estimates.insert(rowKey(900), 5);
    rows->estimates.insert(QStringLiteral("fresh"), 11);
    QStringList next = first;
    next.removeAt(500);
    next.append(QStringLiteral("fresh"));
    list->setKeys(next, positionsOf(next));
    ASSERT_EQ(list->count(), 1000);
    EXPECT_EQ(list->indexOf(rowKey(501)), 500);
    EXPECT_EQ(list->indexOf(rowKey(500)), -1);
    EXPECT_EQ(list->rowRect(rowKey(2)).height(), 77) << "a measured key keeps its height";
    EXPECT_EQ(list->rowForKey(rowKey(1)), kept) << "a live key keeps its row";
    EXPECT_EQ(list->rowRect(rowKey(900)).height(), 5) << "a key never measured is estimated again";
    EXPECT_EQ(list->rowRect(QStringLiteral("fresh")).height(), 11);
    qint64 sum = 0;
    for (const QString& key : next)
        sum += list->rowRect(key).height();
    EXPECT_EQ(list->contentHeight(), sum);
    expectRowsPlaced();
}

TEST_F(KeyedListTest, ScrollStepsRepaintOnlyWhatComesIntoView)
{
    auto owned = std::make_unique<PaintedRows>();
    PaintedRows* painted = owned.get();
    list->setDelegate(std::move(owned));
    list->setKeys(rowKeys(0, 100000));
    scrollTo(1000000);
    // Activation repaints the window, and the scroll bar once more a moment
    // later; let those happen before counting.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    paintPending();
    QTest::qWait(100);
    paintPending();
    PaintCounter bar(list->verticalScrollBar());

    struct Step
    {
        int by;
        const char* name;
    };
    // Down and up by less than a screen, then a jump: a blit moves what stays on screen.
    const Step steps[] = {{24, "24 down"}, {45, "45 down"}, {-70, "70 up"}, {vh / 2, "half a screen down"}};
    for (const Step& step : steps) {
        const int before = list->scrollOffset();
        QHash<QString, QRect> was;
        for (const QString& key : list->visibleKeys())
            was.insert(key, list->rowRect(key));
        painted->paints.clear();
        bar.paints = 0;
        scrollTo(before + step.by);
        ASSERT_EQ(list->scrollOffset(), before + step.by) << step.name;
        paintPending();
        expectRowsPlaced();
        // A row is painted again only when it shows pixels it did not show before.
        const QRect screen(0, 0, list->viewport()->width(), vh);
        for (const QString& key : list->visibleKeys()) {
            const QRect shownNow = list->rowRect(key) & screen;
            const QRect shownThen = was.value(key) & screen;
            if (shownThen.contains(shownNow.translated(0, step.by)))
                EXPECT_EQ(painted->paints.value(key), 0) << step.name << " " << key.toStdString();
            else
                EXPECT_GE(painted->paints.value(key), 1) << step.name << " " << key.toStdString();
        }
        // Over 100,000 rows such a step moves the thumb by less than a pixel.
        EXPECT_EQ(bar.paints, 0) << step.name;
        // Last: grabbing paints every row again.
        expectScreenMatchesAFullRepaint(step.name);
    }

    // A jump far away moves the thumb, and the screen still shows the right rows.
    list->scrollToKey(rowKey(70000), KeyedList::ScrollAlignment::Top);
    paintPending();
    EXPECT_GE(bar.paints, 1);
    expectRowsPlaced();
    expectScreenMatchesAFullRepaint("jump");
}

TEST_F(KeyedListTest, RowsTallerThanTheirEstimateAreBoundOnlyWhileTheyFillTheRange)
{
    const QStringList keys = rowKeys(0, 2000);
    // Every row measures four times its estimate: a range reckoned from the
    // estimates reaches rows far past the screen, which must not be bound.
    for (const QString& key : keys)
        rows->height.insert(key, 120);
    const int filling = (vh + 2 * list->overscan()) / 120 + 2;
    list->setKeys(keys);
    EXPECT_LE(rows->binds, filling);
    EXPECT_EQ(list->visibleKeys().first(), rowKey(0));
    expectRowsPlaced();

    rows->binds = 0;
    list->scrollToKey(rowKey(1200), KeyedList::ScrollAlignment::Top);
    EXPECT_EQ(list->visibleKeys().first(), rowKey(1200));
    EXPECT_LE(rows->binds, 2 * filling);
    expectRowsPlaced();

    // Held at the end: built upwards from the last row, in reading order.
    rows->binds = 0;
    list->setStickToBottom(true);
    list->scrollToBottom();
    EXPECT_EQ(list->visibleKeys().last(), rowKey(1999));
    EXPECT_LE(rows->binds, filling);
    expectRowsPlaced();
}

TEST_F(KeyedListTest, ABackgroundFillKeepsTheViewportOpaqueSoScrollsMoveItsPixels)
{
    auto owned = std::make_unique<PaintedRows>();
    PaintedRows* painted = owned.get();
    list->setDelegate(std::move(owned));
    // See-through, as a list standing on a canvas is; the fill stands in for the canvas.
    list->viewport()->setAutoFillBackground(false);
    const QColor fill(12, 34, 56);
    list->setBackgroundFill([fill] { return fill; });
    list->setKeys(rowKeys(0, 1000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    paintPending();
    QTest::qWait(100);
    paintPending();

    const int before = list->scrollOffset();
    QHash<QString, QRect> was;
    for (const QString& key : list->visibleKeys())
        was.insert(key, list->rowRect(key));
    painted->paints.clear();
    scrollTo(before + 24);
    paintPending();
    // Rows that stay wholly on screen move with the blit instead of painting again.
    const QRect screen(0, 0, list->viewport()->width(), vh);
    int unpainted = 0;
    for (const QString& key : list->visibleKeys()) {
        const QRect shownNow = list->rowRect(key) & screen;
        if ((was.value(key) & screen).contains(shownNow.translated(0, 24))) {
            EXPECT_EQ(painted->paints.value(key), 0) << key.toStdString();
            ++unpainted;
        }
    }
    EXPECT_GT(unpainted, 5);
    expectScreenMatchesAFullRepaint("24 down");

    // Past the last row the fill shows.
    list->setKeys(rowKeys(0, 3));
    paintPending();
    const QImage shown = list->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, shown.height() - 5), fill);
}

TEST_F(KeyedListTest, MeasuredHeightsAreKeptWhileTheirRowsAreRecycled)
{
    rows->variable = true;
    list->setKeys(rowKeys(0, 10000));
    ASSERT_EQ(rows->measures.value(rowKey(2)), 1);
    const int height = list->rowRect(rowKey(2)).height();

    list->scrollToKey(rowKey(5000), KeyedList::ScrollAlignment::Top);
    ASSERT_EQ(list->rowForKey(rowKey(2)), nullptr);
    list->scrollToKey(rowKey(0), KeyedList::ScrollAlignment::Top);
    ASSERT_NE(list->rowForKey(rowKey(2)), nullptr);
    // Built again with a recycled widget: the cached height stands, nothing is measured again.
    EXPECT_EQ(rows->measures.value(rowKey(2)), 1);
    EXPECT_EQ(list->rowRect(rowKey(2)).height(), height);
    expectRowsPlaced();

    // New data for the key makes its height stale.
    rows->height.insert(rowKey(2), 90);
    list->keyChanged(rowKey(2));
    EXPECT_EQ(rows->measures.value(rowKey(2)), 2);
    EXPECT_EQ(list->rowRect(rowKey(2)).height(), 90);
    expectRowsPlaced();
}

// A long list handed in for another long one finds the kept keys' rows and heights
// wherever they move (the old index is read in parts), also right after an edit left it stale.
TEST_F(KeyedListTest, ALongListReplacingAnotherKeepsTheHeightsOfKeysThatStay)
{
    rows->variable = true;
    list->setKeys(rowKeys(0, 10000));
    list->insertKeys(1, {QStringLiteral("inserted")});
    const int height2 = list->rowRect(rowKey(2)).height();
    const int height5 = list->rowRect(rowKey(5)).height();
    ASSERT_NE(height2, 30);
    ASSERT_NE(height5, 30);
    QWidget* row2 = list->rowForKey(rowKey(2));
    ASSERT_NE(row2, nullptr);
    const int measured2 = rows->measures.value(rowKey(2));

    QStringList next;
    for (int i = 0; i < 10000; ++i)
        next.append(QStringLiteral("n%1").arg(i));
    next[2500] = rowKey(5);
    next[7000] = rowKey(2);
    next[9999] = rowKey(9000); // kept, never measured
    list->setKeys(next);

    EXPECT_EQ(list->count(), 10000);
    EXPECT_EQ(list->indexOf(rowKey(5)), 2500);
    EXPECT_EQ(list->indexOf(rowKey(2)), 7000);
    EXPECT_EQ(list->rowRect(rowKey(2)).height(), height2);
    EXPECT_EQ(list->rowRect(rowKey(5)).height(), height5);
    EXPECT_EQ(rows->measures.value(rowKey(2)), measured2) << "a kept key is not measured again";
    EXPECT_EQ(list->rowRect(QStringLiteral("n8000")).height(), 30) << "a new key is estimated";
    EXPECT_EQ(list->rowRect(rowKey(9000)).height(), 30);
    EXPECT_EQ(list->indexOf(QStringLiteral("inserted")), -1);
    expectRowsPlaced();

    list->scrollToKey(rowKey(2), KeyedList::ScrollAlignment::Top);
    EXPECT_EQ(list->rowRect(rowKey(2)).height(), height2);
    expectRowsPlaced();
}

// An empty list filled with screens of rows gains its scroll bar; the rows are measured at
// the width they show, not first at the full width and again once the bar took its part.
// Rows just past a screen, and a list emptied again, are measured where the bar stood.
TEST_F(KeyedListTest, RowsAreMeasuredOnceAtTheWidthTheScrollBarLeaves)
{
    class WidthRows : public KeyedListDelegate
    {
    public:
        QWidget* createRow(const QString&, QWidget* parent) override { return new QWidget(parent); }
        void bindRow(QWidget*, const QString&) override {}
        int measureRow(QWidget*, const QString& key, int width) const override
        {
            widths[key].append(width);
            return 30;
        }
        mutable QHash<QString, QList<int>> widths;
    };
    auto owned = std::make_unique<WidthRows>();
    WidthRows* measured = owned.get();
    list->setDelegate(std::move(owned));
    const int fullWidth = list->viewport()->width();
    ASSERT_FALSE(list->verticalScrollBar()->isVisible());

    struct Step
    {
        const char* what;
        QStringList keys;
        bool barShown;
    };
    const Step steps[] = {
        {"filled with screens of rows", rowKeys(0, 100), true},
        {"emptied to a few rows", rowKeys(200, 3), false},
        {"filled just past a screen", rowKeys(300, vh / 30 + 2), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int widthBefore = list->viewport()->width();
        measured->widths.clear();
        list->setKeys(step.keys);
        QCoreApplication::processEvents();
        ASSERT_EQ(list->verticalScrollBar()->isVisible(), step.barShown);
        const int shownWidth = list->viewport()->width();
        EXPECT_EQ(shownWidth < fullWidth, step.barShown);
        ASSERT_FALSE(list->liveKeys().isEmpty());
        // Screens of rows: one width, the one shown. Otherwise at most the width before, then it.
        QList<int> once{shownWidth};
        QList<int> twice{widthBefore, shownWidth};
        for (const QString& key : list->liveKeys()) {
            const QList<int> widths = measured->widths.value(key);
            if (step.keys.size() == 100)
                EXPECT_EQ(widths, once) << key.toStdString();
            else
                EXPECT_TRUE(widths == once || widths == twice) << key.toStdString();
        }
        expectRowsPlaced();
    }
}

// Rows made ahead wait hidden in the pool; the first keys bind them (at the list's width)
// instead of making new ones, and asking again for as many makes none.
TEST_F(KeyedListTest, SpareRowsMadeAheadAreTheOnesTheFirstKeysBind)
{
    list->prepareSpareRows(QString(), 40);
    EXPECT_EQ(list->createdRowCount(), 40);
    list->prepareSpareRows(QString(), 40);
    EXPECT_EQ(list->createdRowCount(), 40);
    EXPECT_EQ(list->liveRowCount(), 0);
    for (QWidget* child : list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(child->isHidden());

    list->setKeys(rowKeys(0, 500));
    ASSERT_GT(list->liveRowCount(), 0);
    ASSERT_LE(list->liveRowCount(), 40);
    EXPECT_EQ(list->createdRowCount(), 40);
    EXPECT_EQ(rows->binds, list->liveRowCount());
    for (const QString& key : list->liveKeys())
        EXPECT_EQ(list->rowForKey(key)->width(), list->viewport()->width()) << key.toStdString();
    expectRowsPlaced();
}

// Counts the show and hide events of the widgets it watches.
class VisibilityCounter : public QObject
{
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        else if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

TEST_F(KeyedListTest, KeysAllNewRebindTheRowsShownBeforeHiddenSpares)
{
    // More spares made ahead than the pool keeps: it is full when the first rows come back.
    list->prepareSpareRows(QString(), 120);
    list->setKeys(rowKeys(0, 500));
    QCoreApplication::processEvents();
    const QStringList before = list->liveKeys();
    ASSERT_GT(before.size(), 0);
    QSet<QWidget*> shown;
    for (const QString& key : before)
        shown.insert(list->rowForKey(key));
    VisibilityCounter counter;
    for (QWidget* child : list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        counter.watch(child);

    // Another room: not one key stays.
    list->setKeys(rowKeys(0, 500, QStringLiteral("j")));
    const QStringList after = list->liveKeys();
    ASSERT_EQ(after.size(), before.size());
    QSet<QWidget*> bound;
    for (const QString& key : after)
        bound.insert(list->rowForKey(key));
    EXPECT_EQ(bound, shown);
    EXPECT_EQ(counter.shows, 0);
    EXPECT_EQ(counter.hides, 0);
    expectRowsPlaced();
    for (const QString& key : after)
        EXPECT_EQ(list->rowForKey(key)->findChild<QLabel*>(QStringLiteral("rowLabel"))->text(), key);
}

} // namespace tolvik::keyed_list_test
