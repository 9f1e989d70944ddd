#include "app_bootstrap/startup_steps.h"
#include "app_bootstrap/window/tracker_windows.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

class RecordingHotKeys final : public startup_steps::GlobalHotKeys
{
public:
    bool refuse = false;
    QStringList ids;
    QList<QKeySequence> keys;
    std::function<void()> pressed;

    void unregisterAll() override {}
    void registerHotKey(const QString& id, const QKeySequence& sequence, std::function<void()> onKeyDown) override
    {
        if (refuse)
            throw std::runtime_error("refused");
        ids.append(id);
        keys.append(sequence);
        pressed = std::move(onKeyDown);
    }
};

TEST(TrackerHotKey, ControlAltGOpensTheTrackerAndARefusalIsSwallowed)
{
    RecordingHotKeys hotKeys;
    int opens = 0;
    startup_steps::registerTrackerHotKey(hotKeys, [&opens] { ++opens; });
    startup_steps::registerTrackerHotKey(hotKeys, [&opens] { ++opens; });
    ASSERT_EQ(hotKeys.keys.size(), 2);
    EXPECT_EQ(hotKeys.keys[0], QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
    EXPECT_NE(hotKeys.ids[0], hotKeys.ids[1]) << "a fresh id each time";
    hotKeys.pressed();
    EXPECT_EQ(opens, 1);
    hotKeys.refuse = true;
    EXPECT_NO_THROW(startup_steps::registerTrackerHotKey(hotKeys, [] {}));
}

} // namespace
} // namespace tolvik
