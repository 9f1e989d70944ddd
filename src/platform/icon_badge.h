#pragma once

namespace tolvik {

// The number on the application's icon. Linux answers it with the launcher
// entry signal; tests record what was set.
class IconBadge
{
public:
    virtual ~IconBadge() = default;
    // 0 removes the number.
    virtual void setCount(int count) = 0;
};

} // namespace tolvik
