#include "widgets/calls/device_picker.h"

#include "widgets/common/overlay_host.h"
#include "widgets/display/volume_slider.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace tolvik {
namespace device_picker_test {

CallDeviceOption option(const char* id, const char* label)
{
    return CallDeviceOption{QString::fromLatin1(id), QString::fromLatin1(label), QString()};
}

// A picker model over a pretend page: picks are recorded, `switching` and `selected` are what
// the page would report back.
struct PretendPage
{
    QStringList picks;
    int opens = 0;
    QList<bool> noiseWrites;
    QString selected = QStringLiteral("mic-a");
    bool switching = false;

    DevicePickerModel microphone(bool withVolume = true, bool withSwitch = true)
    {
        DevicePickerModel model;
        model.title = QStringLiteral("Microphone");
        model.options = {option("mic-a", "Built-in Microphone"), option("mic-b", "USB Headset")};
        model.selectedId = selected;
        model.switching = switching;
        model.onSelect = [this](const QString& id) { picks.append(id); };
        model.onOpen = [this] { ++opens; };
        if (withVolume)
            model.volume = DeviceVolumeSlider{QStringLiteral("Microphone volume"), 80, {}, {}};
        if (withSwitch)
            model.switches = {DeviceMenuSwitch{QStringLiteral("Noise cancellation"), true,
                                               [this](bool on) { noiseWrites.append(on); }}};
        return model;
    }
};

DevicePickerTone tone()
{
    return DevicePickerTone{QColor(40, 40, 40), QColor(Qt::white), QColor(60, 60, 60)};
}

DeviceMark markOf(QWidget* row)
{
    auto* menuRow = dynamic_cast<MenuRow*>(row);
    if (!menuRow || !menuRow->isSelected())
        return row->accessibleDescription() == QStringLiteral("Switching") ? DeviceMark::spinner : DeviceMark::none;
    return DeviceMark::check;
}

class DevicePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        host = new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    DevicePicker* place(DevicePicker* picker)
    {
        picker->setParent(window.get());
        picker->setGeometry(380, 500, 24, 44);
        picker->show();
        return picker;
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* host = nullptr;
};

TEST(PillHalfBorder, TheRoundedEndIsHalfTheHeightOrTheWholeWidth)
{
    EXPECT_DOUBLE_EQ(PillHalfBorder::radiusFor(QRectF(0, 0, 22, 44)), 22);
    EXPECT_DOUBLE_EQ(PillHalfBorder::radiusFor(QRectF(0, 0, 48, 48)), 24);
    EXPECT_DOUBLE_EQ(PillHalfBorder::radiusFor(QRectF(0, 0, 10, 44)), 10);

    // Square on the left, round on the right.
    const QPainterPath path = PillHalfBorder::pathOf(QRectF(0, 0, 48, 48));
    EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(path.contains(QPointF(0.5, 47.5)));
    EXPECT_FALSE(path.contains(QPointF(47, 1)));
    EXPECT_FALSE(path.contains(QPointF(47, 47)));
    EXPECT_TRUE(path.contains(QPointF(47, 24)));
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 48, 48));

    // The inner path shrinks by the part of the side drawn inside.
    const PillHalfBorder inside{PillBorderSide{Qt::black, 2, -1}};
    EXPECT_EQ(inside.innerPath(QRectF(0, 0, 48, 48)).boundingRect(), QRectF(2, 2, 44, 44));
    const PillHalfBorder centred{PillBorderSide{Qt::black, 2, 0}};
    EXPECT_EQ(centred.innerPath(QRectF(0, 0, 48, 48)).boundingRect(), QRectF(1, 1, 46, 46));
    EXPECT_EQ(inside.scale(2).side->width, 4);
    EXPECT_EQ(PillHalfBorder{}.copyWith(PillBorderSide{Qt::red, 1, -1}), (PillHalfBorder{PillBorderSide{Qt::red, 1, -1}}));
}

TEST_F(DevicePickerTest, AMicrophonePickerShowsDevicesSeparatorSliderSeparatorSwitch)
{
    PretendPage page;
    auto* picker = place(new DevicePicker(page.microphone(), tone()));
    EXPECT_EQ(picker->trigger()->accessibleName(), QStringLiteral("Microphone settings"));
    EXPECT_EQ(picker->trigger()->width(), 24);

    picker->toggle();
    ASSERT_TRUE(picker->isOpen());
    EXPECT_EQ(page.opens, 1);
    const QList<QWidget*> rows = picker->menu()->rows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0]->objectName(), QStringLiteral("devicePicker.option"));
    EXPECT_EQ(rows[1]->objectName(), QStringLiteral("devicePicker.option"));
    EXPECT_NE(dynamic_cast<MenuSeparator*>(rows[2]), nullptr);
    EXPECT_NE(dynamic_cast<VolumeSlider*>(rows[3]), nullptr);
    EXPECT_NE(dynamic_cast<MenuSeparator*>(rows[4]), nullptr);
    EXPECT_EQ(rows[5]->objectName(), QStringLiteral("devicePicker.switchRow"));
    EXPECT_EQ(markOf(rows[0]), DeviceMark::check);
    EXPECT_EQ(markOf(rows[1]), DeviceMark::none);
    EXPECT_EQ(picker->menu()->panel()->width(), 288);

    // The switch row flips the value either way it is tapped.
    auto* toggle = rows[5]->findChild<AppSwitch*>();
    ASSERT_NE(toggle, nullptr);
    toggle->activate();
    EXPECT_EQ(page.noiseWrites, QList<bool>{false});

    // Closing calls nothing more.
    picker->toggle();
    EXPECT_FALSE(picker->isOpen());
    EXPECT_EQ(page.opens, 1);
}

