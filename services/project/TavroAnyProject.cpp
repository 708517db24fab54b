/*
 * Finds the key that holds a project file's document, preferring "document" over "mixerJob", and
 * reports the key used.
 */
#include "TavroAnyProject.h"

const TavroJson::Json& TavroAnyProject::documentJson(const TavroJson::Json& file, const char** key)
{
    if (!file.is_object())
        TavroJson::throwTypeMismatch("object", file);
    const char* found = file.contains(documentKey) ? documentKey : legacyDocumentKey;
    if (key)
        *key = found;
    return TavroJson::member(file, found);
}
