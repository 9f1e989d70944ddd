#pragma once

#include "core/links/internal_links.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class InternalLinkCard;
class InternalLinkPreviews;

// A widget showing one in-app link card (hover surfaces and panels).
class InternalLinkCardView : public QWidget, private MessageContentHost
{
    Q_OBJECT

public:
    InternalLinkCardView(const InternalLinkTarget& target, InternalLinkPreviews* previews,
                         std::function<void()> open, QWidget* parent = nullptr);
    ~InternalLinkCardView() override;

    QSize sizeHint() const override;
    const InternalLinkCard& card() const { return *_card; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The card's preview or lock arrived: it may have grown.
    void contentSizeChanged() override;
    void contentNeedsPaint() override { update(); }

    std::unique_ptr<InternalLinkCard> _card;
};

// Fills the preview hooks of a row: the card floats above the link on hover
// and opens in an adaptive panel (360 wide as a dialog) after a long press;
// tapping the panel's card closes the panel, then opens the item.
// `partOrigin` gives where the content part sits in `row`.
void installItemPreviewHooks(MessageContentActions& actions, QWidget* row, std::function<QPoint()> partOrigin,
                             InternalLinkPreviews* previews);

} // namespace tolvik
