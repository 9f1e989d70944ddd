#include "widgets/embeds/embed_look_editor.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/embeds/embed_text_field.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/app_input.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kUploadGlyph = 0xE19E; // upload
constexpr char32_t kSendGlyph = 0xE152;   // send

const QRegularExpression& hexColour()
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    return pattern;
}

QColor themeAccent()
{
    return currentTokens().color(ColorRole::Accent);
}

AppButton* button(const QString& label, AppButtonVariant variant, AppButtonSize size, QWidget* parent)
{
    auto* made = new AppButton(label, parent);
    made->setVariant(variant);
    made->setSize(size);
    return made;
}

// A filled circle with a thin outline.
class Swatch : public QWidget
{
public:
    explicit Swatch(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(currentTokens().color(ColorRole::Border), 1));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The welcome message in a lightly tinted bubble.
class Bubble : public QLabel
{
public:
    Bubble(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setContentsMargins(10, 8, 10, 8);
        setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const AppTokens& tokens = currentTokens();
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tokens.color(ColorRole::TextPrimary), 0.06));
            painter.drawRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
        }
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextPrimary));
        setPalette(palette);
        QLabel::paintEvent(event);
    }
};

// A suggested question as a pill outlined in the accent.
class Chip : public QLabel
{
public:
    Chip(const QString& text, QColor accent, QWidget* parent) : QLabel(text, parent), _accent(accent)
    {
        setTextFormat(Qt::PlainText);
        setContentsMargins(10, 4, 10, 4);
        setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(_accent, 1));
            painter.setBrush(Qt::NoBrush);
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
        setPalette(palette);
        QLabel::paintEvent(event);
    }

private:
    QColor _accent;
};

// The send button: a circle in the accent with the matching foreground.
class SendDot : public QWidget
{
public:
    SendDot(QColor accent, QWidget* parent) : QWidget(parent), _accent(accent) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_accent);
        painter.drawEllipse(QRectF(rect()));
        paintAppGlyph(painter, QRectF(rect()), kSendGlyph, 14, AppleColors::onAccent(_accent));
    }

private:
    QColor _accent;
};

// A thin line between the preview's parts.
class Hairline : public QWidget
{
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().color(ColorRole::Border));
    }
};

} // namespace

std::optional<QColor> embedAccentOf(const std::optional<QString>& text)
{
    if (!text || !hexColour().match(*text).hasMatch())
        return std::nullopt;
    QColor colour(*text);
    colour.setAlpha(255);
    return colour;
}

QString embedTypedAccent(const QString& text)
{
    QString typed = text.trimmed().toLower();
    if (!typed.startsWith(QLatin1Char('#')))
        typed.prepend(QLatin1Char('#'));
    return typed;
}

QStringList embedUniqueQuestions(const QStringList& questions)
{
    QStringList kept;
    for (const QString& question : questions) {
        if (!kept.contains(question))
            kept.append(question);
    }
    return kept;
}

// ---- accent ----

EmbedAccentField::EmbedAccentField(std::optional<QString> accent, QWidget* parent)
    : QWidget(parent), _accent(std::move(accent))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SettingsFieldLabel(QStringLiteral("Accent colour"), this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _swatch = new Swatch(this);
    row->addWidget(_swatch);
    _input = new AppInput(AppInputVariant::standard, 1, this);
    _input->setObjectName(QStringLiteral("embed-accent-input"));
    _input->setHintText(QStringLiteral("#3355ff"));
    _input->setText(_accent.value_or(QString()));
    row->addWidget(_input, 1);
    _default = button(QStringLiteral("Use default"), AppButtonVariant::ghost, AppButtonSize::xs, this);
    row->addWidget(_default);
    column->addLayout(row);

    _input->editor()->installEventFilter(this);
    connect(_input, &AppInput::textChanged, this, [this] { refresh(); });
    connect(_input, &AppInput::submitted, this, [this] { _input->editor()->clearFocus(); });
    connect(_default, &AppButton::tapped, this, [this] { Q_EMIT changed(std::nullopt); });
    refresh();
}

QColor EmbedAccentField::swatchColor() const
{
    return static_cast<Swatch*>(_swatch)->color;
}

bool EmbedAccentField::marked() const
{
    const QString trimmed = _input->text().trimmed();
    return !trimmed.isEmpty() && !hexColour().match(embedTypedAccent(trimmed)).hasMatch();
}

void EmbedAccentField::refresh()
{
    auto* swatch = static_cast<Swatch*>(_swatch);
    swatch->color = embedAccentOf(_accent).value_or(themeAccent());
    swatch->update();
    _input->setInvalid(marked());
    _default->setVisible(_accent.has_value());
}

