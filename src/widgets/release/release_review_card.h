#pragma once

#include "models/release/release_flow_cards.h"
#include "widgets/chat/transcript/chat_card_frame.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QMouseEvent;

namespace tolvik {

// Opens a tapped link target: "task:" and a task id, or an outside URL.
using ReleaseLinkOpener = std::function<void(const QString& target)>;

// The upper-case caption of the release views' sections.
class ReleaseSectionLabel : public QLabel
{
public:
    explicit ReleaseSectionLabel(const QString& text, QWidget* parent = nullptr);

private:
    void restyle();
};

// A text that is a link when its trimmed form is an http or https address
// with a host; otherwise selectable, in the monospace font when it looks like
// an identifier.
class ReleasePlainOrLink : public QLabel
{
public:
    ReleasePlainOrLink(const QString& text, ReleaseLinkOpener openLink, QWidget* parent = nullptr);

    bool isLink() const { return _link; }
    bool isMonospace() const { return _monospace; }
    // As a tap does; nothing for plain text.
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle();

    QString _text;
    ReleaseLinkOpener _openLink;
    bool _link = false;
    bool _monospace = false;
};

// A label in an 80-point column, then its value as a ReleasePlainOrLink.
class ReleaseFieldRow : public QWidget
{
public:
    ReleaseFieldRow(const QString& label, const QString& value, ReleaseLinkOpener openLink, QWidget* parent = nullptr);
};

// "Clear", "Held", "Waiting" or "No gates"; empty for anything else.
QString releaseGatesLabel(const QString& gates);

// A release review posted by the assistant, in the chat card frame.
class ReleaseReviewCard : public ChatCardFrame
{
public:
    // `onOpenTask` is given only when the review names a task.
    ReleaseReviewCard(ReleaseReviewCardData review, std::function<void()> onOpenTask, ReleaseLinkOpener openLink,
                      QWidget* parent = nullptr);

    const ReleaseReviewCardData& review() const { return _review; }

private:
    ReleaseReviewCardData _review;
};

} // namespace tolvik
