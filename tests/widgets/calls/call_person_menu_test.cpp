#include "widgets/calls/tiles/call_person_menu.h"
#include "widgets/calls/tiles/call_tile.h"

#include "support/fakes/fake_clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/display/volume_slider.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <memory>

namespace tolvik {
namespace call_person_menu_test {

CallPerson remotePerson()
{
    CallPerson p;
    p.key = stableKey(QStringLiteral("ann"));
    p.identity = QStringLiteral("ann");
    p.userId = QStringLiteral("u-ann");
    p.name = QStringLiteral("Ann");
    return p;
}

CallPerson localPerson()
{
    CallPerson p;
    p.key = QStringLiteral("local");
    p.identity = QString::fromLatin1(kLocalIdentity);
    p.isLocal = true;
    p.name = QStringLiteral("Mira");
    return p;
}

// The page's side of a menu: it records what the menu tells and answers with new controls, as
// the call page does.
struct PretendPage
{
    CallPersonControls controls;
    QList<std::pair<int, bool>> volumes;
    QList<bool> mutes;
    int pins = 0;

    void bind(CallPersonMenu& menu, const CallPerson& person)
    {
        menu.setPerson(person, controls);
        QObject::connect(&menu, &CallPersonMenu::volumeChanged, &menu, [this, &menu, person](int volume, bool save) {
            volumes.append({volume, save});
            controls.peerAudio->volume = volume;
            menu.setPerson(person, controls);
        });
        QObject::connect(&menu, &CallPersonMenu::mutedForMeChanged, &menu, [this, &menu, person](bool muted) {
            mutes.append(muted);
            controls.peerAudio->mutedForMe = muted;
            menu.setPerson(person, controls);
        });
        QObject::connect(&menu, &CallPersonMenu::pinToggled, &menu, [this] { ++pins; });
    }
};

template <typename T>
T* rowOf(const CallPersonMenu& menu)
{
    for (QWidget* row : menu.rows()) {
        if (auto* found = dynamic_cast<T*>(row))
            return found;
        if (auto* inside = row->findChild<T*>())
            return inside;
    }
    return nullptr;
}

QPoint sliderPoint(QSlider* slider, int value)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const int span = groove.width() - handle.width();
    const int x = groove.left() + handle.width() / 2
        + QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span);
    return QPoint(x, handle.center().y());
}

class CallPersonMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        host = new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    CallTile* tile(const CallPerson& person, const CallPersonControls& controls)
    {
        auto* made = new CallTile(window.get());
        made->setGeometry(100, 100, 400, 300);
        made->setInputs(CallTileInputs{person, std::nullopt, true, controls});
        made->show();
        return made;
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* host = nullptr;
};

TEST_F(CallPersonMenuTest, TheLocalMenuHoldsTheNameAndPinOnlyARemoteOneTheAudioToo)
{
    auto* local = new CallPersonMenuButton(window.get());
    local->move(20, 20);
    local->show();
    CallPersonControls mine;
    local->setPerson(localPerson(), mine);
    EXPECT_EQ(local->button()->accessibleName(), QStringLiteral("Mira options"));
    QTest::mouseClick(local->button(), Qt::LeftButton, {}, local->button()->rect().center());
    ASSERT_TRUE(local->isOpen());
    ASSERT_EQ(local->rows().size(), 2);
    EXPECT_EQ(qobject_cast<MenuLabel*>(local->rows().at(0))->text(), QStringLiteral("Mira"));
    EXPECT_EQ(qobject_cast<MenuRow*>(local->rows().at(1))->label(), QStringLiteral("Pin"));
    // Pressing the button again closes it.
    QTest::mouseClick(local->button(), Qt::LeftButton, {}, local->button()->rect().center());
    EXPECT_FALSE(local->isOpen());

    auto* remote = new CallPersonMenuButton(window.get());
    remote->move(600, 20);
    remote->show();
    PretendPage page;
    page.controls.pinned = true;
    page.controls.peerAudio = PeerAudio{70, false};
    page.bind(*remote, remotePerson());
    QTest::mouseClick(remote->button(), Qt::LeftButton, {}, remote->button()->rect().center());
    ASSERT_EQ(remote->rows().size(), 4);
    auto* slider = rowOf<VolumeSlider>(*remote);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 70);
    EXPECT_EQ(slider->slider()->accessibleName(),
              QStringLiteral("Ann volume"));
    auto* pin = qobject_cast<MenuRow*>(remote->rows().at(3));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->label(), QStringLiteral("Unpin"));
    // The pin row closes the menu and then tells the pin.
    QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
    EXPECT_FALSE(remote->isOpen());
    EXPECT_EQ(page.pins, 1);
}

