#include "widgets/connectors/connector_card.h"
#include "widgets/settings/settings_card.h"


#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

namespace tolvik {
namespace {

QList<QWidget*> connectorCardRows(int count)
{
    QList<QWidget*> rows;
    for (int i = 0; i < count; ++i)
        rows.append(new QLabel(QString::number(i)));
    return rows;
}

TEST(ConnectorCard, DividersStandOnlyBetweenRows)
{
    for (const int count : {0, 1, 3}) {
        ConnectorCard card(connectorCardRows(count));
        EXPECT_EQ(card.rows().size(), count);
        EXPECT_EQ(card.dividerCount(), std::max(0, count - 1)) << count;
        for (QWidget* row : card.rows())
            EXPECT_TRUE(card.isAncestorOf(row));
    }
    ConnectorCard card(connectorCardRows(3));
    const QList<QWidget*> old = card.rows();
    QPointer<QWidget> first(old.first());
    card.setRows(connectorCardRows(2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "replaced rows are deleted";
    EXPECT_EQ(card.dividerCount(), 1);
}

} // namespace
} // namespace tolvik
