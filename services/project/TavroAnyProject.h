#pragma once

#include "TavroJson.h"
#include "project/TavroProjectDocument.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// A project over a document of any type, as the project view model sees it;
// TavroProject<T> is the one for a host's document type T.
//
// The file form is an object with the single key "document" holding the
// document's own JSON form. Older files hold it under "mixerJob", which is read
// when "document" is absent and never written.
class TavroAnyProject {
public:
    static constexpr const char* documentKey = "document";
    static constexpr const char* legacyDocumentKey = "mixerJob";

    virtual ~TavroAnyProject() = default;

    virtual bool isModified() const = 0;
    virtual bool canClose() const = 0;
    // False for a document type that cannot tell.
    virtual bool isEmpty() const = 0;
    // Passes `progress` to the document's own load and fails as it does.
    virtual QCoro::Task<void> load(TavroLoadProgress progress) = 0;
    // {"document": <the document>}.
    virtual TavroJson::Json toJson() const = 0;

    // Calls markSaved() on the document itself: the project keeps no saved state
    // of its own, and the view model marks the document after a write.
    virtual void markDocumentSaved() = 0;

    // The document's value in a project file: "document" when the object has
    // it, else "mixerJob". Throws DecodingError: typeMismatch for a file that is
    // not an object, keyNotFound for "mixerJob" when neither key is there.
    static const TavroJson::Json& documentJson(const TavroJson::Json& file, const char** key = nullptr);

protected:
    TavroAnyProject() = default;
    TavroAnyProject(const TavroAnyProject&) = delete;
    TavroAnyProject& operator=(const TavroAnyProject&) = delete;
};

// How the project view model makes projects of the host's document type
// without naming it: see TavroProject<T>::factory().
struct TavroProjectFactory {
    // A project over a new, empty document.
    std::function<std::shared_ptr<TavroAnyProject>()> newProject;
    // A project read from a file's JSON; throws as the decoding does.
    std::function<std::shared_ptr<TavroAnyProject>(const TavroJson::Json&)> decode;
};
