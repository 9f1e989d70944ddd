#pragma once

#include "models/dashboard/attention_item.h"
#include "utils/time/instant.h"

#include <QWidget>

namespace tolvik {

// One open item as a large card of the narrow feed: the whole card opens it.
class NeedsYouFeedCard : public QWidget
{
    Q_OBJECT

public:
    NeedsYouFeedCard(const AttentionItem& item, const QString& position, Instant now, QWidget* parent = nullptr);

    const AttentionItem& item() const { return _item; }
    QString position() const { return _position; }
    // The project's title (else the goal's) when not empty, and the age, joined by " · ".
    static QString metaLine(const AttentionItem& item, Instant now);

Q_SIGNALS:
    void opened();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AttentionItem _item;
    QString _position;
};

} // namespace tolvik
