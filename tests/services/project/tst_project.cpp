/*
 * Tests the generic project wrapper TavroProject, its type-erased base TavroAnyProject, its
 * factory, and TavroProjectFile, using small document types defined here. Each test wraps a shared
 * document pointer in a project and checks four things. Decoding prefers the "document" key and
 * uses the older "mixerJob" key only when "document" is absent. Writing emits only "document".
 * isModified, canClose and isEmpty read the document at each call. load passes progress and errors
 * through. The static_asserts fix which local types satisfy the TavroProjectDocument and
 * TavroEmptyCheckable concepts, so a change to either concept fails to compile here first.
 */
#include "TavroError.h"
#include "TestAwait.h"
#include "TestJson.h"
#include "project/TavroProject.h"
#include "project/TavroProjectFile.h"

#include <QTemporaryDir>
#include <QtTest>

using TavroJson::DecodingError;
using TavroJson::Json;

namespace {

// A document with a name as its whole JSON form, and a load that does what the
// test gives it.
class NamedDocument {
public:
    // The default is an empty name, which the factory lambdas in the file tests rely on when they
    // make a fresh document.
    explicit NamedDocument(QString name = {}) : name(std::move(name)) {}

    QString name;
    // Tests flip these two through the shared pointer after the project is built, to show the
    // project asks on every call instead of caching.
    bool modified = false;
    bool closable = true;
    // Unset means load finishes at once; a test sets it to report progress, throw, or both.
    std::function<QCoro::Task<void>(TavroLoadProgress)> loader;

    bool isModified() const { return modified; }
    void markSaved() { modified = false; }
    bool canClose() const { return closable; }
    QCoro::Task<void> load(TavroLoadProgress progress)
    {
        if (loader)
            co_await loader(std::move(progress));
    }
    // The whole JSON form is {"name": name}, which the exact dump comparison in
    // olderFileIsWrittenWithTheCurrentKey depends on.
    Json toJson() const
    {
        Json json = Json::object();
        json["name"] = name;
        return json;
    }
    // A missing or mistyped "name" makes TavroJson::field throw; the decode rows expect that as
    // keyNotFound with the path document, name.
    static NamedDocument fromJson(const Json& json)
    {
        return NamedDocument(TavroJson::field<QString>(json, "name"));
    }
};

// The same with isEmpty, decoded to a shared pointer.
class EmptyCheckedDocument : public NamedDocument {
public:
    using NamedDocument::NamedDocument;
    bool empty = false;
    bool isEmpty() const { return empty; }
    // Returns a shared pointer where NamedDocument returns by value; the static_asserts below show
    // that both return forms meet TavroProjectDocument.
    static std::shared_ptr<EmptyCheckedDocument> fromJson(const Json& json)
    {
        return std::make_shared<EmptyCheckedDocument>(TavroJson::field<QString>(json, "name"));
    }
};

// Has every member NamedDocument has except canClose and the name field, so the last static_assert
// shows canClose is required.
struct NotCloseable {
    bool isModified() const { return false; }
    void markSaved() {}
    QCoro::Task<void> load(TavroLoadProgress) { co_return; }
    Json toJson() const { return {}; }
    static NotCloseable fromJson(const Json&) { return {}; }
};

// NamedDocument lacks isEmpty and so is not TavroEmptyCheckable; forwardsTheDocumentsAnswers
// expects such a project to report not empty.
static_assert(TavroProjectDocument<NamedDocument>);
static_assert(!TavroEmptyCheckable<NamedDocument>);
static_assert(TavroProjectDocument<EmptyCheckedDocument> && TavroEmptyCheckable<EmptyCheckedDocument>);
static_assert(!TavroProjectDocument<NotCloseable>);

using TestSupport::keysOf;

} // namespace

class TestProject : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void olderFileIsWrittenWithTheCurrentKey();
    void forwardsTheDocumentsAnswers();
    void loadPassesProgressAndErrorsThrough();
    void factoryMakesAndReadsProjects();
    void fileRoundTrip();
    void fileFailures();
};

