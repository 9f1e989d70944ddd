#include "widgets/wallet/format_amount.h"

#include "utils/format/locale_format.h"

namespace tolvik {

QString formatAmount(qint64 amount)
{
    return formatInteger(amount);
}

} // namespace tolvik