TEST_F(CallPersonMenuTest, MuteForMePressedTwiceMakesThePersonAudibleAgainWithTheMenuOpen)
{
    auto* button = new CallPersonMenuButton(window.get());
    button->move(20, 20);
    button->show();
    PretendPage page;
    page.controls.peerAudio = PeerAudio{100, false};
    page.bind(*button, remotePerson());
    QTest::mouseClick(button->button(), Qt::LeftButton, {}, button->button()->rect().center());
    for (int press = 0; press < 2; ++press) {
        MenuRow* mute = nullptr;
        for (auto* row : button->rows().at(2)->findChildren<MenuRow*>())
            mute = row;
        ASSERT_NE(mute, nullptr);
        EXPECT_EQ(mute->label(), QStringLiteral("Mute for me"));
        QTest::mouseClick(mute, Qt::LeftButton, {}, mute->rect().center());
        ASSERT_TRUE(button->isOpen());
        EXPECT_EQ(rowOf<AppSwitch>(*button)->value(), press == 0);
    }
    EXPECT_EQ(page.mutes, (QList<bool>{true, false}));
    EXPECT_FALSE(page.controls.peerAudio->mutedForMe);
}

TEST_F(CallPersonMenuTest, DraggingTheVolumeChangesItLiveAndStoresItOnceAtTheEnd)
{
    auto* button = new CallPersonMenuButton(window.get());
    button->move(20, 20);
    button->show();
    PretendPage page;
    page.controls.peerAudio = PeerAudio{80, false};
    page.bind(*button, remotePerson());
    QTest::mouseClick(button->button(), Qt::LeftButton, {}, button->button()->rect().center());
    QSlider* slider = rowOf<VolumeSlider>(*button)->slider();
    ASSERT_EQ(slider->value(), 80);
    QTest::mousePress(slider, Qt::LeftButton, {}, sliderPoint(slider, 80));
    for (int value = 75; value >= 40; value -= 5)
        QTest::mouseMove(slider, sliderPoint(slider, value));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, sliderPoint(slider, 40));

    ASSERT_GE(page.volumes.size(), 2);
    // Every step went to the mix unsaved, and the slider stayed the one being dragged.
    for (qsizetype i = 0; i + 1 < page.volumes.size(); ++i)
        EXPECT_FALSE(page.volumes.at(i).second);
    EXPECT_EQ(page.volumes.last(), std::make_pair(40, true));
    int saves = 0;
    for (const auto& step : page.volumes)
        saves += step.second ? 1 : 0;
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(page.controls.peerAudio->volume, 40);
    EXPECT_TRUE(button->isOpen());
}

TEST_F(CallPersonMenuTest, ASecondaryClickOnATileOpensTheMenuAtThePointerAndBothButtonsDoNothing)
{
    CallTile* made = tile(remotePerson(), CallPersonControls{false, PeerAudio{}});
    CallPersonContextMenu* menu = made->personMenu();
    QWidget* body = made->body();
    // Both buttons at once: nothing.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(50, 60));
    QTest::mousePress(body, Qt::RightButton, {}, QPoint(50, 60));
    QTest::mouseRelease(body, Qt::RightButton, {}, QPoint(50, 60));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(50, 60));
    EXPECT_FALSE(menu->isOpen());

    QTest::mousePress(body, Qt::RightButton, {}, QPoint(50, 60));
    QTest::mouseRelease(body, Qt::RightButton, {}, QPoint(50, 60));
    ASSERT_TRUE(menu->isOpen());
    QWidget* panel = menu->menu()->panel();
    ASSERT_NE(panel, nullptr);
    const QPoint at = body->mapToGlobal(QPoint(50, 60));
    EXPECT_LT(QLineF(panel->mapToGlobal(QPoint(0, 0)), at).length(), 16);
    EXPECT_EQ(qobject_cast<MenuLabel*>(menu->rows().at(0))->text(), QStringLiteral("Ann"));
}

TEST_F(CallPersonMenuTest, ALongPressOf700MsOpensTheMenuWhereItPressed)
{
    test::FakeClock clock;
    CallTile* made = tile(localPerson(), CallPersonControls{});
    QWidget* body = made->body();
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(200, 100));
    clock.advanceMs(699);
    EXPECT_FALSE(made->personMenu()->isOpen());
    clock.advanceMs(1);
    ASSERT_TRUE(made->personMenu()->isOpen());
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(made->personMenu()->rows().size(), 2);
    made->personMenu()->menu()->close();

    // A short press is a plain press: no menu.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(200, 100));
    clock.advanceMs(300);
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(200, 100));
    clock.advanceMs(1000);
    EXPECT_FALSE(made->personMenu()->isOpen());
}

} // namespace call_person_menu_test
} // namespace tolvik
