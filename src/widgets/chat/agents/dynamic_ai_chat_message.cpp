#include "widgets/chat/agents/dynamic_ai_chat_message.h"

#include "core/text/inline_links.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/plain_text_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

// The text panel: shaped like a chat bubble, its bottom-left corner tighter.
class WizardTextPanel final : public QWidget
{
public:
    explicit WizardTextPanel(QLabel* label)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        const QRectF box = QRectF(rect());
        const double r = t.radii.large;
        const double small = t.radii.small;
        QPainterPath path;
        path.moveTo(box.left() + r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * small, 2 * small, 2 * small), 270, -90);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.closeSubpath();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, t.color(ColorRole::Surface));
        p.fillPath(path, t.ink(8));
    }
};

// The plan card: surface fill, faint outline.
class WizardPlanCard final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.ink(10), 1));
        p.setBrush(t.color(ColorRole::Surface));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radii.large, t.radii.large);
    }
};

// Escaped plain runs and the links as anchors "link:<index>".
QString wizardRichText(const QString& text, const QList<WizardTextLink>& links, const AppTokens& t)
{
    const QString primary = t.color(ColorRole::Accent).name();
    QString html;
    qsizetype at = 0;
    for (int i = 0; i < links.size(); ++i) {
        const WizardTextLink& link = links[i];
        if (link.start > at)
            html += text.mid(at, link.start - at).toHtmlEscaped();
        html += QStringLiteral("<a href=\"link:%1\" style=\"color:%2; text-decoration:underline; font-weight:500\">")
                    .arg(i)
                    .arg(primary)
                + link.label.toHtmlEscaped() + QStringLiteral("</a>");
        at = link.end;
    }
    html += text.mid(at).toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

} // namespace

DynamicAIChatMessage::DynamicAIChatMessage(AIMessageContent content, Actions actions, QWidget* parent)
    : QWidget(parent), _content(std::move(content)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("dynamic-ai-message"));
    setMaximumWidth(560);
    const AppTokens& t = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);

    _links = wizardTextLinks(_content.text());
    _text = plainTextLabel(QString(), ColorRole::TextSecondary, 14);
    _text->setObjectName(QStringLiteral("wizard-text"));
    if (_links.isEmpty()) {
        _text->setText(_content.text());
    } else {
        _text->setTextFormat(Qt::RichText);
        _text->setText(wizardRichText(_content.text(), _links, t));
        _text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(_text, &QLabel::linkActivated, this, [this](const QString& href) {
            if (href.startsWith(QLatin1String("link:")))
                activateLink(href.mid(5).toInt());
        });
    }
    column->addWidget(new WizardTextPanel(_text));
    column->addSpacing(12);

    const UIMessageType type = _content.type();
    if (type == UIMessageType::choiceSelection && _content.choices() && !_content.choices()->isEmpty()) {
        auto* wrap = new WrapRow(8);
        wrap->setObjectName(QStringLiteral("wizard-choices"));
        for (const QString& choice : *_content.choices()) {
            auto* chip = new AppButton(choice);
            chip->setVariant(AppButtonVariant::secondary);
            chip->setSize(AppButtonSize::sm);
            // Chips stay active after a choice: each tap sends again.
            connect(chip, &AppButton::tapped, this, [this, choice] { Q_EMIT optionSelected(choice); });
            wrap->add(chip);
            _chips.append(chip);
        }
        column->addWidget(wrap);
    }
    if (type == UIMessageType::planProposal && _content.plan()) {
        const PlanProposal& plan = *_content.plan();
        auto* card = new WizardPlanCard;
        card->setObjectName(QStringLiteral("wizard-plan"));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 14, 16, 14);
        inner->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->addWidget(plainTextLabel(QStringLiteral("Timeline: ") + plan.timeline, ColorRole::TextPrimary, 16, true), 1);
        header->addWidget(plainTextLabel(QStringLiteral("◷"), ColorRole::TextSecondary, 14));
        inner->addLayout(header);
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette dividerPalette = divider->palette();
        dividerPalette.setColor(QPalette::Window, t.ink(10));
        divider->setPalette(dividerPalette);
        inner->addWidget(divider);
        for (const PlanStep& step : plan.steps) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(plainTextLabel(QStringLiteral("●"), ColorRole::Accent, 10), 0, Qt::AlignTop);
            row->addWidget(plainTextLabel(step.title(), ColorRole::TextPrimary, 14), 1);
            row->addWidget(plainTextLabel(step.duration(), ColorRole::TextSecondary, 12), 0, Qt::AlignTop);
            inner->addLayout(row);
        }
        inner->addSpacing(8);
        _create = new AppButton(createPlanLabel());
        _create->setObjectName(QStringLiteral("wizard-create-plan"));
        _create->setVariant(AppButtonVariant::primary);
        _create->setFullWidth(true);
        connect(_create, &AppButton::tapped, this, [this] { spawn(createPlan(), "creating a plan's tasks"); });
        inner->addWidget(_create);
        column->addWidget(card);
    }
}

void DynamicAIChatMessage::activateLink(int index)
{
    if (index < 0 || index >= _links.size())
        return;
    const WizardTextLink& link = _links[index];
    switch (link.kind) {
    case WizardTextLink::Kind::document:
        if (_actions.openDocument)
            _actions.openDocument(link.target);
        return;
    case WizardTextLink::Kind::task:
        if (_actions.openTask)
            _actions.openTask(link.target);
        return;
    case WizardTextLink::Kind::web: {
        if (!isSafeUrl(link.target) || !_actions.openWeb)
            return;
        const QString host = QUrl(link.target).host().toLower();
        const bool external = host.contains(QLatin1String("mail.google.com"))
                              || host.contains(QLatin1String("calendar.google.com"));
        _actions.openWeb(link.target, external);
        return;
    }
    }
}

QCoro::Task<void> DynamicAIChatMessage::createPlan()
{
    // A second press while creating, or after success, would create the plan again.
    if (!_create || _create->isLoading() || _planCreated || !_actions.planCreator || !_content.plan())
        co_return;
    QPointer<DynamicAIChatMessage> self(this);
    _create->setLoading(true);
    const auto action = _actions.planCreator;
    const PlanProposal plan = *_content.plan();
    bool created = false;
    try {
        created = co_await action(plan);
    } catch (const std::exception&) {
        created = false;
    }
    if (!self)
        co_return;
    _create->setLoading(false);
    _planCreated = created;
    if (created)
        _create->setInteractionEnabled(false);
}

} // namespace tolvik
