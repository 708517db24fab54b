/*
 * Lists a JSON object's keys, in iteration order, as Qt strings.
 */
#include "TestJson.h"

namespace TestSupport {

QStringList keysOf(const TavroJson::Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace TestSupport
