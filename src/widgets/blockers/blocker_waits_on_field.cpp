#include "widgets/blockers/blocker_waits_on_field.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/stages/blocker_refs.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/work/reference_chip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QString waitsOnPlaceholder(WorkRefKind kind)
{
    switch (kind) {
    case WorkRefKind::contact:
        return QStringLiteral("Name or email");
    case WorkRefKind::message:
        return QStringLiteral("Paste a message link");
    default:
        return QStringLiteral("https://\u2026");
    }
}

} // namespace

BlockerTypedRefField::BlockerTypedRefField(WorkRefKind kind, QWidget* parent) : QWidget(parent), _kind(kind)
{
    setObjectName(QStringLiteral("blocker-waits-on-") + workRefKindWireName(kind) + QStringLiteral("-field"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _input = new AppInput(AppInputVariant::compact, 1, this);
    _input->setObjectName(QStringLiteral("blocker-waits-on-text"));
    _input->setHintText(waitsOnPlaceholder(kind));
    if (auto* line = qobject_cast<QLineEdit*>(_input->editor())) {
        line->setMaxLength(kind == WorkRefKind::link ? kLinkMaxLength : kTextMaxLength);
        line->setInputMethodHints(kind == WorkRefKind::link ? Qt::ImhUrlCharactersOnly : Qt::ImhNone);
        line->installEventFilter(this);
    }
    row->addWidget(_input, 1);
    row->addSpacing(8);
    _add = new AppButton(QStringLiteral("Add"), this);
    _add->setObjectName(QStringLiteral("blocker-waits-on-add"));
    _add->setVariant(AppButtonVariant::outline);
    _add->setSize(AppButtonSize::sm);
    _add->setInteractionEnabled(false);
    row->addWidget(_add);
    row->addSpacing(4);
    auto* cancel = new AppButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("blocker-waits-on-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    cancel->setSize(AppButtonSize::sm);
    row->addWidget(cancel);
    column->addLayout(row);
    _caption = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::Error); }, this);
    _caption->setObjectName(QStringLiteral("blocker-waits-on-invalid"));
    _caption->setTextFormat(Qt::PlainText);
    _caption->hide();
    column->addWidget(_caption);

    connect(_input, &AppInput::textChanged, this, [this](const QString& text) {
        setInvalid(false);
        _add->setInteractionEnabled(!text.trimmed().isEmpty());
    });
    connect(_input, &AppInput::submitted, this, [this](const QString& text) {
        if (_kind == WorkRefKind::contact && text.trimmed().isEmpty())
            return;
        add();
    });
    connect(_add, &AppInteraction::tapped, this, [this] { add(); });
    connect(cancel, &AppInteraction::tapped, this, [this] { Q_EMIT gaveUp(); });
}

std::optional<WorkRef> BlockerTypedRefField::read(WorkRefKind kind, const QString& text)
{
    switch (kind) {
    case WorkRefKind::contact:
        return contactRefFromText(text);
    case WorkRefKind::message:
        return messageRefFromText(text);
    case WorkRefKind::link:
        return linkRefFromText(text);
    default:
        return std::nullopt;
    }
}

QString BlockerTypedRefField::invalidText() const
{
    if (!_invalid)
        return {};
    return _kind == WorkRefKind::message ? QStringLiteral("That isn't a message link")
                                         : QStringLiteral("That isn't a web address");
}

void BlockerTypedRefField::add()
{
    if (std::optional<WorkRef> ref = read(_kind, _input->text())) {
        Q_EMIT referenced(*ref);
        return;
    }
    setInvalid(true);
}

void BlockerTypedRefField::setInvalid(bool invalid)
{
    if (_invalid == invalid)
        return;
    _invalid = invalid;
    _caption->setText(invalidText());
    _caption->setVisible(invalid && !_caption->text().isEmpty());
}

bool BlockerTypedRefField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape here ends only the typing, never the composer around it.
        event->accept();
        Q_EMIT gaveUp();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BlockerTypedRefField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focusAsked)
        return;
    _focusAsked = true;
    QPointer<BlockerTypedRefField> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isVisible())
                self->_input->editor()->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

