#include "widgets/chat/composer/share_on_send_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kShareOnSendGlyph = 0xE10B; // lock

QString shareOnSendCss(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

bool shareOnSendOffersSwitch(const UnreadableLink& link)
{
    return link.canShare && link.audience.has_value();
}

QString shareOnSendTitle(const UnreadableLink& link)
{
    if (link.title && !link.title->isEmpty())
        return QStringLiteral("“") + *link.title + QStringLiteral("”");
    return QStringLiteral("a link in this message");
}

QString shareOnSendTail(const UnreadableLink& link)
{
    if (!shareOnSendOffersSwitch(link))
        return {};
    return QStringLiteral(" · Share it with ") + audienceInSentence(*link.audience) + QStringLiteral(" when I send");
}

// The 14-point lock in ink 40.
class ShareOnSendIcon : public QWidget
{
public:
    explicit ShareOnSendIcon(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), kShareOnSendGlyph, 14, currentTokens().ink(40));
    }
};

} // namespace

ShareOnSendRows::ShareOnSendRows(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shareOnSendRows"));
    setAccessibleName(QStringLiteral("Links some people here can't open"));
    auto* content = new QWidget;
    _rows = new QVBoxLayout(content);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _card = new ComposerCard(content, 0, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_card);
    hide();
}

void ShareOnSendRows::setSuppressed(bool suppressed)
{
    _suppressed = suppressed;
    setVisible(_hasRows && !_suppressed);
}

QString ShareOnSendRows::rowSentence(const UnreadableLink& link)
{
    return missingReaders(link.missing) + QLatin1Char(' ') + shareOnSendTitle(link) + shareOnSendTail(link);
}

void ShareOnSendRows::showLinks(const QList<UnreadableLink>& links, const QMap<QString, bool>& choices)
{
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _hasRows = !links.isEmpty();
    setVisible(_hasRows && !_suppressed);
    if (links.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    for (const UnreadableLink& link : links) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("share-on-send-") + link.key());
        row->setMinimumHeight(44);
        row->setAccessibleName(rowSentence(link));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(8);
        line->addWidget(new ShareOnSendIcon(row), 0, Qt::AlignVCenter);
        // Remote titles are escaped; only our own markup styles the sentence.
        const QString html = QStringLiteral("<span style=\"color:%1\">%2 </span>"
                                            "<span style=\"color:%3; font-weight:500\">%4</span>"
                                            "<span style=\"color:%1\">%5</span>")
                                 .arg(shareOnSendCss(tokens.ink(60)), missingReaders(link.missing).toHtmlEscaped(),
                                      shareOnSendCss(tokens.ink(80)), shareOnSendTitle(link).toHtmlEscaped(),
                                      shareOnSendTail(link).toHtmlEscaped());
        auto* text = new QLabel(row);
        text->setObjectName(QStringLiteral("shareOnSendText"));
        text->setTextFormat(Qt::RichText);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setWordWrap(true);
        text->setFont(AppleTypography::captionStyle().toFont());
        text->setText(html);
        line->addWidget(text, 1);
        if (shareOnSendOffersSwitch(link)) {
            auto* toggle = new AppSwitch(row);
            toggle->setObjectName(QStringLiteral("shareOnSendSwitch"));
            toggle->setSwitchSize(AppSwitchSize::sm);
            toggle->setSemanticLabel(QStringLiteral("Share it when I send"));
            toggle->setToolTip(QStringLiteral("Share it when I send"));
            toggle->setValue(shareOnSendIsOn(link, choices));
            const QString key = link.key();
            connect(toggle, &AppSwitch::toggled, this, [this, key](bool on) { Q_EMIT sharingChanged(key, on); });
            line->addWidget(toggle, 0, Qt::AlignVCenter);
        }
        _rows->addWidget(row);
    }
}

} // namespace tolvik
