#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

// The plain name of a value type as failure lines print it: "GainConfig",
// "Array<GainConfig>". A record names itself with `static QString typeName()`.
template <typename T> struct TavroTypeName {
    static QString name() { return T::typeName(); }
};

template <typename T> struct TavroTypeName<QList<T>> {
    static QString name() { return QStringLiteral("Array<") + TavroTypeName<T>::name() + QLatin1Char('>'); }
};

#define TAVRO_PLAIN_TYPE_NAME(Type, Name)                                                                    \
    template <> struct TavroTypeName<Type> {                                                                 \
        static QString name() { return QStringLiteral(Name); }                                               \
    };

TAVRO_PLAIN_TYPE_NAME(QString, "String")
TAVRO_PLAIN_TYPE_NAME(bool, "Bool")
TAVRO_PLAIN_TYPE_NAME(qint64, "Int")
TAVRO_PLAIN_TYPE_NAME(float, "Float")
TAVRO_PLAIN_TYPE_NAME(double, "Double")
TAVRO_PLAIN_TYPE_NAME(QUuid, "UUID")
TAVRO_PLAIN_TYPE_NAME(QUrl, "URL")
TAVRO_PLAIN_TYPE_NAME(QByteArray, "Data")

#undef TAVRO_PLAIN_TYPE_NAME
