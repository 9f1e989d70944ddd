#include "widgets/chat/composer/composer_audience_bar.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/mail/external_publish_exception.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kAudienceBarAlertGlyph = 0xE077; // alert-circle
constexpr int kAudienceBarLabelColumn = 56;

QFont audienceBarSmallFont()
{
    return AppleTypography::role(AppleTypography::regular(), 10).toFont();
}

QLabel* audienceBarText(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(audienceBarSmallFont());
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The label in its 56-point column, the content filling the rest.
QWidget* audienceBarLabelled(const QString& label, QWidget* content, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* caption = audienceBarText(label, currentTokens().color(ColorRole::TextSecondary), row);
    caption->setWordWrap(false);
    caption->setFixedWidth(kAudienceBarLabelColumn);
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    content->setParent(row);
    layout->addWidget(content, 1);
    // A content of fixed width (the address menu) stays beside its label.
    layout->addStretch(0);
    return row;
}

const QString kAudienceBarNoAddress =
    QStringLiteral("You do not manage an email address available for external sending in this conversation.");

} // namespace

ComposerErrorLine::ComposerErrorLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerExternalError"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(6);
    row->addWidget(new GlyphLabel(kAudienceBarAlertGlyph, 14, [] { return currentTokens().color(ColorRole::Error); },
                                  this),
                   0, Qt::AlignTop);
    _text = audienceBarText(QString(), currentTokens().color(ColorRole::Error), this);
    row->addWidget(_text, 1);
}

void ComposerErrorLine::setText(const QString& text)
{
    _text->setText(text);
}

QString ComposerErrorLine::text() const
{
    return _text->text();
}

ComposerAudienceBar::ComposerAudienceBar(AddressLoader load, QWidget* parent)
    : QWidget(parent), _load(std::move(load))
{
    setObjectName(QStringLiteral("composerAudienceBar"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(4);

    _blocked = problem(QStringLiteral("A received email's attachments can't be sent on, so this can't go out "
                                      "externally. Switch to Internal to send it in the conversation."),
                       false, body);
    column->addWidget(_blocked);
    _fromLine = new QWidget(body);
    _fromLine->setObjectName(QStringLiteral("composerAudienceFrom"));
    auto* fromLayout = new QVBoxLayout(_fromLine);
    fromLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_fromLine);

    auto* subject = new QWidget;
    auto* subjectLayout = new QHBoxLayout(subject);
    subjectLayout->setContentsMargins(0, 0, 0, 0);
    subjectLayout->setSpacing(0);
    _subjectText = audienceBarText(QString(), currentTokens().color(ColorRole::TextPrimary), subject);
    _subjectText->setWordWrap(false);
    _subjectText->setObjectName(QStringLiteral("composerAudienceSubjectText"));
    subjectLayout->addWidget(_subjectText, 1);
    _subjectField = new QLineEdit(subject);
    _subjectField->setObjectName(QStringLiteral("composerAudienceSubject"));
    _subjectField->setFrame(false);
    _subjectField->setPlaceholderText(QStringLiteral("What is this about?"));
    _subjectField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    subjectLayout->addWidget(_subjectField, 1);
    connect(_subjectField, &QLineEdit::textEdited, this, &ComposerAudienceBar::subjectEdited);
    _subjectRow = audienceBarLabelled(QStringLiteral("Subject"), subject, body);
    column->addWidget(_subjectRow);

    _card = new ComposerCard(body, 0, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
    rebuild();
}

void ComposerAudienceBar::setSubjectText(const QString& subject)
{
    if (_subjectField->text() != subject)
        _subjectField->setText(subject);
}

bool ComposerAudienceBar::showsContent() const
{
    return _inputs.effective == ComposerAudience::external && !_inputs.embedNames;
}

bool ComposerAudienceBar::wantsResolution() const
{
    return _hasInputs && showsContent() && !_inputs.mailAttachmentsBlocked;
}

void ComposerAudienceBar::setInputs(const Inputs& inputs)
{
    if (_hasInputs && inputs == _inputs)
        return;
    const bool roomChanged = _hasInputs && inputs.roomId != _inputs.roomId;
    _inputs = inputs;
    _hasInputs = true;
    if (roomChanged) {
        // Everything but a running resolution's flag: its late result is dropped when it comes.
        _resolution.reset();
        _chosen.reset();
        _error.reset();
        _resolvedFor.reset();
        report(std::nullopt, std::nullopt);
    }
    rebuild();
    scheduleResolution();
}

void ComposerAudienceBar::scheduleResolution()
{
    if (!wantsResolution() || _loading || _scheduled || _resolvedFor == _inputs.roomId)
        return;
    _scheduled = true;
    // After the current frame, while the bar is still here.
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        if (wantsResolution())
            resolveAddresses();
    });
}

