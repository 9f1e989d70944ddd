#pragma once

#include "core/links/internal_links.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class InternalLinkCardView;
class InternalLinkPreviews;

// Where an in-app link opens: the task's or document's page, the meeting's or
// share's code route; none for a call invite, which opens nothing.
std::optional<QString> internalLinkRoute(const InternalLinkTarget& target);

// One preview card per distinct in-app link of a text (at most five, in the
// order they first appear), 8 points apart; no size at all for a text
// without one. Each card loads its preview from `previews` and asks `open`
// with its target when tapped, unless the preview is locked or the link is a
// call invite.
class InternalLinkCards final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGap = 8;
    using Open = std::function<void(const InternalLinkTarget& target)>;

    InternalLinkCards(InternalLinkPreviews* previews, Open open, QWidget* parent = nullptr);
    ~InternalLinkCards() override;

    // Rebuilds the cards when the text's links differ from the shown ones.
    void setText(const QString& text);
    // The same for targets found elsewhere (the first five distinct ones are kept).
    void setTargets(const QList<InternalLinkTarget>& targets);
    const QList<InternalLinkTarget>& targets() const { return _targets; }
    QList<InternalLinkCardView*> cards() const { return _cards; }

protected:
    bool event(QEvent* event) override;

private:
    void applyVisibility();

    InternalLinkPreviews* _previews;
    Open _open;
    QVBoxLayout* _column;
    QList<InternalLinkTarget> _targets;
    QList<InternalLinkCardView*> _cards;
};

} // namespace tolvik
