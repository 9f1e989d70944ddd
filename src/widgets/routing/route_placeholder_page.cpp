#include "widgets/routing/route_placeholder_page.h"

#include "core/routing/route_table.h"
#include "core/theme/theme_controller.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QLabel* routePlaceholderLabel(QWidget* parent, const QString& objectName, const QString& text, bool title)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setText(text);
    label->setFont(title ? currentTokens().titleFont : currentTokens().bodyFont);
    return label;
}

void routePlaceholderLayout(QWidget* page, const QList<QLabel*>& labels)
{
    auto* layout = new QVBoxLayout(page);
    const AppTokens& tokens = currentTokens();
    layout->setContentsMargins(tokens.spacing.xl, tokens.spacing.xl, tokens.spacing.xl, tokens.spacing.xl);
    layout->setSpacing(tokens.spacing.s);
    layout->addStretch(1);
    for (QLabel* label : labels)
        layout->addWidget(label);
    layout->addStretch(1);
}

} // namespace

QString placeholderSectionName(const QString& location)
{
    const QString path = QUrl(location).path();
    const QString first = path.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
    QString words = QUrl::fromPercentEncoding(first.toUtf8());
    words.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    words = words.simplified();
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    return words;
}

RoutePlaceholderPage::RoutePlaceholderPage(const RouteMatch& match, QWidget* parent)
    : RoutePlaceholderPage(match.route ? match.route->screen : QString(), match.route ? match.route->detail : QString(),
                           match.location, parent)
{
}

RoutePlaceholderPage::RoutePlaceholderPage(const QString& screen, const QString& detail, const QString& location,
                                           QWidget* parent)
    : QWidget(parent), _screen(detail.isEmpty() ? screen : QString(screen + QStringLiteral(" · ") + detail))
{
    _title = placeholderSectionName(location);
    if (_title.isEmpty())
        _title = detail.isEmpty() ? screen : detail;
    setObjectName(QStringLiteral("routePlaceholder"));
    routePlaceholderLayout(
        this, {routePlaceholderLabel(this, QStringLiteral("routePlaceholderTitle"), _title, true),
               routePlaceholderLabel(this, QStringLiteral("routePlaceholderNote"), tr("This screen is not built yet."), false),
               routePlaceholderLabel(this, QStringLiteral("routePlaceholderLocation"), location, false)});
}

RouterErrorPage::RouterErrorPage(const QString& location, const QString& reason, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("routerErrorPage"));
    routePlaceholderLayout(this, {routePlaceholderLabel(this, QStringLiteral("routerErrorTitle"), tr("Page not found"), true),
                                  routePlaceholderLabel(this, QStringLiteral("routerErrorLocation"), location, false),
                                  routePlaceholderLabel(this, QStringLiteral("routerErrorReason"), reason, false)});
}

} // namespace tolvik
