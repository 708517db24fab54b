#pragma once

#include "style/TavroStyleValue.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The shared style values for QML: `TavroStyleDefaults.application` is what the
// application installs at its window; `defaultStyle` is what views read where
// nothing is installed.
class TavroStyleDefaults : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TavroStyleValue* defaultStyle READ defaultStyle CONSTANT)
    Q_PROPERTY(TavroStyleValue* application READ application CONSTANT)

public:
    static TavroStyleDefaults* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    TavroStyleValue* defaultStyle() const { return TavroStyleValue::defaultStyle(); }
    TavroStyleValue* application() const { return TavroStyleValue::application(); }

private:
    using QObject::QObject;
};