void ComposerAudienceBar::resolveAddresses(bool force)
{
    if (_loading || (!force && _resolvedFor == _inputs.roomId))
        return;
    const QString roomId = _inputs.roomId;
    _resolvedFor = roomId;
    _loading = true;
    _error.reset();
    rebuild();
    spawn(runResolution(QPointer<ComposerAudienceBar>(this), _load, roomId, _inputs.teamId),
          "composer sending addresses");
}

QCoro::Task<void> ComposerAudienceBar::runResolution(QPointer<ComposerAudienceBar> bar, AddressLoader load,
                                                     QString roomId, std::optional<QString> teamId)
{
    std::optional<SendAddressResolution> resolution;
    std::optional<QString> error;
    try {
        if (!load)
            throw std::runtime_error("no address loader");
        resolution = co_await load(roomId, teamId);
    } catch (const ExternalPublishException& refused) {
        error = refused.humanMessage();
    } catch (const std::exception&) {
        // Transport and format failures read the same to the user.
        error = QStringLiteral("Could not load your sending addresses.");
    }
    if (bar)
        bar->finishResolution(roomId, std::move(resolution), std::move(error));
}

void ComposerAudienceBar::finishResolution(const QString& roomId, std::optional<SendAddressResolution> resolution,
                                           std::optional<QString> error)
{
    _loading = false;
    if (roomId != _inputs.roomId) {
        // A result for a room the bar has left; the room it shows now gets its own.
        rebuild();
        scheduleResolution();
        return;
    }
    if (resolution) {
        _resolution = std::move(resolution);
        _chosen = _resolution->chosen ? std::optional<QString>(_resolution->chosen->addressId) : std::nullopt;
        rebuild();
        report(_resolution->outcome, _chosen);
        return;
    }
    _error = std::move(error);
    rebuild();
    report(std::nullopt, std::nullopt);
}

void ComposerAudienceBar::selectAddress(const EligibleAddress& address)
{
    _chosen = address.addressId;
    rebuild();
    report(_resolution ? std::optional<FromAddressOutcome>(_resolution->outcome) : std::nullopt, _chosen);
}

void ComposerAudienceBar::report(std::optional<FromAddressOutcome> outcome, std::optional<QString> addressId)
{
    Q_EMIT fromChanged(outcome, std::move(addressId));
}

QString ComposerAudienceBar::fromLineText() const
{
    return _fromText;
}

QWidget* ComposerAudienceBar::problem(const QString& text, bool withRetry, QWidget* parent)
{
    const QColor error = currentTokens().color(ColorRole::Error);
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("composerAudienceProblem"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new GlyphLabel(kAudienceBarAlertGlyph, 12, [] { return currentTokens().color(ColorRole::Error); },
                                  line),
                   0, Qt::AlignTop);
    row->addWidget(audienceBarText(text, error, line), 1);
    if (withRetry) {
        auto* retry = new QPushButton(QStringLiteral("Retry"), line);
        retry->setObjectName(QStringLiteral("composerAudienceRetry"));
        retry->setFont(audienceBarSmallFont());
        retry->setCursor(Qt::PointingHandCursor);
        retry->setEnabled(_inputs.enabled);
        const AppTokens& tokens = currentTokens();
        const QColor fill = tokens.ink(8);
        retry->setStyleSheet(QStringLiteral("QPushButton { background: rgba(%1,%2,%3,%4); border: none; "
                                            "border-radius: 9px; padding: 2px 8px; }")
                                 .arg(fill.red())
                                 .arg(fill.green())
                                 .arg(fill.blue())
                                 .arg(fill.alphaF()));
        connect(retry, &QPushButton::clicked, this, [this] { resolveAddresses(true); });
        row->addWidget(retry, 0, Qt::AlignVCenter);
        _retry = retry;
    }
    return line;
}

