#include "widgets/calls/call_side_panel.h"

#include "core/calls/call_badges.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/text/display_names.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/people/avatar_image.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace tolvik {

CallSidePanel::CallSidePanel(QString title, QWidget* content, bool withHeader, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _content(content), _withHeader(withHeader)
{
    setObjectName(QStringLiteral("callSidePanel"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (_content)
        _content->setParent(this);
    if (_withHeader) {
        _close = new CallControlButton(0xE1B2, CallControlTone::off,
                                       QStringLiteral("Close ") + _title.toLower(), 32, 16, this);
        connect(_close, &AppInteraction::tapped, this, &CallSidePanel::closeRequested);
    }
    place();
}

void CallSidePanel::setCovering(bool covering)
{
    if (_covering == covering)
        return;
    _covering = covering;
    place();
    update();
}

void CallSidePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CallSidePanel::place()
{
    const int top = _withHeader ? kHeaderHeight : 0;
    if (_close) {
        const QSize size = _close->sizeHint();
        _close->setGeometry(width() - 12 - size.width(), (kHeaderHeight - size.height()) / 2, size.width(),
                            size.height());
    }
    if (_content)
        _content->setGeometry(0, top, width(), std::max(0, height() - top));
}

void CallSidePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath shape;
    if (_covering) {
        const double r = tokens.radii.large;
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
    } else {
        shape.addRect(rect());
    }
    painter.fillPath(shape, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    if (!_covering)
        painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    else
        // The grab handle of a panel over the call.
        painter.fillRect(QRectF(width() / 2.0 - 18, 6, 36, 4), tokens.ink(20));
    if (_withHeader) {
        QFont font = tokens.bodyFont;
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        const QRectF titleBox(16, 0, width() - 64, kHeaderHeight);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(_title, Qt::ElideRight, static_cast<int>(titleBox.width())));
        painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
        painter.drawLine(QPointF(0, kHeaderHeight - 0.5), QPointF(width(), kHeaderHeight - 0.5));
    }
}

CallPeopleListView::CallPeopleListView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("callPeopleList"));
}

void CallPeopleListView::setPeople(const QList<CallPerson>& people)
{
    if (people == _people)
        return;
    _people = people;
    update();
}

void CallPeopleListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QFont nameFont = tokens.bodyFont;
    nameFont.setPixelSize(14);
    QFont badgeFont = tokens.bodyFont;
    badgeFont.setPixelSize(12);
    for (qsizetype i = 0; i < _people.size(); ++i) {
        const CallPerson& person = _people.at(i);
        const double top = 8 + i * kRowHeight;
        const QRectF disc(16, top + 8, 32, 32);
        paintAvatarDisc(painter, disc, tokens.color(ColorRole::Accent), tokens.color(ColorRole::OnAccent),
                        avatarInitials(person.name), 0.4);
        const QString name = person.isLocal ? person.name + QStringLiteral(" (You)") : person.name;
        const double textLeft = disc.right() + 12;
        const double textWidth = width() - textLeft - 16;
        painter.setFont(nameFont);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(QRectF(textLeft, top + 6, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, static_cast<int>(textWidth)));
        painter.setFont(badgeFont);
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(textLeft, top + 26, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         callBadgeLabels(personBadges(person, false, person.sharingScreen)).join(QStringLiteral(" · ")));
    }
}

} // namespace tolvik
