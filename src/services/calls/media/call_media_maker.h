#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallMediaClient;
enum class MediaDeviceKind;

// The devices the user picked for calls, asked each time capture or playback starts; none: the
// system's default.
using MediaDevicePicks = std::function<std::optional<QString>(MediaDeviceKind kind)>;

// Makes the media client an account's calls run over, at the account's first call. Answers none,
// with the reason in `whyNot`, when this computer cannot carry call media (a library or codec is
// missing). Filled by the program that links a media client; unset: calls have no media.
using CallMediaClientMaker =
    std::function<std::unique_ptr<CallMediaClient>(MediaDevicePicks picks, QString& whyNot)>;

} // namespace tolvik
