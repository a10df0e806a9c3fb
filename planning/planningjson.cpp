/*
 * Shared JSON helpers for the planning records: a lenient string lookup, a strict whole-number
 * reader and fresh record ids.
 */
#include "planningjson.h"

#include <QUuid>

#include <cmath>
#include <limits>

namespace PlanningJson {

QString text(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString();
}

std::optional<int> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // For example, 3.0 gives 3, while 2.5, infinity or 3e10 give nothing. The range is checked
    // before the cast, so the cast cannot overflow.
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(number);
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace PlanningJson