void EmbedAccentField::commit()
{
    const QString trimmed = _input->text().trimmed();
    const QString typed = embedTypedAccent(trimmed);
    if (!trimmed.isEmpty() && hexColour().match(typed).hasMatch()) {
        if (typed != _accent.value_or(QString()))
            Q_EMIT changed(typed);
        return;
    }
    _input->setText(_accent.value_or(QString()));
}

void EmbedAccentField::setAccent(std::optional<QString> accent)
{
    if (accent == _accent)
        return;
    const bool unedited = _input->text() == _accent.value_or(QString());
    _accent = std::move(accent);
    if (unedited)
        _input->setText(_accent.value_or(QString()));
    refresh();
}

bool EmbedAccentField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _input->editor() && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}

// ---- questions ----

EmbedQuestionsField::EmbedQuestionsField(QStringList questions, QWidget* parent)
    : QWidget(parent), _questions(std::move(questions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsFieldLabel(QStringLiteral("Suggested questions"), this));
    _rowsBox = new QWidget(this);
    _rows = new QVBoxLayout(_rowsBox);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(_rowsBox);
    rebuild();
}

void EmbedQuestionsField::setQuestions(QStringList questions)
{
    if (questions == _questions)
        return;
    _questions = std::move(questions);
    rebuild();
}

void EmbedQuestionsField::startAdding()
{
    if (_adding || _questions.size() >= kMaxQuestions)
        return;
    _adding = true;
    rebuild();
}

void EmbedQuestionsField::replace(int position, const std::optional<QString>& text)
{
    QStringList next = _questions;
    if (position < 0 || position >= next.size())
        return;
    if (text)
        next[position] = *text;
    else
        next.removeAt(position);
    Q_EMIT changed(embedUniqueQuestions(next));
}

void EmbedQuestionsField::rebuild()
{
    // The old rows go later: a commit that leads here runs inside one of them.
    for (QObject* child : _rowsBox->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->deleteLater();
        }
    }
    _fields.clear();
    _newField = nullptr;
    _add = nullptr;
    _limit = nullptr;

    for (int i = 0; i < _questions.size(); ++i) {
        auto* row = new QWidget(_rowsBox);
        row->setObjectName(QStringLiteral("embed-question-") + _questions[i]);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 0);
        line->setSpacing(8);
        auto* field = new EmbedTextField({.label = QStringLiteral("Question ") + QString::number(i + 1),
                                          .value = _questions[i],
                                          .maxLength = kMaxLength},
                                         row);
        connect(field, &EmbedTextField::committed, this,
                [this, i](const std::optional<QString>& text) { replace(i, text); });
        line->addWidget(field, 1);
        auto* remove = button(QString(), AppButtonVariant::ghost, AppButtonSize::iconSm, row);
        remove->setIcon(glyphs::kX);
        remove->setTooltip(QStringLiteral("Remove question ") + QString::number(i + 1));
        connect(remove, &AppButton::tapped, this, [this, i] { replace(i, std::nullopt); });
        line->addWidget(remove, 0, Qt::AlignBottom);
        _rows->addWidget(row);
        _fields.append(field);
    }
    if (_adding && _questions.size() < kMaxQuestions) {
        auto* row = new QWidget(_rowsBox);
        auto* line = new QVBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 0);
        _newField = new EmbedTextField({.label = QStringLiteral("Question ") + QString::number(_questions.size() + 1),
                                        .maxLength = kMaxLength,
                                        .autofocus = true},
                                       row);
        _newField->setObjectName(QStringLiteral("embed-question-new"));
        connect(_newField, &EmbedTextField::committed, this, [this](const std::optional<QString>& text) {
            _adding = false;
            if (text) {
                QStringList next = _questions;
                next.append(*text);
                Q_EMIT changed(embedUniqueQuestions(next));
            }
            // Unless the change came back already, the empty field goes.
            if (_newField)
                rebuild();
        });
        line->addWidget(_newField);
        _rows->addWidget(row);
    }
    auto* tail = new QWidget(_rowsBox);
    auto* tailLine = new QHBoxLayout(tail);
    tailLine->setContentsMargins(0, 8, 0, 0);
    if (_questions.size() >= kMaxQuestions) {
        _limit = new SettingsFieldNote(QStringLiteral("Up to 4 questions."), false, tail);
        tailLine->addWidget(_limit);
    } else if (!_adding) {
        _add = button(QStringLiteral("Add a question"), AppButtonVariant::ghost, AppButtonSize::xs, tail);
        _add->setIcon(glyphs::kPlus);
        connect(_add, &AppButton::tapped, this, &EmbedQuestionsField::startAdding);
        tailLine->addWidget(_add);
    }
    tailLine->addStretch(1);
    _rows->addWidget(tail);
}

// ---- preview ----

