#include "widgets/link_cards/internal_link_cards.h"

#include "widgets/chat/transcript/item_preview_hooks.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tolvik {

std::optional<QString> internalLinkRoute(const InternalLinkTarget& target)
{
    switch (target.kind) {
    case InternalLinkKind::Task: return taskRoute(target.id);
    case InternalLinkKind::Document: return documentRoute(target.id);
    case InternalLinkKind::Meeting: return codeRoute(QStringLiteral("/meet"), target.id);
    case InternalLinkKind::Share: return codeRoute(QStringLiteral("/share"), target.id);
    case InternalLinkKind::CallInvite: break;
    }
    return std::nullopt;
}

InternalLinkCards::InternalLinkCards(InternalLinkPreviews* previews, Open open, QWidget* parent)
    : QWidget(parent), _previews(previews), _open(std::move(open)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("internalLinkCards"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hide();
}

InternalLinkCards::~InternalLinkCards() = default;

void InternalLinkCards::setText(const QString& text)
{
    setTargets(findInternalLinks(text));
}

void InternalLinkCards::setTargets(const QList<InternalLinkTarget>& given)
{
    QList<InternalLinkTarget> targets;
    for (const InternalLinkTarget& target : given) {
        if (targets.size() < 5 && !targets.contains(target))
            targets.append(target);
    }
    if (targets == _targets) {
        applyVisibility();
        return;
    }
    for (InternalLinkCardView* card : std::as_const(_cards))
        delete card;
    _cards.clear();
    while (QLayoutItem* item = _column->takeAt(0))
        delete item;
    _targets = targets;
    for (const InternalLinkTarget& target : _targets) {
        // A call invite opens nothing.
        std::function<void()> tap;
        if (_open && target.kind != InternalLinkKind::CallInvite)
            tap = [open = _open, target] { open(target); };
        auto* card = new InternalLinkCardView(target, _previews, std::move(tap), this);
        _column->addSpacing(kGap);
        _column->addWidget(card, 0, Qt::AlignLeft);
        // At once, not on the next turn: whoever lays the page out now counts it.
        card->show();
        _cards.append(card);
    }
    applyVisibility();
    updateGeometry();
}

void InternalLinkCards::applyVisibility()
{
    const bool shown = !_targets.isEmpty();
    // Without a parent a shown widget opens as a window: it waits for its place.
    if (shown && !parentWidget())
        return;
    // Nothing at all for a text without in-app links: the layout around is untouched.
    setVisible(shown);
}

bool InternalLinkCards::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        applyVisibility();
    return QWidget::event(event);
}

} // namespace tolvik