void ComposerAudienceBar::clearFromLine()
{
    // Gone from view now, not when the loop next deletes them.
    discardLayoutItems(_fromLine->layout());
    _addressMenu = nullptr;
    _retry = nullptr;
    _fromText.clear();
}

void ComposerAudienceBar::rebuild()
{
    const AppTokens& tokens = currentTokens();
    _card->setVisible(showsContent());
    _blocked->setVisible(_inputs.mailAttachmentsBlocked);
    _fromLine->setVisible(!_inputs.mailAttachmentsBlocked);
    _subjectRow->setVisible(!_inputs.mailAttachmentsBlocked);

    clearFromLine();
    QLayout* from = _fromLine->layout();
    if (_loading) {
        auto* row = new QWidget(_fromLine);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new AppSpinner(AppSpinnerSize::xs, row), 0, Qt::AlignVCenter);
        _fromText = QStringLiteral("Checking which address you can send from...");
        layout->addWidget(audienceBarText(_fromText, tokens.color(ColorRole::TextSecondary), row), 1);
        from->addWidget(row);
    } else if (_error) {
        _fromText = *_error;
        from->addWidget(problem(*_error, true, _fromLine));
    } else if (_resolution && _resolution->requiresEmail && !_resolution->eligible.isEmpty()) {
        auto* menu = new OptionPicker;
        menu->setObjectName(QStringLiteral("composerAudienceAddressMenu"));
        menu->setSemanticLabel(QStringLiteral("Send from"));
        menu->setPlaceholder(PickerPlaceholder{QStringLiteral("Choose an address"), 0});
        menu->setPlacement(MenuSide::top, MenuAlign::start);
        menu->setMenuWidth(288);
        QList<PickerOption> options;
        for (const EligibleAddress& address : std::as_const(_resolution->eligible)) {
            PickerOption option;
            option.id = address.addressId;
            option.displayName = address.label();
            options.append(option);
        }
        menu->setOptions(options);
        menu->setValue(_chosen ? QVariant(*_chosen) : QVariant());
        menu->setDisabled(!_inputs.enabled);
        menu->setOnChanged([this](const QVariant& id) {
            if (!_resolution)
                return;
            for (const EligibleAddress& address : std::as_const(_resolution->eligible)) {
                if (address.addressId == id.toString()) {
                    // The menu is rebuilt by the choice: leave its handler first.
                    QTimer::singleShot(0, this, [this, address] { selectAddress(address); });
                    return;
                }
            }
        });
        _addressMenu = menu;
        _fromText = menu->shownText();
        from->addWidget(audienceBarLabelled(QStringLiteral("From"), menu, _fromLine));
    } else if (_resolution && _resolution->requiresEmail) {
        _fromText = kAudienceBarNoAddress;
        from->addWidget(problem(kAudienceBarNoAddress, false, _fromLine));
    } else if (_resolution) {
        _fromText = QStringLiteral("Delivered in Tolvik - no email will be sent.");
        from->addWidget(audienceBarText(_fromText, tokens.color(ColorRole::TextSecondary), _fromLine));
    }
    _fromLine->setVisible(!_inputs.mailAttachmentsBlocked && from->count() > 0);

    const bool fixedSubject = _inputs.mailSubject && !_inputs.mailSubject->isEmpty();
    _subjectText->setVisible(fixedSubject);
    _subjectText->setText(fixedSubject ? *_inputs.mailSubject : QString());
    _subjectField->setVisible(!fixedSubject);
    _subjectField->setEnabled(_inputs.enabled);
}

} // namespace tolvik