TEST_F(DevicePickerTest, TappingTheMarkedDeviceCallsNothingAndAnotherSpinsUntilThePageAnswers)
{
    PretendPage page;
    auto* picker = place(new DevicePicker(page.microphone(), tone()));
    QStringList told;
    QObject::connect(picker, &DevicePicker::deviceChosen, [&](const QString& id) { told.append(id); });
    picker->toggle();
    ASSERT_TRUE(picker->isOpen());

    dynamic_cast<AppInteraction*>(picker->menu()->rows()[0])->activate();
    QApplication::processEvents();
    EXPECT_TRUE(page.picks.isEmpty());
    EXPECT_TRUE(told.isEmpty());

    dynamic_cast<AppInteraction*>(picker->menu()->rows()[1])->activate();
    QApplication::processEvents();
    EXPECT_EQ(page.picks, QStringList{QStringLiteral("mic-b")});
    EXPECT_EQ(told, QStringList{QStringLiteral("mic-b")});
    ASSERT_TRUE(picker->isOpen());

    const int openHeight = picker->menu()->panel()->height();
    page.switching = true;
    picker->setModel(page.microphone());
    QApplication::processEvents();
    // Redrawn rows keep the menu's height.
    EXPECT_EQ(picker->menu()->panel()->height(), openHeight);
    EXPECT_EQ(markOf(picker->menu()->rows()[1]), DeviceMark::spinner);
    EXPECT_EQ(markOf(picker->menu()->rows()[0]), DeviceMark::check);

    // The switch failed: no spinner, the check stays on the old device.
    page.switching = false;
    picker->setModel(page.microphone());
    EXPECT_EQ(markOf(picker->menu()->rows()[1]), DeviceMark::none);
    EXPECT_EQ(markOf(picker->menu()->rows()[0]), DeviceMark::check);

    // Picked again, and this time it lands.
    dynamic_cast<AppInteraction*>(picker->menu()->rows()[1])->activate();
    QApplication::processEvents();
    page.selected = QStringLiteral("mic-b");
    picker->setModel(page.microphone());
    EXPECT_EQ(markOf(picker->menu()->rows()[1]), DeviceMark::check);
    EXPECT_EQ(markOf(picker->menu()->rows()[0]), DeviceMark::none);
    EXPECT_EQ(page.picks.size(), 2);
}

TEST_F(DevicePickerTest, TheCameraRowOfMoreUnfoldsTheListAfterReloadingAndItsSwitchTogglesTheCamera)
{
    PretendPage page;
    DevicePickerModel camera;
    camera.title = QStringLiteral("Camera");
    camera.options = {option("cam-a", "Webcam"), option("cam-b", "Desk Camera")};
    camera.selectedId = QStringLiteral("cam-a");
    camera.onOpen = [&page] { ++page.opens; };
    camera.onSelect = [&page](const QString& id) { page.picks.append(id); };
    auto* row = new DeviceMenuRow(QStringLiteral("Camera"), 0xE1A5, true, camera, window.get());
    row->show();
    QList<bool> toggles;
    QObject::connect(row, &DeviceMenuRow::toggled, [&](bool value) { toggles.append(value); });

    EXPECT_FALSE(row->isExpanded());
    EXPECT_TRUE(row->choiceRows().isEmpty());
    row->row()->activate();
    EXPECT_TRUE(row->isExpanded());
    EXPECT_EQ(page.opens, 1);
    ASSERT_EQ(row->choiceRows().size(), 2);
    EXPECT_EQ(markOf(row->choiceRows()[0]), DeviceMark::check);
    dynamic_cast<AppInteraction*>(row->choiceRows()[1])->activate();
    QApplication::processEvents();
    EXPECT_EQ(page.picks, QStringList{QStringLiteral("cam-b")});

    row->row()->activate();
    EXPECT_FALSE(row->isExpanded());
    EXPECT_EQ(page.opens, 1); // folding calls nothing

    row->valueSwitch()->activate();
    EXPECT_EQ(toggles, QList<bool>{false});

    // Without a model the row only toggles.
    row->setModel(std::nullopt);
    row->row()->activate();
    EXPECT_FALSE(row->isExpanded());
    EXPECT_EQ(page.opens, 1);
}

} // namespace device_picker_test
} // namespace tolvik
