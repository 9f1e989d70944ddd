#include "galleries/composer/composer_audience_gallery.h"

#include "galleries/kit/gallery_page.h"
#include "screens/chat/composer/composer_audience_controls.h"
#include "models/mail/external_publish_exception.h"
#include "services/mail/mail_audience_service.h"
#include "utils/async/completer.h"
#include "widgets/chat/composer/composer_audience_bar.h"
#include "widgets/chat/composer/composer_audience_picker.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

EligibleAddress audienceGalleryAddress(const QString& id, const QString& address, const QString& name)
{
    EligibleAddress out;
    out.addressId = id;
    out.address = address;
    if (!name.isEmpty())
        out.displayName = name;
    return out;
}

// Answers by room id; "loading" never answers.
class AudienceGalleryMail final : public MailAudienceService
{
public:
    QCoro::Task<SendAddressResolution> sendAddresses(QString roomId, std::optional<QString>) override
    {
        SendAddressResolution answer;
        answer.requiresEmail = true;
        if (roomId == QLatin1String("loading")) {
            co_await _never.task();
        } else if (roomId == QLatin1String("error")) {
            throw ExternalPublishException(QStringLiteral("no_external_audience"));
        } else if (roomId == QLatin1String("free")) {
            answer.outcome = FromAddressOutcome::notRequired;
            answer.requiresEmail = false;
        } else if (roomId == QLatin1String("none")) {
            answer.outcome = FromAddressOutcome::noneEligible;
        } else if (roomId == QLatin1String("choice")) {
            answer.outcome = FromAddressOutcome::choiceRequired;
            answer.eligible = {audienceGalleryAddress(QStringLiteral("a1"), QStringLiteral("desk@acme.io"), QStringLiteral("Acme Desk")),
                               audienceGalleryAddress(QStringLiteral("a2"), QStringLiteral("sales@acme.io"), QString())};
        } else {
            answer.outcome = FromAddressOutcome::resolved;
            answer.eligible = {audienceGalleryAddress(QStringLiteral("a1"), QStringLiteral("desk@acme.io"), QStringLiteral("Acme Desk"))};
            answer.chosen = answer.eligible.first();
        }
        co_return answer;
    }

private:
    Completer<void> _never;
};

AudienceGalleryMail& audienceGalleryMail()
{
    static AudienceGalleryMail mail;
    return mail;
}

QLabel* audienceGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

std::unique_ptr<QWidget> createComposerAudiencePickerGallery()
{
    auto page = makeGalleryPage(QStringLiteral("composerAudiencePickerGallery"), QSize(640, 360));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    const QList<ComposerAudience> both = {ComposerAudience::internal, ComposerAudience::external};
    const auto add = [&](const std::function<void(ComposerAudiencePicker::Inputs&)>& shape) {
        ComposerAudiencePicker::Inputs inputs;
        inputs.roomId = QStringLiteral("gallery-room");
        inputs.roomDefault = ComposerAudience::external;
        inputs.offered = both;
        shape(inputs);
        auto* picker = new ComposerAudiencePicker(page.get());
        picker->setInputs(inputs);
        column->addWidget(picker);
    };
    add([](ComposerAudiencePicker::Inputs& in) { in.effective = ComposerAudience::external; });
    add([](ComposerAudiencePicker::Inputs& in) { in.effective = ComposerAudience::internal; });
    add([](ComposerAudiencePicker::Inputs& in) {
        in.effective = ComposerAudience::private_;
        in.roomDefault = ComposerAudience::internal;
        in.offered = {ComposerAudience::internal, ComposerAudience::private_};
        in.privateNames = {QStringLiteral("Maya Lind"), QStringLiteral("Scout")};
    });
    add([](ComposerAudiencePicker::Inputs& in) {
        in.effective = ComposerAudience::external;
        in.embedNames = ComposerEmbedNames{QStringLiteral("Northwind"), QStringLiteral("your team")};
    });
    add([](ComposerAudiencePicker::Inputs& in) {
        in.effective = ComposerAudience::internal;
        in.embedNames = ComposerEmbedNames{QStringLiteral("Northwind"), QStringLiteral("Acme")};
    });
    add([](ComposerAudiencePicker::Inputs& in) {
        in.effective = ComposerAudience::external;
        in.enabled = false;
    });
    column->addStretch(1);
    return page;
}

std::unique_ptr<QWidget> createComposerAudienceBarGallery()
{
    auto page = makeGalleryPage(QStringLiteral("composerAudienceBarGallery"), QSize(720, 760));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    const auto add = [&](const QString& room, const std::function<void(ComposerAudienceBar::Inputs&)>& shape) {
        ComposerAudienceBar::Inputs inputs;
        inputs.roomId = room;
        inputs.effective = ComposerAudience::external;
        if (shape)
            shape(inputs);
        auto* bar = new ComposerAudienceBar(composerAddressLoader(RoomAudienceCalls(nullptr, &audienceGalleryMail())), page.get());
        bar->setInputs(inputs);
        // The fixture answers at once; the page shows the answer, not the wait.
        if (room != QLatin1String("loading"))
            bar->resolveAddresses();
        column->addWidget(bar);
        return bar;
    };
    add(QStringLiteral("loading"), {});
    add(QStringLiteral("resolved"), {})->setSubjectText(QStringLiteral("Quote for the spring order"));
    add(QStringLiteral("choice"), {});
    add(QStringLiteral("free"), {});
    add(QStringLiteral("none"), {});
    add(QStringLiteral("error"), {});
    add(QStringLiteral("blocked"), [](ComposerAudienceBar::Inputs& in) { in.mailAttachmentsBlocked = true; });
    add(QStringLiteral("subject"), [](ComposerAudienceBar::Inputs& in) {
        in.mailSubject = QStringLiteral("Re: Spring order — delivery dates and the revised quote for all three sites");
    });
    auto* error = new ComposerErrorLine(page.get());
    error->setText(QStringLiteral("Send at most 10 files at a time."));
    column->addWidget(audienceGalleryCaption(QStringLiteral("Last e-mail send:"), page.get()));
    column->addWidget(error);
    column->addStretch(1);
    // "loading" starts its own check after the first frame.
    return page;
}

} // namespace tolvik
