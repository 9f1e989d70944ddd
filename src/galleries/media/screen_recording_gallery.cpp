#include "galleries/media/screen_recording_gallery.h"

#include "core/config/countries.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "platform/host_channels.h"
#include "providers/capture/capture_engine_notifier.h"
#include "providers/state/state_container.h"
#include "screens/settings/capture_engine_card.h"
#include "utils/json/json.h"
#include "widgets/capture/display_picker.h"
#include "widgets/capture/screen_recording_pill.h"
#include "widgets/pickers/country_picker.h"
#include "widgets/ui/text/app_input.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

ScreenRecordingGallery::ScreenRecordingGallery(Shows shows, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen-recording-gallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(16);
    switch (shows) {
    case Shows::pills: {
        using Phase = ScreenRecordingPillView::Phase;
        const ScreenRecordingPillView views[] = {
            {Phase::starting, true, true, 0},
            {Phase::recording, true, true, 75'000},
            {Phase::recording, false, true, 12 * 60 * 1000},
            {Phase::recording, false, false, 29 * 60 * 1000 + 15'000},
            {Phase::stopping, true, true, 0},
        };
        for (const ScreenRecordingPillView& view : views) {
            auto* pill = new ScreenRecordingPill(this);
            pill->setView(view);
            column->addWidget(pill, 0, Qt::AlignHCenter);
        }
        break;
    }
    case Shows::captureCard: {
        // A host with storage nearly full and the engine recording.
        _host = std::make_unique<HostChannels>();
        _host->setHandler(QStringLiteral("tolvik/capture_engine"), [](QString method, Json) -> QCoro::Task<Json> {
            if (method == QLatin1String("getStorageStats"))
                co_return Json{{"usedMB", 9420}, {"maxMB", 10240}, {"frameCount", 18234}, {"audioSegmentCount", 311}};
            co_return Json(true);
        });
        HostChannels* host = _host.get();
        _root = std::make_unique<StateContainer>();
        _scope = std::make_unique<StateContainer>(
            *_root, std::vector<ProviderOverride>{captureEngineServiceProvider.overrideWith([host](StateContainer&) {
                                                      auto service = std::make_unique<CaptureEngineService>(*host);
                                                      service->initialize();
                                                      service->handleHostCall(QStringLiteral("onStateChanged"),
                                                                              Json{{"state", "recording"}});
                                                      return std::make_unique<CaptureEngineServiceHolder>(std::move(service));
                                                  }),
                                                  captureEngineProvider.inScope()});
        auto* card = new CaptureEngineCard(*_scope, this);
        card->setFixedWidth(520);
        column->addWidget(card, 0, Qt::AlignHCenter);
        break;
    }
    case Shows::displayPicker: {
        // Two screens drawn here, never grabbed: a wide one with a window on it and a tall one.
        const auto screenPicture = [](QSize size, QColor desk, QColor window) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(desk);
            QPainter painter(&picture);
            painter.fillRect(QRect(size.width() / 6, size.height() / 5, size.width() / 2, size.height() / 2), window);
            painter.fillRect(QRect(0, size.height() - 8, size.width(), 8), QColor(20, 20, 24));
            return picture;
        };
        const QList<RecordableDisplay> displays{
            {QStringLiteral("HDMI-1"), QRect(0, 0, 2560, 1440), screenPicture(QSize(240, 135), QColor(58, 96, 148), QColor(236, 238, 242))},
            {QStringLiteral("DP-2"), QRect(2560, 0, 1080, 1920), screenPicture(QSize(76, 135), QColor(96, 64, 128), QColor(250, 250, 250))},
        };
        auto* picker = new DisplayPicker(displays, this);
        column->addSpacing(24);
        column->addWidget(picker, 0, Qt::AlignHCenter);
        column->addStretch(1);
        break;
    }
    case Shows::countrySheet: {
        const QList<Country>& all = countries();
        std::optional<Country> current;
        for (const Country& country : all) {
            if (country.code == QLatin1String("IN"))
                current = country;
        }
        auto* picker = new CountryPickerList(current, this);
        picker->searchField()->setText(QStringLiteral("in"));
        picker->setFixedHeight(280);
        column->addWidget(picker, 0, Qt::AlignHCenter);
        auto* empty = new CountryPickerList(std::nullopt, this);
        empty->searchField()->setText(QStringLiteral("zzz"));
        empty->setFixedHeight(140);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        break;
    }
    }
    column->addStretch(1);
}

ScreenRecordingGallery::~ScreenRecordingGallery() = default;

} // namespace tolvik
