#include "widgets/pickers/option_picker.h"

#include "widgets/common/overlay_host.h"
#include "widgets/menus/menu_row.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

namespace tolvik {
namespace {

QList<PickerOption> pickerTestOptions()
{
    PickerOption urgent{QStringLiteral("urgent"), QStringLiteral("Urgent")};
    urgent.emphasis = PickerEmphasis::warning;
    PickerOption low{QStringLiteral("low"), QStringLiteral("Low")};
    low.description = QStringLiteral("When there is time");
    PickerOption frozen{QStringLiteral("frozen"), QStringLiteral("Frozen")};
    frozen.disabled = true;
    return {urgent, low, frozen};
}

class OptionPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        picker = new OptionPicker(window.get());
        picker->setOptions(pickerTestOptions());
        picker->setSemanticLabel(QStringLiteral("Priority"));
        picker->setOnChanged([this](const QVariant& v) { reported.append(v.toString()); });
        picker->move(40, 40);
        new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    MenuRow* row(int index) { return qobject_cast<MenuRow*>(picker->menu()->rows().value(index)); }

    std::unique_ptr<QWidget> window;
    OptionPicker* picker = nullptr;
    QStringList reported;
};

TEST_F(OptionPickerTest, ShownTextFollowsTheValueThePlaceholderThenTheFirstOption)
{
    picker->setValue(QStringLiteral("low"));
    EXPECT_EQ(picker->shownText(), QStringLiteral("Low"));
    EXPECT_EQ(picker->accessibleText(), QStringLiteral("Priority: Low"));
    EXPECT_FALSE(picker->warningLook());

    picker->setValue(QStringLiteral("missing"));
    EXPECT_EQ(picker->selectedIndex(), -1);
    EXPECT_EQ(picker->shownText(), QStringLiteral("Urgent"));
    picker->setPlaceholder(PickerPlaceholder{QStringLiteral("Stage")});
    EXPECT_EQ(picker->shownText(), QStringLiteral("Stage"));

    picker->setValue(QStringLiteral("urgent"));
    EXPECT_TRUE(picker->warningLook());

    picker->setOptions({});
    picker->setPlaceholder(std::nullopt);
    EXPECT_EQ(picker->shownText(), QString());
}

TEST_F(OptionPickerTest, ChoosingClosesTheMenuAndReportsEvenTheCurrentValue)
{
    picker->setValue(QStringLiteral("low"));
    picker->menu()->open();
    ASSERT_EQ(picker->menu()->rows().size(), 3);
    EXPECT_TRUE(row(1)->isSelected());
    EXPECT_FALSE(row(0)->isSelected());
    EXPECT_EQ(row(1)->subtitle(), QStringLiteral("When there is time"));
    EXPECT_FALSE(row(0)->trailing().isNone());
    EXPECT_TRUE(row(0)->trailing().hidden);

    row(1)->activate();
    EXPECT_FALSE(picker->menu()->isOpen());
    EXPECT_EQ(reported, QStringList{"low"});

    picker->menu()->open();
    row(2)->activate();
    EXPECT_TRUE(picker->menu()->isOpen());
    EXPECT_EQ(reported, QStringList{"low"});
}

TEST_F(OptionPickerTest, ReadOnlyAndDisabledPickersOpenNoMenu)
{
    picker->setReadOnly(true);
    EXPECT_EQ(picker->menu(), nullptr);
    picker->setReadOnly(false);
    picker->setDisabled(true);
    ASSERT_NE(picker->menu(), nullptr);
    auto* trigger = qobject_cast<AppInteraction*>(picker->triggerWidget());
    ASSERT_NE(trigger, nullptr);
    trigger->activate();
    EXPECT_FALSE(picker->menu()->isOpen());
}

TEST_F(OptionPickerTest, NarrowWindowsGiveTallerChipsAndRows)
{
    picker->setValue(QStringLiteral("low"));
    EXPECT_GE(picker->triggerWidget()->sizeHint().height(), 28);
    EXPECT_LT(picker->triggerWidget()->sizeHint().height(), 44);
    window->resize(767, 600);
    picker->setValue(QStringLiteral("low"));
    EXPECT_GE(picker->triggerWidget()->sizeHint().height(), 44);
    picker->menu()->open();
    EXPECT_EQ(row(1)->sizeHint().height(), 52);
    EXPECT_TRUE(row(0)->trailing().isNone());
}

} // namespace
} // namespace tolvik