// Each row is the file bytes, the document name expected (empty when decoding must throw), the
// DecodingError kind (-1 when none) and its coding path.
void TestProject::decode_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name"); // empty: the read fails
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("codingPath");
    // The sentinel for rows that decode; decode checks it on the success branch.
    const int none = -1;
    QTest::newRow("both keys: document wins")
        << QByteArray(R"({"document":{"name":"A"},"mixerJob":{"name":"B"}})") << "A" << none << QStringList();
    QTest::newRow("older file") << QByteArray(R"({"mixerJob":{"name":"B"}})") << "B" << none << QStringList();
    // Once "document" is present, a broken one is reported and "mixerJob" is never tried as a
    // fallback.
    QTest::newRow("bad document, good mixerJob: not tried")
        << QByteArray(R"({"document":{"title":"A"},"mixerJob":{"name":"B"}})") << ""
        << int(DecodingError::Kind::keyNotFound) << QStringList{"document", "name"};
    QTest::newRow("document of the wrong type")
        << QByteArray(R"({"document":7,"mixerJob":{"name":"B"}})") << ""
        << int(DecodingError::Kind::typeMismatch) << QStringList{"document"};
    // With neither key, the error names "mixerJob", the key looked up last.
    QTest::newRow("neither key") << QByteArray("{}") << "" << int(DecodingError::Kind::keyNotFound)
                                 << QStringList{"mixerJob"};
    QTest::newRow("not an object") << QByteArray("[]") << "" << int(DecodingError::Kind::typeMismatch)
                                   << QStringList();
}

// Either branch checks the row: success demands kind -1, and a DecodingError demands an empty
// expected name plus a matching kind and path.
void TestProject::decode()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QStringList, codingPath);
    const Json json = TavroJson::parse(file);
    try {
        const auto project = TavroProject<NamedDocument>::fromJson(json);
        QCOMPARE(project->document()->name, name);
        QCOMPARE(kind, -1);
    } catch (const DecodingError& e) {
        // A row that expected a name but threw fails here and prints the error's description.
        QVERIFY2(name.isEmpty(), qPrintable(e.description()));
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.codingPath(), codingPath);
    }
}

// An old file read through "mixerJob" is written back under "document" only, with the document's
// JSON unchanged.
void TestProject::olderFileIsWrittenWithTheCurrentKey()
{
    const auto project =
        TavroProject<NamedDocument>::fromJson(TavroJson::parse(R"({"mixerJob":{"name":"B"}})"));
    const Json written = project->toJson();
    QCOMPARE(keysOf(written), QStringList{"document"});
    QCOMPARE(TavroJson::dump(written), QByteArray(R"({"document":{"name":"B"}})"));
}

void TestProject::forwardsTheDocumentsAnswers()
{
    auto plain = std::make_shared<NamedDocument>("A");
    TavroProject<NamedDocument> project(plain);
    // NamedDocument has no isEmpty, so the project answers false.
    QVERIFY(!project.isEmpty()); // cannot tell: not empty
    QVERIFY(!project.isModified());
    QVERIFY(project.canClose());
    // The project sees these changes made through the caller's pointer, so it reads the document
    // it was given rather than a copy.
    plain->modified = true;
    plain->closable = false;
    QVERIFY(project.isModified());
    QVERIFY(!project.canClose());
    // markDocumentSaved reaches the document's markSaved, which clears the flag.
    project.markDocumentSaved();
    QVERIFY(!plain->modified);

    auto checked = std::make_shared<EmptyCheckedDocument>("E");
    TavroProject<EmptyCheckedDocument> emptyAware(checked);
    QVERIFY(!emptyAware.isEmpty());
    checked->empty = true;
    QVERIFY(emptyAware.isEmpty());
    // The type-erased base gives the same isEmpty answer as the typed project.
    const TavroAnyProject& erased = emptyAware;
    QVERIFY(erased.isEmpty());
}

void TestProject::loadPassesProgressAndErrorsThrough()
{
    auto document = std::make_shared<NamedDocument>("A");
    std::optional<bool> answerSeen;
    // The loader reports 0.5, records what the progress callback answered, then throws, so one run
    // checks both directions.
    document->loader = [&answerSeen](TavroLoadProgress progress) -> QCoro::Task<void> {
        answerSeen = co_await progress(0.5f);
        throw TavroError::userCancelled();
    };
    auto project = std::make_shared<TavroProject<NamedDocument>>(document);
    QList<float> reported;
    // The callback records each value and always answers true; answerSeen then shows that answer
    // reached the document.
    const auto progress = [&reported](float value) -> QCoro::Task<bool> {
        reported.append(value);
        co_return true;
    };
    try {
        TestSupport::await(project->load(progress));
        QFAIL("the load should fail");
    } catch (const TavroError& e) {
        // The document's TavroError reaches the caller unchanged.
        QCOMPARE(e, TavroError::userCancelled());
    }
    QCOMPARE(reported, QList<float>{0.5f});
    QCOMPARE(answerSeen, std::optional<bool>(true));

    // The project may go while its document loads.
    document->loader = [](TavroLoadProgress progress) -> QCoro::Task<void> { co_await progress(1.0f); };
    // The load task is started, then the last pointer to the project is dropped before the task is
    // awaited. The task still finishes, and its second report, 1.0, joins the earlier 0.5, giving
    // two entries.
    QCoro::Task<void> running = project->load(progress);
    project.reset();
    TestSupport::await(std::move(running));
    QCOMPARE(reported.size(), 2);
}

