#include "widgets/common/overlay_host.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace tolvik {
namespace {

// Counts presses that reach it.
class OverlayTestProbe : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A window whose content is one big button, with an overlay host on top.
class OverlayHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        content = new QPushButton(QStringLiteral("content"), window.get());
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(content);
        host = new OverlayHost(window.get());
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Goes through the window, as a real click would, so stacking and masks decide.
    void click(QPoint pos)
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos);
    }

    int contentClicks(QPoint pos)
    {
        QSignalSpy clicked(content, &QPushButton::clicked);
        click(pos);
        return static_cast<int>(clicked.count());
    }

    OverlayTestProbe* probe(QRect geometry)
    {
        auto* w = new OverlayTestProbe;
        w->setGeometry(geometry);
        return w;
    }

    std::unique_ptr<QWidget> window;
    QPushButton* content = nullptr;
    OverlayHost* host = nullptr;
};

TEST_F(OverlayHostTest, LayersStackInTheFixedOrderAndFollowTheWindow)
{
    const QList<QWidget*> layers = host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(layers.size(), kOverlayLayerCount);
    // Children paint and take clicks in list order: the last is on top.
    const QStringList expected{QStringLiteral("overlayLayer.menus"), QStringLiteral("overlayLayer.panels"),
                               QStringLiteral("overlayLayer.sheets"), QStringLiteral("overlayLayer.toasts"),
                               QStringLiteral("overlayLayer.banners"), QStringLiteral("overlayLayer.celebrations"),
                               QStringLiteral("overlayLayer.gates")};
    for (int i = 0; i < kOverlayLayerCount; ++i) {
        EXPECT_EQ(layers[i]->objectName(), expected[i]);
        EXPECT_EQ(layers[i], host->layerWidget(static_cast<OverlayLayer>(i)));
    }
    EXPECT_EQ(OverlayHost::forWidget(content), host);

    auto* gate = new QWidget;
    host->addOverlay(gate, OverlayLayer::Gates, {.fillWindow = true});
    window->resize(640, 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry(), window->rect());
    EXPECT_EQ(host->layerWidget(OverlayLayer::Gates)->size(), QSize(640, 480));
    EXPECT_EQ(gate->geometry(), QRect(0, 0, 640, 480));
}

TEST_F(OverlayHostTest, ClicksPassThroughWhereNoOverlayIs)
{
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(contentClicks({200, 150}), 1);

    OverlayTestProbe* menu = probe({10, 10, 80, 60});
    host->addOverlay(menu, OverlayLayer::Menus);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(contentClicks({200, 150}), 1);
    EXPECT_EQ(contentClicks({20, 20}), 0);
    EXPECT_EQ(menu->presses, 1);

    // Moving the overlay moves where it catches clicks.
    menu->move(250, 200);
    EXPECT_EQ(contentClicks({20, 20}), 1);
    EXPECT_EQ(contentClicks({260, 210}), 0);
    EXPECT_EQ(menu->presses, 2);

    // Hidden, then shown again while its layer is empty.
    menu->hide();
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(contentClicks({260, 210}), 1);
    menu->show();
    EXPECT_EQ(contentClicks({260, 210}), 0);

    delete menu;
    EXPECT_FALSE(host->hasVisibleOverlays());
    EXPECT_EQ(contentClicks({260, 210}), 1);
}

TEST_F(OverlayHostTest, HigherLayersWinWhateverTheOrderOfArrival)
{
    OverlayTestProbe* gate = probe({0, 0, 200, 200});
    OverlayTestProbe* menu = probe({50, 50, 100, 100});
    host->addOverlay(gate, OverlayLayer::Gates);
    host->addOverlay(menu, OverlayLayer::Menus);
    click({60, 60});
    EXPECT_EQ(gate->presses, 1);
    EXPECT_EQ(menu->presses, 0);

    // A toast elsewhere does not shadow the menu layer under it.
    delete gate;
    OverlayTestProbe* toast = probe({300, 250, 80, 40});
    host->addOverlay(toast, OverlayLayer::Toasts);
    click({60, 60});
    EXPECT_EQ(menu->presses, 1);
    EXPECT_EQ(toast->presses, 0);
}

TEST_F(OverlayHostTest, BlockingOverlaysTakeEveryClickAndReportTheBackground)
{
    QSignalSpy background(host, &OverlayHost::backgroundPressed);
    OverlayTestProbe* sheet = probe({100, 100, 100, 50});
    host->addOverlay(sheet, OverlayLayer::Sheets, {.scrim = true});

    EXPECT_EQ(contentClicks({20, 20}), 0);
    ASSERT_EQ(background.count(), 1);
    EXPECT_EQ(background.at(0).at(0).value<OverlayLayer>(), OverlayLayer::Sheets);

    click({120, 120});
    EXPECT_EQ(sheet->presses, 1);
    EXPECT_EQ(background.count(), 1);

    // The scrim dims the content under the layer.
    const QImage frame = window->grab().toImage();
    const QImage bare = [&] {
        sheet->hide();
        return window->grab().toImage();
    }();
    EXPECT_NE(frame.pixelColor(20, 20), bare.pixelColor(20, 20));
    EXPECT_EQ(contentClicks({20, 20}), 1);
}

TEST_F(OverlayHostTest, StaysOnTopOfContentAddedLater)
{
    OverlayTestProbe* banner = probe({0, 0, 400, 40});
    host->addOverlay(banner, OverlayLayer::Banners);
    auto* late = new OverlayTestProbe(window.get());
    late->setGeometry(0, 0, 400, 300);
    late->show();
    click({10, 10});
    EXPECT_EQ(banner->presses, 1);
    EXPECT_EQ(late->presses, 0);
    click({10, 200});
    EXPECT_EQ(late->presses, 1);
}

} // namespace
} // namespace tolvik
