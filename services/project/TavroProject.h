#pragma once

#include "project/TavroAnyProject.h"
#include "project/TavroProjectDocument.h"

#include <memory>
#include <type_traits>
#include <utility>

// The project of a host's document type T: one document, fixed at creation,
// to which it forwards the workflow's questions and the load. The document's
// markSaved() is left to the view model. Held by shared pointer (a reference
// type); subclasses may override the forwards.
template <TavroProjectDocument T> class TavroProject : public TavroAnyProject {
public:
    explicit TavroProject(std::shared_ptr<T> document) : m_document(std::move(document)) {}

    // Reads a project file's JSON (see TavroAnyProject). A "document" that does
    // not decode fails the whole read: "mixerJob" is then not tried.
    static std::shared_ptr<TavroProject> fromJson(const TavroJson::Json& file)
    {
        const char* key = nullptr;
        const TavroJson::Json& value = documentJson(file, &key);
        try {
            return std::make_shared<TavroProject>(decodeDocument(value));
        } catch (const TavroJson::DecodingError& e) {
            throw e.nested(QString::fromUtf8(key));
        }
    }

    // The view model's factory for this document type; `documentFactory` makes
    // the document of a new project.
    static TavroProjectFactory factory(std::function<std::shared_ptr<T>()> documentFactory)
    {
        TavroProjectFactory made;
        made.newProject = [documentFactory =
                               std::move(documentFactory)]() -> std::shared_ptr<TavroAnyProject> {
            return std::make_shared<TavroProject>(documentFactory());
        };
        made.decode = [](const TavroJson::Json& file) -> std::shared_ptr<TavroAnyProject> {
            return fromJson(file);
        };
        return made;
    }

    const std::shared_ptr<T>& document() const { return m_document; }

    bool isModified() const override { return m_document->isModified(); }
    bool canClose() const override { return m_document->canClose(); }
    bool isEmpty() const override
    {
        if constexpr (TavroEmptyCheckable<T>)
            return m_document->isEmpty();
        else
            return false;
    }

    QCoro::Task<void> load(TavroLoadProgress progress) override
    {
        // The document stays alive while it loads, even when the project goes.
        const std::shared_ptr<T> document = m_document;
        co_await document->load(std::move(progress));
    }

    TavroJson::Json toJson() const override
    {
        TavroJson::Json file = TavroJson::Json::object();
        file[documentKey] = m_document->toJson();
        return file;
    }

    void markDocumentSaved() override { m_document->markSaved(); }

private:
    static std::shared_ptr<T> decodeDocument(const TavroJson::Json& value)
    {
        using Decoded = decltype(T::fromJson(value));
        if constexpr (std::is_convertible_v<Decoded, std::shared_ptr<T>>)
            return T::fromJson(value);
        else
            return std::make_shared<T>(T::fromJson(value));
    }

    std::shared_ptr<T> m_document;
};
