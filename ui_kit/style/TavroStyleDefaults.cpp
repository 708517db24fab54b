#include "TavroStyleDefaults.h"

#include <QQmlEngine>

TavroStyleDefaults* TavroStyleDefaults::create(QQmlEngine*, QJSEngine*)
{
    // One per engine, which owns it; the values it hands out are shared by the process.
    return new TavroStyleDefaults;
}