EmbedLookPreview::EmbedLookPreview(const Embed& embed, QWidget* parent) : QWidget(parent), _embed(embed)
{
    setObjectName(QStringLiteral("embed-look-preview"));
    setAccessibleName(QStringLiteral("Preview"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    rebuild();
}

void EmbedLookPreview::setEmbed(const Embed& embed)
{
    const bool same = embed.assistantName == _embed.assistantName && embed.teamLabel == _embed.teamLabel
        && embed.welcomeMessage == _embed.welcomeMessage && embed.suggestedQuestions == _embed.suggestedQuestions
        && embed.accentColor == _embed.accentColor && embed.avatarUrl == _embed.avatarUrl;
    _embed = embed;
    if (!same)
        rebuild();
}

QString EmbedLookPreview::shownName() const
{
    return _name->text();
}

QString EmbedLookPreview::shownTeam() const
{
    return _team ? _team->text() : QString();
}

QString EmbedLookPreview::shownWelcome() const
{
    return _welcome ? _welcome->text() : QString();
}

QColor EmbedLookPreview::accent() const
{
    return embedAccentOf(_embed.accentColor).value_or(themeAccent());
}

void EmbedLookPreview::rebuild()
{
    // Every part goes, the lines between them too; later, as a tap inside may have led here.
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        part->hide();
        part->deleteLater();
    }
    while (_column->count() > 0)
        delete _column->takeAt(0);
    _team = nullptr;
    _welcome = nullptr;
    _questions = _embed.suggestedQuestions;
    const QColor accentColour = accent();

    _header = new QWidget(this);
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(12, 10, 12, 10);
    head->setSpacing(8);
    head->addWidget(new AssistantAvatar(32, _embed.actorId.isEmpty() ? std::nullopt : std::optional(_embed.actorId),
                                        _embed.avatarUrl, _header));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    const QString name = _embed.assistantName && !_embed.assistantName->isEmpty() ? *_embed.assistantName
                                                                                  : QStringLiteral("Wendo");
    _name = new SettingsText(name, SettingsText::Role::body, {}, _header);
    _name->setWeight(500);
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(_name);
    if (_embed.teamLabel && !_embed.teamLabel->isEmpty()) {
        _team = new SettingsText(*_embed.teamLabel, SettingsText::Role::caption,
                                 [](const AppTokens& tokens) { return tokens.ink(InkStep::ink40); }, _header);
        TextStyle small = AppleTypography::captionStyle();
        small.size = 10;
        _team->setFont(small.toFont());
        _team->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        names->addWidget(_team);
    }
    head->addLayout(names, 1);
    _column->addWidget(_header);
    _column->addWidget(new Hairline(this));

    _body = new QWidget(this);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(8);
    if (_embed.welcomeMessage && !_embed.welcomeMessage->isEmpty()) {
        _welcome = new Bubble(*_embed.welcomeMessage, _body);
        body->addWidget(_welcome);
    }
    if (!_questions.isEmpty()) {
        auto* chips = new WrapRow(4, _body);
        for (const QString& question : _questions)
            chips->add(new Chip(question, accentColour, chips));
        chips->fillWidth(240);
        body->addWidget(chips);
    }
    body->addStretch(1);
    _column->addWidget(_body, 1);
    _column->addWidget(new Hairline(this));

    _footer = new QWidget(this);
    auto* foot = new QHBoxLayout(_footer);
    foot->setContentsMargins(12, 8, 8, 8);
    foot->setSpacing(8);
    auto* placeholder = new SettingsText(QStringLiteral("Write a message"), SettingsText::Role::caption,
                                         [](const AppTokens& tokens) { return tokens.ink(InkStep::ink40); }, _footer);
    placeholder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    foot->addWidget(placeholder, 1);
    foot->addWidget(new SendDot(accentColour, _footer));
    _column->addWidget(_footer);
    update();
}

void EmbedLookPreview::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.color(ColorRole::Surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

// ---- the block ----

EmbedLookEditor::EmbedLookEditor(const Embed& embed, bool uploading, QWidget* parent)
    : QWidget(parent), _embed(embed), _uploading(uploading)
{
    setObjectName(QStringLiteral("embed-look"));
    _split = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _split->setContentsMargins(0, 0, 0, 0);
    _split->setSpacing(16);

    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    _assistantName = new EmbedTextField(
        {.label = QStringLiteral("Assistant name"), .value = embed.assistantName, .maxLength = 60, .hint = QStringLiteral("Wendo")},
        form);
    connect(_assistantName, &EmbedTextField::committed, this,
            [this](const std::optional<QString>& text) { save({.assistantName = text}); });
    column->addWidget(_assistantName);

    _pictureRow = new QWidget(form);
    auto* pictureLine = new QHBoxLayout(_pictureRow);
    pictureLine->setContentsMargins(0, 0, 0, 0);
    pictureLine->setSpacing(12);
    _upload = button(QStringLiteral("Upload picture"), AppButtonVariant::outline, AppButtonSize::sm, _pictureRow);
    _upload->setObjectName(QStringLiteral("embed-upload-picture"));
    _upload->setIcon(kUploadGlyph);
    connect(_upload, &AppButton::tapped, this, &EmbedLookEditor::uploadRequested);
    _removePicture = button(QStringLiteral("Use Wendo's picture"), AppButtonVariant::ghost, AppButtonSize::sm, _pictureRow);
    _removePicture->setObjectName(QStringLiteral("embed-remove-picture"));
    connect(_removePicture, &AppButton::tapped, this, [this] { save({.removeAvatar = true}); });
    pictureLine->addWidget(_upload);
    pictureLine->addWidget(_removePicture);
    pictureLine->addStretch(1);
    column->addWidget(_pictureRow);

    _accent = new EmbedAccentField(embed.accentColor, form);
    connect(_accent, &EmbedAccentField::changed, this,
            [this](const std::optional<QString>& accent) { save({.accentColor = accent}); });
    column->addWidget(_accent);

    _welcome = new EmbedTextField(
        {.label = QStringLiteral("Welcome message"), .value = embed.welcomeMessage, .maxLength = 500, .multiline = true},
        form);
    connect(_welcome, &EmbedTextField::committed, this,
            [this](const std::optional<QString>& text) { save({.welcomeMessage = text}); });
    column->addWidget(_welcome);

    _questions = new EmbedQuestionsField(embed.suggestedQuestions, form);
    connect(_questions, &EmbedQuestionsField::changed, this,
            [this](const QStringList& questions) { save({.suggestedQuestions = questions}); });
    column->addWidget(_questions);

    _teamLabel = new EmbedTextField({.label = QStringLiteral("Team name people see"), .value = embed.teamLabel,
                                     .maxLength = 60, .hint = QStringLiteral("Acme Support")},
                                    form);
    connect(_teamLabel, &EmbedTextField::committed, this,
            [this](const std::optional<QString>& text) { save({.teamLabel = text}); });
    column->addWidget(_teamLabel);

    _productName = new EmbedTextField(
        {.label = QStringLiteral("Product name"), .value = embed.productName, .maxLength = 60, .hint = QStringLiteral("Acme")},
        form);
    connect(_productName, &EmbedTextField::committed, this,
            [this](const std::optional<QString>& text) { save({.productName = text}); });
    column->addWidget(_productName);
    column->addStretch(1);

    _preview = new EmbedLookPreview(embed, this);
    _split->addWidget(form, 1);
    _split->addWidget(_preview, 1, Qt::AlignTop);
    refreshPicture();
}

EmbedLookEditor::~EmbedLookEditor() = default;

bool EmbedLookEditor::sideBySide() const
{
    return _split->direction() == QBoxLayout::LeftToRight;
}

void EmbedLookEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QBoxLayout::Direction wanted = event->size().width() >= kSideBySideFrom ? QBoxLayout::LeftToRight
                                                                                 : QBoxLayout::TopToBottom;
    if (_split->direction() != wanted)
        _split->setDirection(wanted);
}

void EmbedLookEditor::save(const EmbedChangeArgs& args)
{
    EmbedChanges changes(args);
    if (!changes.isEmpty())
        Q_EMIT saveRequested(changes);
}

void EmbedLookEditor::setEmbed(const Embed& embed, bool uploading)
{
    const bool avatarChanged = embed.avatarUrl != _embed.avatarUrl;
    _embed = embed;
    _uploading = uploading;
    _assistantName->setValue(embed.assistantName);
    _accent->setAccent(embed.accentColor);
    _welcome->setValue(embed.welcomeMessage);
    _questions->setQuestions(embed.suggestedQuestions);
    _teamLabel->setValue(embed.teamLabel);
    _productName->setValue(embed.productName);
    _preview->setEmbed(embed);
    if (avatarChanged && _avatar) {
        _avatar->hide();
        _avatar->deleteLater();
        _avatar = nullptr;
    }
    refreshPicture();
}

void EmbedLookEditor::refreshPicture()
{
    if (!_avatar) {
        _avatar = new AssistantAvatar(40, _embed.actorId.isEmpty() ? std::nullopt : std::optional(_embed.actorId),
                                      _embed.avatarUrl, _pictureRow);
        static_cast<QHBoxLayout*>(_pictureRow->layout())->insertWidget(0, _avatar, 0, Qt::AlignVCenter);
    }
    _upload->setLoading(_uploading);
    _upload->setInteractionEnabled(!_uploading);
    _removePicture->setVisible(_embed.avatarUrl.has_value() && !_embed.avatarUrl->isEmpty());
    _removePicture->setInteractionEnabled(!_uploading);
}

} // namespace tolvik
