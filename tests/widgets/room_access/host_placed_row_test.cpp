#include "widgets/room_access/host_placed_row.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Shows its content while `wanted` says so.
class HostPlacedRowProbe : public HostPlacedRow
{
public:
    bool wanted = true;
    int renders = 0;
    void setWanted(bool on)
    {
        wanted = on;
        render();
    }

protected:
    void render() override
    {
        ++renders;
        showContent(wanted);
    }
};

TEST(HostPlacedRow, HidesItselfAndShowsAgainWithoutUndoingTheHostsHide)
{
    auto* row = new HostPlacedRowProbe;
    row->setWanted(false);
    row->setWanted(true);
    // No parent yet: it is never shown, so it never becomes a window of its own.
    EXPECT_FALSE(row->isVisible());
    row->setWanted(false);

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    const int before = row->renders;
    column->addWidget(row);
    // Placing it renders it again, now with a parent.
    EXPECT_GT(row->renders, before);
    host.show();
    EXPECT_TRUE(row->isHidden());
    row->setWanted(true);
    EXPECT_TRUE(row->isVisible());

    // Hidden by the host, it stays hidden when its content is wanted.
    row->hide();
    row->setWanted(true);
    EXPECT_TRUE(row->isHidden());
}

} // namespace
} // namespace tolvik