const QList<WorkRefKind>& BlockerWaitsOnField::offeredKinds()
{
    static const QList<WorkRefKind> kinds{WorkRefKind::task,     WorkRefKind::actor,   WorkRefKind::contact,
                                          WorkRefKind::document, WorkRefKind::message, WorkRefKind::link};
    return kinds;
}

QString BlockerWaitsOnField::kindLabel(WorkRefKind kind)
{
    switch (kind) {
    case WorkRefKind::task:
        return QStringLiteral("Task");
    case WorkRefKind::actor:
        return QStringLiteral("Person");
    case WorkRefKind::contact:
        return QStringLiteral("Contact");
    case WorkRefKind::document:
        return QStringLiteral("Document");
    case WorkRefKind::message:
        return QStringLiteral("Message");
    case WorkRefKind::link:
        return QStringLiteral("Link");
    case WorkRefKind::room:
        break;
    }
    return {};
}

BlockerWaitsOnField::BlockerWaitsOnField(std::optional<WorkRef> current, QWidget* parent)
    : QWidget(parent), _current(std::move(current))
{
    setObjectName(QStringLiteral("blocker-waits-on"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

void BlockerWaitsOnField::setCurrent(std::optional<WorkRef> current)
{
    if (current == _current)
        return;
    _current = std::move(current);
    rebuild();
}

void BlockerWaitsOnField::chooseKind(WorkRefKind kind)
{
    switch (kind) {
    case WorkRefKind::task:
    case WorkRefKind::actor:
    case WorkRefKind::document:
        Q_EMIT pickRequested(kind);
        return;
    case WorkRefKind::contact:
    case WorkRefKind::message:
    case WorkRefKind::link:
        _typing = kind;
        rebuild();
        return;
    case WorkRefKind::room:
        return;
    }
}

void BlockerWaitsOnField::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _typed = nullptr;
    if (!_current && _typing) {
        auto* typed = new BlockerTypedRefField(*_typing, this);
        _typed = typed;
        connect(typed, &BlockerTypedRefField::referenced, this, [this](const WorkRef& ref) {
            _typing.reset();
            QPointer<BlockerWaitsOnField> self(this);
            Q_EMIT changed(ref);
            if (self)
                rebuild();
        });
        connect(typed, &BlockerTypedRefField::gaveUp, this, [this] {
            _typing.reset();
            rebuild();
        });
        column->addWidget(typed);
        return;
    }
    auto* row = new QWidget(this);
    auto* flow = new SectionFlowLayout(row, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* caption = new ThemedLabel(
        QStringLiteral("Waiting on"), [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().ink(40); }, row);
    caption->setTextFormat(Qt::PlainText);
    flow->addWidget(caption);
    if (!_current) {
        for (const WorkRefKind kind : offeredKinds()) {
            auto* button = new AppButton(kindLabel(kind), row);
            button->setObjectName(QStringLiteral("blocker-waits-on-") + workRefKindWireName(kind));
            button->setVariant(AppButtonVariant::ghost);
            button->setSize(AppButtonSize::xs);
            connect(button, &AppInteraction::tapped, this, [this, kind] { chooseKind(kind); });
            flow->addWidget(button);
        }
    } else {
        // The chip does not open from here: it only shows what the new blocker waits on.
        flow->addWidget(new RefChip(*_current, [](const WorkRef&) {}, row));
        auto* clear = new AppIconButton(glyphs::kX, QStringLiteral("Wait on nothing"), row);
        clear->setObjectName(QStringLiteral("blocker-waits-on-clear"));
        clear->setIconSize(12);
        connect(clear, &AppInteraction::tapped, this, [this] {
            _current.reset();
            QPointer<BlockerWaitsOnField> self(this);
            Q_EMIT changed(std::nullopt);
            if (self)
                rebuild();
        });
        flow->addWidget(clear);
    }
    column->addWidget(row);
}

} // namespace tolvik
