#include "widgets/chat/composer/link_edit_dialog.h"

#include "core/text/inline_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kLinkDialogWidth = 460;
constexpr int kLinkDialogMargin = 24;
constexpr double kLinkDialogRadius = 14;

AppInput* makeLinkDialogField(const QString& label, const QString& key, const QString& text)
{
    auto* field = new AppInput;
    field->setObjectName(key);
    field->setLabel(label);
    field->setText(text);
    return field;
}

} // namespace

LinkEditDialog::LinkEditDialog(const QString& initialText, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linkEditDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* title = new ThemedLabel(
        QStringLiteral("Add link"), [] { return AppleTypography::titleStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); });
    title->setObjectName(QStringLiteral("linkDialogTitle"));

    _text = makeLinkDialogField(QStringLiteral("Text"), QStringLiteral("link-text-field"), initialText);
    _url = makeLinkDialogField(QStringLiteral("Link"), QStringLiteral("link-url-field"), QString());
    // Typing in either field takes the error away; Enter does not save.
    connect(_text, &AppInput::textChanged, this, [this] { clearError(); });
    connect(_url, &AppInput::textChanged, this, [this] { clearError(); });

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("link-cancel-button"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppButton::tapped, this, &LinkEditDialog::cancelled);
    _save = new AppButton(QStringLiteral("Save"));
    _save->setObjectName(QStringLiteral("link-save-button"));
    connect(_save, &AppButton::tapped, this, [this] {
        if (const std::optional<LinkDialogResult> result = save())
            Q_EMIT saved(*result);
    });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kLinkDialogMargin, kLinkDialogMargin, kLinkDialogMargin, kLinkDialogMargin);
    column->setSpacing(0);
    column->addWidget(title);
    column->addSpacing(20);
    column->addWidget(_text);
    column->addSpacing(16);
    column->addWidget(_url);
    column->addSpacing(24);
    column->addLayout(buttons);

    setFocusProxy(_url->editor());
}

std::optional<LinkDialogResult> LinkEditDialog::save()
{
    const QString url = _url->text().trimmed();
    if (!isSafeUrl(url)) {
        _error = QStringLiteral("Enter a valid http, https, or mailto link");
        _url->setErrorText(_error);
        return std::nullopt;
    }
    return LinkDialogResult{_text->text().trimmed(), url};
}

void LinkEditDialog::clearError()
{
    if (_error.isEmpty())
        return;
    _error.clear();
    _url->setErrorText(QString());
}

QSize LinkEditDialog::sizeHint() const
{
    return {kLinkDialogWidth, QWidget::sizeHint().height()};
}

void LinkEditDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kLinkDialogRadius, kLinkDialogRadius);
    painter.fillPath(shape, currentTokens().color(ColorRole::Surface));
}

QCoro::Task<std::optional<LinkDialogResult>> showLinkEditDialog(QWidget* context, QString initialText)
{
    auto* dialog = new LinkEditDialog(initialText);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::dialog;
    options.title = QStringLiteral("Add link");
    PanelRoute* route = PanelRoute::open(context, dialog, options);
    if (route->isFinished()) {
        delete dialog;
        co_return std::nullopt;
    }
    QPointer<PanelRoute> guard(route);
    QObject::connect(dialog, &LinkEditDialog::cancelled, route, [guard] {
        if (guard)
            guard->dismiss();
    });
    QObject::connect(dialog, &LinkEditDialog::saved, route, [guard](const LinkDialogResult& result) {
        if (guard)
            guard->close(result);
    });
    dialog->setFocus();
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const auto* typed = std::any_cast<LinkDialogResult>(&*value))
        co_return *typed;
    co_return std::nullopt;
}

QCoro::Task<void> createComposerLink(MessageComposer* input)
{
    QPointer<MessageComposer> guard(input);
    auto* field = qobject_cast<AtomTextEdit*>(input->field());
    if (!field)
        co_return;
    const QString text = field->rawText();
    const QTextCursor cursor = field->textCursor();
    const qsizetype start = field->rawOffsetOf(cursor.selectionStart());
    const qsizetype end = field->rawOffsetOf(cursor.selectionEnd());
    const qsizetype base = field->rawOffsetOf(cursor.anchor());
    const bool selected = start >= 0 && end >= 0 && start != end;
    const QString initial = selected ? text.mid(start, end - start) : QString();
    const std::function<bool()> sameAccount = input->accountCheck();

    const std::optional<LinkDialogResult> result = co_await showLinkEditDialog(input, initial);
    if (!result || !guard || (sameAccount && !sameAccount()))
        co_return;
    const PasteLinkOutcome outcome = insertComposerLink(text, start, end, base, result->text, result->url);
    field->setRawText(outcome.text);
    QTextCursor caret = field->textCursor();
    caret.setPosition(field->documentPositionOf(outcome.offset));
    field->setTextCursor(caret);
    field->setFocus();
}

} // namespace tolvik
