#include "widgets/embeds/embed_links_section.h"

#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kEmbedLinkGlyph = 0xE102; // link

// The confirmation closes either way; a failure is told in the snack bar.
QCoro::Task<void> unlinkReporting(QPointer<EmbedLinksSection> section, EmbedLinksSection::Unlink unlink,
                                  EmbedLink link)
{
    if (!unlink)
        co_return;
    QCoro::Task<std::optional<QString>> sent = unlink(link);
    const std::optional<QString> failure = co_await std::move(sent);
    if (!failure || !section)
        co_return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(section->window()))
        snacks->show({QStringLiteral("Couldn't unlink. ") + *failure, {}, {}, 4000});
}

} // namespace

EmbedLinksSection::EmbedLinksSection(const QString& header, QWidget* parent) : QWidget(parent), _header(header)
{
    setObjectName(QStringLiteral("embed-links-section"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    rebuild();
}

void EmbedLinksSection::setView(const EmbedLinksView& view)
{
    if (view == _view)
        return;
    _view = view;
    rebuild();
}

QString EmbedLinksSection::confirmTitle(const EmbedLink& link)
{
    return QStringLiteral("Unlink ") + link.shownName() + QLatin1Char('?');
}

QString EmbedLinksSection::confirmMessage(const EmbedLink& link)
{
    return QStringLiteral("Its chats leave Tolvik and stay in ") + link.shownName() + QStringLiteral(" only.");
}

void EmbedLinksSection::rebuild()
{
    if (_body) {
        _body->hide();
        _body->deleteLater();
        _body = nullptr;
    }
    const bool shown = _view.featureOn && (_view.error || !_view.links.isEmpty());
    setVisible(shown);
    if (!shown)
        return;

    _body = new QWidget(this);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 12);
    body->setSpacing(8);
    auto* heading = new QWidget(_body);
    auto* headingLine = new QHBoxLayout(heading);
    headingLine->setContentsMargins(0, 0, 0, 0);
    headingLine->setSpacing(6);
    headingLine->addWidget(new SectionLabel(_header, SectionLabelDensity::panel, std::nullopt, heading));
    headingLine->addWidget(new AlphaTag(true, heading));
    headingLine->addStretch(1);
    body->addWidget(heading);

    auto* content = new QWidget(_body);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (_view.error) {
        // The held links are not shown beside a failure: they may be stale.
        auto* failure = new SettingsLoadFailure(QStringLiteral("Couldn't load your linked products."), _view.loading,
                                                true, content);
        failure->setObjectName(QStringLiteral("embed-links-failure"));
        connect(failure, &SettingsLoadFailure::retryRequested, this, &EmbedLinksSection::retryRequested);
        rows->addWidget(failure);
    } else {
        for (qsizetype i = 0; i < _view.links.size(); ++i) {
            const EmbedLink& link = _view.links[i];
            if (i > 0)
                rows->addWidget(new SettingsDivider(SettingsDividerInset::icon, content));
            auto* unlink = new AppButton(QStringLiteral("Unlink"));
            unlink->setVariant(AppButtonVariant::outline);
            unlink->setSize(AppButtonSize::sm);
            auto* title = new SettingsText(link.shownName(), SettingsText::Role::body);
            title->setTextFormat(Qt::PlainText);
            auto* row = new SettingsRow(title, new SettingsRowIcon(kEmbedLinkGlyph), link.detail(), unlink,
                                        SettingsRow::defaultPadding(), content);
            row->setObjectName(QStringLiteral("embed-link-") + link.embedId);
            connect(unlink, &AppInteraction::tapped, this, [this, link] {
                spawn(confirmUnlink(link), "embeds.unlink");
            });
            rows->addWidget(row);
        }
    }
    body->addWidget(new SettingsCard(content, _body));
    _column->addWidget(_body);
    _body->show();
}

QCoro::Task<void> EmbedLinksSection::confirmUnlink(EmbedLink link)
{
    QPointer<EmbedLinksSection> self(this);
    Unlink unlink = _unlink;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [self, unlink, link] { return unlinkReporting(self, unlink, link); };
    QCoro::Task<bool> asked =
        confirmAdaptive(this, confirmTitle(link), confirmMessage(link), QStringLiteral("Unlink"), std::move(options));
    co_await std::move(asked);
}

} // namespace tolvik
