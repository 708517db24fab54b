#pragma once

#include "TavroJson.h"

#include <concepts>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// What a host's document type serves so that a TavroProject can hold it.

// Told the share loaded (0 to 1) while a document loads; answers, once it has
// decided, whether the load should stop.
using TavroLoadProgress = std::function<QCoro::Task<bool>(float)>;

// Finishes loading a decoded document (for example reading the media it names);
// fails by throwing.
template <typename T>
concept TavroLoadable = requires(T& document, TavroLoadProgress progress)
{
    {
        document.load(progress)
        } -> std::same_as<QCoro::Task<void>>;
};

// Has changes that are not saved, until markSaved() after a write.
template <typename T>
concept TavroModifiedCheckable = requires(T& document, const T& constDocument)
{
    {
        constDocument.isModified()
        } -> std::convertible_to<bool>;
    document.markSaved();
};

// False while the document must not be replaced or closed (busy).
template <typename T>
concept TavroCloseable = requires(const T& document)
{
    {
        document.canClose()
        } -> std::convertible_to<bool>;
};

// Holds nothing worth saving. Optional: a document without it counts as not empty.
template <typename T>
concept TavroEmptyCheckable = requires(const T& document)
{
    {
        document.isEmpty()
        } -> std::convertible_to<bool>;
};

// Its own JSON form: `toJson()`, and a static `fromJson()` that throws on a
// malformed form and gives the document by value or as a shared pointer.
template <typename T>
concept TavroJsonCodable = requires(const T& document, const TavroJson::Json& json)
{
    {
        document.toJson()
        } -> std::convertible_to<TavroJson::Json>;
    requires std::convertible_to<decltype(T::fromJson(json)), std::shared_ptr<T>> ||
        std::constructible_from<T, decltype(T::fromJson(json))>;
};

template <typename T>
concept TavroProjectDocument =
    TavroCloseable<T> && TavroLoadable<T> && TavroModifiedCheckable<T> && TavroJsonCodable<T>;
