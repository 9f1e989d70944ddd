// Notification payloads: pushed alerts, their targets, notification settings
// and the tray's rows.
#include "support/fuzz_support.h"

#include "models/notifications/alert_frame.h"
#include "models/notifications/notification_settings.h"
#include "models/notifications/notification_target.h"
#include "models/notifications/notification_tray_rows.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> payload = tolvik::fuzz::json(data, size);
    if (!payload)
        return 0;
    if (const auto alert = tolvik::AlertFrame::fromPush(*payload))
        (void)alert->isRoomAlert();
    (void)tolvik::NotificationTarget::fromData(*payload);
    (void)tolvik::TrashNotification::fromRow(*payload);
    (void)tolvik::RestoreCall::fromRow(*payload);
    try {
        (void)tolvik::NotificationSettings::fromJson(*payload);
    } catch (const tolvik::NotificationSettingsFormatError&) {
        // Its documented refusal of a malformed object.
    }
    return 0;
}
