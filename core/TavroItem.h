#pragma once

#include "TavroPaths.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <concepts>

// What a list element offers: an `id` that identifies it within a list, three
// display texts and the file it stands for. Each may be a data member or a
// const member function of that name, so value records keep plain fields.
namespace TavroItemFields {

// clang-format off
#define TAVRO_ITEM_FIELD(name, Type)                                                                         \
    template <typename T>                                                                                    \
    concept has_##name = requires(const T& t) { { t.name() } -> std::convertible_to<Type>; } ||              \
                         requires(const T& t) { { t.name } -> std::convertible_to<Type>; };                  \
    template <typename T>                                                                                    \
        requires has_##name<T>                                                                               \
    Type name(const T& t)                                                                                    \
    {                                                                                                        \
        if constexpr (requires { t.name(); })                                                                \
            return t.name();                                                                                 \
        else                                                                                                 \
            return t.name;                                                                                   \
    }
// clang-format on

TAVRO_ITEM_FIELD(id, QUuid)
TAVRO_ITEM_FIELD(title, QString)
TAVRO_ITEM_FIELD(subtitle, QString)
TAVRO_ITEM_FIELD(detail, QString)
TAVRO_ITEM_FIELD(url, QUrl)

#undef TAVRO_ITEM_FIELD

// The last path component of the element's URL.
template <typename T> QString fileName(const T& t)
{
    return TavroPaths::lastPathComponent(url(t));
}

// The path extension of the element's URL.
template <typename T> QString fileExtension(const T& t)
{
    return TavroPaths::pathExtension(TavroPaths::lastPathComponent(url(t)));
}

} // namespace TavroItemFields

// A list element: a copyable value with equality and the five item fields.
template <typename T>
concept TavroItem = std::copyable<T> && std::equality_comparable<T> && TavroItemFields::has_id<T> &&
    TavroItemFields::has_title<T> && TavroItemFields::has_subtitle<T> && TavroItemFields::has_detail<T> &&
    TavroItemFields::has_url<T>;