void TestProject::factoryMakesAndReadsProjects()
{
    int made = 0;
    // The factory keeps the maker; newProject calls it once per project, which the made counter
    // proves.
    const TavroProjectFactory factory = TavroProject<EmptyCheckedDocument>::factory([&made] {
        ++made;
        auto document = std::make_shared<EmptyCheckedDocument>("new");
        document->empty = true;
        return document;
    });
    const auto fresh = factory.newProject();
    QCOMPARE(made, 1);
    QVERIFY(fresh->isEmpty());
    // decode also accepts the older "mixerJob" key and returns the erased base type; dynamic_cast
    // shows the concrete project type came back.
    const auto read = factory.decode(TavroJson::parse(R"({"mixerJob":{"name":"old"}})"));
    const auto* typed = dynamic_cast<TavroProject<EmptyCheckedDocument>*>(read.get());
    QVERIFY(typed);
    QCOMPARE(typed->document()->name, QStringLiteral("old"));
}

void TestProject::fileRoundTrip()
{
    QTemporaryDir folder;
    // The URL points into a fresh temporary folder, so the write creates the file and the read
    // finds it.
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.tproj")));
    const TavroProjectFactory factory =
        TavroProject<EmptyCheckedDocument>::factory([] { return std::make_shared<EmptyCheckedDocument>(); });
    TavroProject<EmptyCheckedDocument> project(std::make_shared<EmptyCheckedDocument>("kept"));
    TavroProjectFile::write(url, project);
    // The read rebuilds the project through the factory's decode, and the document name survives
    // the trip.
    const auto read = TavroProjectFile::read(url, factory);
    const auto* typed = dynamic_cast<TavroProject<EmptyCheckedDocument>*>(read.get());
    QVERIFY(typed);
    QCOMPARE(typed->document()->name, QStringLiteral("kept"));
}

void TestProject::fileFailures()
{
    QTemporaryDir folder;
    const TavroProjectFactory factory =
        TavroProject<EmptyCheckedDocument>::factory([] { return std::make_shared<EmptyCheckedDocument>(); });
    // Returns the PlatformError's message, or an empty string when nothing throws. Any other
    // exception escapes and fails the test.
    const auto message = [](auto&& run) -> QString {
        try {
            run();
        } catch (const PlatformError& e) {
            return e.message();
        }
        return {};
    };
    const QUrl missing = QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.tproj")));
    // Only the start of the text is compared; it names the file between curly quotes.
    QVERIFY(message([&] {
                TavroProjectFile::read(missing, factory);
            }).startsWith(QStringLiteral("The file \u201cgone.tproj\u201d couldn\u2019t be opened: ")));
    // A URL that is not a local file is refused before any file access.
    const QUrl remote(QStringLiteral("https://example.com/a.tproj"));
    QVERIFY(message([&] {
                TavroProjectFile::read(remote, factory);
            }).startsWith(QStringLiteral("Not a local file")));
    // Into a folder that does not exist: nothing is written, the reason is told.
    const QUrl nowhere = QUrl::fromLocalFile(folder.filePath(QStringLiteral("no/such/a.tproj")));
    TavroProject<EmptyCheckedDocument> project(std::make_shared<EmptyCheckedDocument>("x"));
    QVERIFY(message([&] {
                TavroProjectFile::write(nowhere, project);
            }).startsWith(QStringLiteral("The file \u201ca.tproj\u201d couldn\u2019t be saved: ")));
    // A failed write leaves no file at the target path.
    QVERIFY(!QFile::exists(nowhere.toLocalFile()));
}

QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
