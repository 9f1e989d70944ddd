#include "screens/room_info/room_access/access_preview_panel.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace tolvik {

namespace {

QString accessPreviewCount(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QString accessPreviewPeople(qint64 count)
{
    return accessPreviewCount(count, QStringLiteral("person"), QStringLiteral("people"));
}

// A box of rounded corners filled by a colour read at paint time.
class AccessPreviewBox final : public QWidget
{
public:
    AccessPreviewBox(std::function<QColor()> fill, QWidget* parent) : QWidget(parent), _fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    std::function<QColor()> _fill;
};

QLabel* accessPreviewLabel(const QString& text, Qt::TextFormat format, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    label->setWordWrap(true);
    label->setFont(AppleTypography::createTextTheme(currentTokens().brightness).bodySmall.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

// Remote names go in escaped; only our own markup is rich.
QString accessPreviewLineHtml(const AccessPreviewLine& line, const QColor& emphasis)
{
    QString html;
    for (const AccessPreviewSpan& span : line) {
        const QString text = span.text.toHtmlEscaped();
        if (span.emphasised)
            html += QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>")
                        .arg(emphasis.name(QColor::HexArgb), text);
        else
            html += text;
    }
    return html;
}

} // namespace

QHash<QString, QString> accessPreviewNameLookup(const QMap<QString, QList<ChatParticipant>>& rosters,
                                                const UserCacheState& users)
{
    QHash<QString, QString> cached;
    for (const User& user : users.users)
        cached.insert(user.id, user.displayName.trimmed());
    QHash<QString, QString> names;
    for (auto room = rosters.cbegin(); room != rosters.cend(); ++room) {
        for (const ChatParticipant& participant : room.value()) {
            if (names.contains(participant.id))
                continue;
            QString candidate = participant.name;
            if (!isAgentActor(participant.actorKind)) {
                const QString cachedName = cached.value(participant.id);
                if (!cachedName.isEmpty())
                    candidate = cachedName;
            }
            if (!candidate.isEmpty())
                names.insert(participant.id, candidate);
        }
    }
    return names;
}

std::optional<QString> accessPreviewNamesOf(const QStringList& ids, const QHash<QString, QString>& names)
{
    QStringList found;
    for (const QString& id : ids) {
        const auto name = names.constFind(id);
        if (name != names.cend())
            found.append(*name);
    }
    if (found.isEmpty())
        return std::nullopt;
    const QStringList taken = found.mid(0, 3);
    const QString joined = taken.join(QStringLiteral(", "));
    if (taken.size() >= ids.size())
        return joined;
    return joined + QStringLiteral(" and ") + QString::number(ids.size() - taken.size()) + QStringLiteral(" more");
}

QList<AccessPreviewLine> accessPreviewLines(const AccessPreviewPanelInputs& inputs,
                                            const QHash<QString, QString>& names)
{
    QList<AccessPreviewLine> lines;
    if (!inputs.preview)
        return lines;
    const AccessPreview& preview = *inputs.preview;

    const QStringList& gaining = preview.actorsGainingAccess;
    if (gaining.isEmpty()) {
        if (inputs.audienceName)
            lines.append({{QStringLiteral("Everyone in ") + *inputs.audienceName + QStringLiteral(" can already see ") +
                           inputs.subjectLabel + QLatin1Char('.')}});
        else
            lines.append({{QStringLiteral("Everyone there can already see ") + inputs.subjectLabel + QLatin1Char('.')}});
    } else {
        const QString middle = inputs.directGrant || !inputs.audienceName
                                   ? QStringLiteral(" will gain access to ")
                                   : QStringLiteral(" in ") + *inputs.audienceName + QStringLiteral(" will gain access to ");
        const std::optional<QString> named = accessPreviewNamesOf(gaining, names);
        lines.append({{accessPreviewPeople(gaining.size()), true},
                      {middle},
                      {accessPreviewCount(preview.messagesBecomingVisible, QStringLiteral("message"),
                                          QStringLiteral("messages")),
                       true},
                      {named ? QStringLiteral(". ") + *named + QLatin1Char('.') : QStringLiteral(".")}});
    }

    const QStringList& losing = preview.actorsLosingAccess;
    if (!losing.isEmpty()) {
        const std::optional<QString> named = accessPreviewNamesOf(losing, names);
        lines.append({{accessPreviewPeople(losing.size()), true},
                      {named ? QStringLiteral(" will lose access to them. ") + *named + QLatin1Char('.')
                             : QStringLiteral(" will lose access to them.")}});
    }

    const qsizetype unpinned = preview.unpinnedMessageIds.size();
    if (unpinned == 1)
        lines.append({{QStringLiteral("A pinned message will be unpinned.")}});
    else if (unpinned > 1)
        lines.append({{QString::number(unpinned) + QStringLiteral(" pinned messages will be unpinned.")}});

    if (inputs.gainNote && !gaining.isEmpty())
        lines.append({{*inputs.gainNote}});
    return lines;
}

QString accessPreviewLineText(const AccessPreviewLine& line)
{
    QString text;
    for (const AccessPreviewSpan& span : line)
        text += span.text;
    return text;
}

AccessPreviewPanel::AccessPreviewPanel(StateContainer* state, QWidget* parent) : QWidget(parent), _state(state)
{
    setUp();
}

AccessPreviewPanel::AccessPreviewPanel(QHash<QString, QString> names, QWidget* parent)
    : QWidget(parent), _fixedNames(std::move(names))
{
    setUp();
}

void AccessPreviewPanel::setUp()
{
    setObjectName(QStringLiteral("accessPreviewPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_state) {
        // Names fill in as rosters arrive and users reach the cache; the
        // chat holder is only watched, never created here.
        if (_state->contains(chatProvider))
            listen(select(_state->read(chatProvider), &ChatState::participantsByChatId), this,
                   [this](const RoomRosterMap&) { rebuild(); });
        listen(_state->read(userCacheProvider), this, [this](const UserCacheState&) { rebuild(); });
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuild(); });
    rebuild();
}

void AccessPreviewPanel::setInputs(AccessPreviewPanelInputs inputs)
{
    _inputs = std::move(inputs);
    rebuild();
}

QHash<QString, QString> AccessPreviewPanel::currentNames() const
{
    if (_fixedNames)
        return *_fixedNames;
    if (!_state)
        return {};
    RoomRosterMap rosters;
    if (_state->contains(chatProvider))
        rosters = _state->read(chatProvider).state().participantsByChatId;
    return accessPreviewNameLookup(rosters, _state->read(userCacheProvider).state());
}

void AccessPreviewPanel::rebuild()
{
    delete _content;
    _content = nullptr;
    _shownTexts.clear();
    const AppTokens& tokens = currentTokens();

    if (_inputs.errorText) {
        _shown = Shown::error;
        auto* box = new AccessPreviewBox([] {
            QColor fill = currentTokens().colors.destructive;
            fill.setAlphaF(0.10f);
            return fill;
        }, this);
        box->setObjectName(QStringLiteral("accessPreviewError"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 10, 12, 10);
        column->addWidget(accessPreviewLabel(*_inputs.errorText, Qt::PlainText, tokens.colors.destructive, box));
        _shownTexts = {*_inputs.errorText};
        _content = box;
    } else if (_inputs.loading) {
        _shown = Shown::loading;
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("accessPreviewLoading"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, row);
        spinner->setColor(tokens.colors.secondaryLabel);
        line->addWidget(spinner, 0, Qt::AlignVCenter);
        const QString text = QStringLiteral("Checking who would get access\u2026");
        line->addWidget(accessPreviewLabel(text, Qt::PlainText, tokens.colors.secondaryLabel, row), 1,
                        Qt::AlignVCenter);
        _shownTexts = {text};
        _content = row;
    } else if (!_inputs.preview) {
        _shown = Shown::nothing;
    } else {
        _shown = Shown::sentences;
        auto* box = new AccessPreviewBox([] { return currentTokens().ink(InkStep::ink05); }, this);
        box->setObjectName(QStringLiteral("accessPreviewSentences"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(4);
        for (const AccessPreviewLine& line : accessPreviewLines(_inputs, currentNames())) {
            column->addWidget(accessPreviewLabel(accessPreviewLineHtml(line, tokens.colors.label), Qt::RichText,
                                                 tokens.colors.secondaryLabel, box));
            _shownTexts.append(accessPreviewLineText(line));
        }
        _content = box;
    }
    if (_content)
        static_cast<QVBoxLayout*>(layout())->addWidget(_content);
    updateGeometry();
}

} // namespace tolvik
