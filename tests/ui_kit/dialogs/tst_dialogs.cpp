/*
 * Drives the prompt, text-input and command-button view models both directly and through their QML
 * sheets and buttons, checking signal order, callback timing and key and click wiring. Each UI
 * test builds a view model and passes it under a context name into a one-line QML snippet loaded
 * by a QmlHarness with kitImports. It then waits for the sheet's opened property, presses keys or
 * clicks items found by objectName, and compares what the callback recorded. Tests that press keys
 * call activate first, because shortcuts only fire in the active window. The screenshots slot runs
 * only when the harness names a screenshot folder, and it expects three images from each capture.
 */
#include "QmlHarness.h"
#include "dialogs/TavroCommandVM.h"
#include "dialogs/TavroInputVM.h"
#include "dialogs/TavroPromptVM.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Links the statically built Tavro.UIKit QML module into this executable, so the import in
// kitImports resolves.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

// Import header passed to every ui.load in this file; QtQuick.Controls and QtQuick.Layouts supply
// the Pane and RowLayout used by the screenshot scene.
const QByteArray kitImports =
    "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Tavro.UIKit\n";

// Keys reach shortcuts only in the active window.
bool activate(TestSupport::QmlHarness& ui)
{
    ui.window()->requestActivate();
    // Returns false on timeout, so callers wrap it in QVERIFY and fail early instead of silently
    // losing key presses.
    return QTest::qWaitForWindowActive(ui.window());
}

void typeText(TestSupport::QmlHarness& ui, const QString& text)
{
    // Sends one key click per character through the window; toLatin1 yields 0 for characters
    // outside Latin-1, so only plain ASCII text like "Loud" is typed faithfully.
    for (const QChar c : text)
        QTest::keyClick(ui.window(), c.toLatin1());
}

bool isShown(QObject* object)
{
    // A null object counts as not shown, so a failed find makes the comparison fail instead of
    // crashing.
    return object && object->property("visible").toBool();
}

} // namespace

// QTest runs each private slot in turn; a slot with a _data twin runs once per row that the twin
// adds.
class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void promptShowFillsInOrder();
    void promptAnswerClosesThenCallsBack();
    void promptResponseFromRawValue_data();
    void promptResponseFromRawValue();
    void promptSheetKeys_data();
    void promptSheetKeys();
    void promptSheetButtonsAnswerOnce();
    void promptClosedFromOutsideCallsNothing();

    void inputSaveState_data();
    void inputSaveState();
    void inputSaveAndCancel();
    void inputSheetWiring();

    void commandButtonFollowsTheCommand();
    void commandWithoutShortcut();

    void screenshots();
};

// --- prompt -----------------------------------------------------------------

void TestDialogs::promptShowFillsInOrder()
{
    TavroPromptVM vm;
    QStringList order;
    std::optional<TavroPromptResponse> answered;
    // Each handler logs the value readable when its signal fires, so the list proves both the
    // emission order and that each property is already set when it is announced.
    connect(&vm, &TavroPromptVM::titleChanged, this, [&] { order << "title:" + vm.title(); });
    connect(&vm, &TavroPromptVM::textChanged, this, [&] { order << "text:" + vm.text(); });
    connect(&vm, &TavroPromptVM::allowCancelChanged, this, [&] { order << "allowCancel"; });
    connect(&vm, &TavroPromptVM::isPresentedChanged, this, [&] {
        // The callback is in place by the time the sheet opens.
        order << (vm.onResponse() ? "isPresented with callback" : "isPresented without callback");
    });
    // show takes title, text, allowCancel and the callback, and must announce isPresented last,
    // after the callback is stored; show alone never answers, so answered stays empty.
    vm.show("Save changes?", "Unsaved.", true, [&](TavroPromptResponse r) { answered = r; });
    QCOMPARE(order, (QStringList{"title:Save changes?", "text:Unsaved.", "allowCancel",
                                 "isPresented with callback"}));
    QVERIFY(vm.isPresented());
    QVERIFY(vm.allowCancel());
    QVERIFY(!answered);
}

void TestDialogs::promptAnswerClosesThenCallsBack()
{
    TavroPromptVM vm;
    QList<TavroPromptResponse> answers;
    // Starts true so that the later check proves the callback both ran and saw the sheet already
    // closed.
    bool presentedInCallback = true;
    vm.show("t", "x", false, [&](TavroPromptResponse r) {
        presentedInCallback = vm.isPresented();
        answers << r;
    });
    // respond must clear isPresented before it calls the callback.
    vm.respond(TavroPromptResponseType::no);
    QVERIFY(!vm.isPresented());
    QVERIFY(!presentedInCallback);
    QCOMPARE(answers, QList<TavroPromptResponse>{TavroPromptResponseType::no});

    // The callback stays: a later answer calls it again.
    vm.setIsPresented(true);
    // The raw overload maps 2 to cancel, matching the table in promptResponseFromRawValue.
    vm.respond(2);
    QCOMPARE(answers,
             (QList<TavroPromptResponse>{TavroPromptResponseType::no, TavroPromptResponseType::cancel}));
    // 7 maps to no response, so the callback is not called and the answer count stays at two.
    vm.respond(7); // no such answer
    QCOMPARE(answers.size(), 2);

    // Without a callback an answer only closes.
    TavroPromptVM bare;
    // bare never got a callback through show, so respond can only close it.
    bare.setIsPresented(true);
    bare.respond(TavroPromptResponseType::yes);
    QVERIFY(!bare.isPresented());
}

void TestDialogs::promptResponseFromRawValue_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("response"); // -1: none
    QTest::newRow("0 yes") << 0 << int(TavroPromptResponseType::yes);
    QTest::newRow("1 no") << 1 << int(TavroPromptResponseType::no);
    QTest::newRow("2 cancel") << 2 << int(TavroPromptResponseType::cancel);
    // Values past the last response and negative values both map to an empty optional.
    QTest::newRow("3") << 3 << -1;
    QTest::newRow("-1") << -1 << -1;
}

void TestDialogs::promptResponseFromRawValue()
{
    QFETCH(int, raw);
    QFETCH(int, response);
    // An empty optional becomes -1 so it can be compared with the response column.
    const auto made = tavroPromptResponse(raw);
    QCOMPARE(made ? int(*made) : -1, response);
}

void TestDialogs::promptSheetKeys_data()
{
    QTest::addColumn<bool>("allowCancel");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer"); // -1: none, the sheet stays open
    QTest::newRow("Return answers yes") << false << int(Qt::Key_Return) << int(TavroPromptResponseType::yes);
    QTest::newRow("Enter answers yes") << true << int(Qt::Key_Enter) << int(TavroPromptResponseType::yes);
    // Without a Cancel button, Escape is not turned into a cancel answer and the sheet stays open.
    QTest::newRow("Escape without Cancel does nothing") << false << int(Qt::Key_Escape) << -1;
    QTest::newRow("Escape with Cancel answers cancel")
        << true << int(Qt::Key_Escape) << int(TavroPromptResponseType::cancel);
}

void TestDialogs::promptSheetKeys()
{
    QFETCH(bool, allowCancel);
    QFETCH(int, key);
    QFETCH(int, answer);
    TavroPromptVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(
        ui.load("TavroPromptSheet { vm: promptVM }", {{"promptVM", QVariant::fromValue(&vm)}}, kitImports));
    // The sheet's Return, Enter and Escape handling only sees keys sent to the active window.
    QVERIFY(activate(ui));
    QList<TavroPromptResponse> answers;
    vm.show("Save before closing?", "Your changes will be lost if you don't save.", allowCancel,
            [&](TavroPromptResponse r) { answers << r; });
    QObject* sheet = ui.find("tavro_prompt_sheet");
    // The popup opens after isPresented turns true, so the check polls until opened is set.
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(ui.text("tavro_prompt_title"), QStringLiteral("Save before closing?"));
    // The Cancel button is shown exactly when allowCancel was passed to show; Yes and No are
    // always shown.
    QCOMPARE(isShown(ui.find("tavro_prompt_cancel_btn")), allowCancel);
    QVERIFY(isShown(ui.find("tavro_prompt_yes_btn")) && isShown(ui.find("tavro_prompt_no_btn")));

    ui.pressKey(key);
    if (answer < 0) {
        // Nothing can be polled for when no answer is expected, so a short fixed wait gives a
        // wrong answer time to arrive.
        QTest::qWait(50);
        QVERIFY(answers.isEmpty());
        QVERIFY(vm.isPresented());
        QVERIFY(isShown(sheet));
    } else {
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(int(answers.first()), answer);
        QVERIFY(!vm.isPresented());
        QTRY_VERIFY(!isShown(sheet));
        // A closed sheet takes no keys.
        ui.pressKey(key);
        // A short wait lets a stray second answer show up before the count is checked.
        QTest::qWait(20);
        QCOMPARE(answers.size(), 1);
    }
}

void TestDialogs::promptSheetButtonsAnswerOnce()
{
    TavroPromptVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(
        ui.load("TavroPromptSheet { vm: promptVM }", {{"promptVM", QVariant::fromValue(&vm)}}, kitImports));
    QList<TavroPromptResponse> answers;
    vm.show("Question", "<b>not bold</b>", true, [&](TavroPromptResponse r) { answers << r; });
    QTRY_VERIFY(ui.find("tavro_prompt_sheet")->property("opened").toBool());
    // Plain text format makes the markup in the message show literally instead of being rendered.
    QCOMPARE(ui.find("tavro_prompt_text")->property("textFormat").toInt(), int(Qt::PlainText));

    QVERIFY(ui.click("tavro_prompt_no_btn"));
    QTRY_COMPARE(answers, QList<TavroPromptResponse>{TavroPromptResponseType::no});
    // A second press while the sheet closes answers nothing.
    QVERIFY(QMetaObject::invokeMethod(ui.find("tavro_prompt_yes_btn"), "clicked"));
    QCOMPARE(answers.size(), 1);

    // Reopening keeps the stored callback, so the Cancel click becomes the second entry in the
    // same list.
    vm.setIsPresented(true);
    QTRY_VERIFY(ui.find("tavro_prompt_sheet")->property("opened").toBool());
    QVERIFY(ui.click("tavro_prompt_cancel_btn"));
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers.last(), TavroPromptResponseType::cancel);
}

void TestDialogs::promptClosedFromOutsideCallsNothing()
{
    TavroPromptVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(
        ui.load("TavroPromptSheet { vm: promptVM }", {{"promptVM", QVariant::fromValue(&vm)}}, kitImports));
    int calls = 0;
    vm.show("Question", "Text", true, [&](TavroPromptResponse) { ++calls; });
    QObject* sheet = ui.find("tavro_prompt_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Closing through isPresented is not an answer, so the callback must not run.
    vm.setIsPresented(false);
    QTRY_VERIFY(!isShown(sheet));
    QCOMPARE(calls, 0);
}

// --- text input -------------------------------------------------------------

void TestDialogs::inputSaveState_data()
{
    QTest::addColumn<QString>("rejected"); // the text the validator rejects; "-" for no validator
    QTest::addColumn<bool>("edit");        // false: show(text), true: show("start") then edit to text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("saveDisabled");
    QTest::addColumn<QString>("message");
    // An empty text passed to show starts with Save disabled even with no validator.
    QTest::newRow("no validator, show empty") << "-" << false << "" << true << "";
    // Text passed to show gets the validator's message, but Save stays enabled.
    QTest::newRow("show a rejected text: not validated") << "a" << false << "a" << false << "'a' is taken";
    // Editing to empty with no validator enables Save, so only an empty text from show disables
    // it.
    QTest::newRow("no validator, edit to empty") << "-" << true << "" << false << "";
    // Here the validator rejects the edited text, so Save is disabled and its message is set.
    QTest::newRow("rejects empty, edit to empty") << "" << true << "" << true << "'' is taken";
    QTest::newRow("rejects empty, edit to b") << "" << true << "b" << false << "";
}

void TestDialogs::inputSaveState()
{
    QFETCH(QString, rejected);
    QFETCH(bool, edit);
    QFETCH(QString, text);
    QFETCH(bool, saveDisabled);
    QFETCH(QString, message);
    TavroInputVM vm;
    QCOMPARE(vm.title(), QStringLiteral("Enter name"));
    QCOMPARE(vm.placeholder(), QStringLiteral("new name"));
    // A fresh view model starts with Save disabled and the default title and placeholder.
    QVERIFY(vm.isSaveDisabled());
    // A default-constructed Validator is empty and stands for no validation.
    TavroInputVM::Validator validator;
    if (rejected != "-")
        validator = [rejected](const QString& t) -> std::optional<QString> {
            if (t == rejected)
                return "'" + t + "' is taken";
            return std::nullopt;
        };
    // show takes text, title, placeholder, validator and save callback; in edit rows "start" is
    // replaced by the edit that follows.
    vm.show(edit ? "start" : text, "Preset name", "name", validator, {});
    if (edit)
        vm.textChanged(text);
    QCOMPARE(vm.text(), text);
    QCOMPARE(vm.isSaveDisabled(), saveDisabled);
    // value_or turns an absent message into "(none)", so an empty message column means no message
    // at all.
    QCOMPARE(vm.validationMessage().value_or("(none)"), message.isEmpty() ? "(none)" : message);
}

void TestDialogs::inputSaveAndCancel()
{
    TavroInputVM vm;
    QStringList saved;
    bool presentedInCallback = true;
    // Save ignores the flag: the disabled button is what keeps a rejected text.
    vm.show("", "Enter name", "new name", {}, [&](const QString& t) {
        presentedInCallback = vm.isPresented();
        saved << t;
    });
    QVERIFY(vm.isSaveDisabled());
    // The callback runs with the empty text even though Save is disabled.
    vm.save();
    QCOMPARE(saved, QStringList{""});
    QVERIFY(!presentedInCallback);

    vm.setIsPresented(true);
    vm.textChanged("typed");
    // cancel closes without calling the save callback and leaves the typed text in place.
    vm.cancel();
    QVERIFY(!vm.isPresented());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(vm.text(), QStringLiteral("typed"));
}

void TestDialogs::inputSheetWiring()
{
    TavroInputVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroInputSheet { vm: inputVM }", {{"inputVM", QVariant::fromValue(&vm)}}, kitImports));
    QVERIFY(activate(ui));
    QStringList saved;
    // The message contains markup so the sheet can be checked for showing it as plain text.
    const auto taken = [](const QString& t) -> std::optional<QString> {
        if (t == "Loud")
            return QStringLiteral("A preset named <i>Loud</i> exists");
        return std::nullopt;
    };
    // The placeholder also carries markup, which must be shown literally.
    vm.show("", "Name the preset", "<b>new name</b>", taken, [&](const QString& t) { saved << t; });
    QObject* sheet = ui.find("tavro_input_sheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    QObject* save = ui.find("tavro_input_save_btn");
    QObject* field = ui.find("tavro_input_field");
    QObject* message = ui.find("tavro_input_message");
    QCOMPARE(ui.text("tavro_input_title"), QStringLiteral("Name the preset"));
    QCOMPARE(ui.text("tavro_input_placeholder"), QStringLiteral("<b>new name</b>"));
    QCOMPARE(ui.find("tavro_input_placeholder")->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(isShown(ui.find("tavro_input_placeholder")));
    QVERIFY(!save->property("enabled").toBool());
    QVERIFY(!isShown(message));
    // The field takes the focus once the sheet opens, so the typing below reaches it.
    QTRY_VERIFY(field->property("activeFocus").toBool());

    // Typing goes through textChanged: the rejected name shows the message in red.
    typeText(ui, "Loud");
    QCOMPARE(vm.text(), QStringLiteral("Loud"));
    QVERIFY(!isShown(ui.find("tavro_input_placeholder")));
    QVERIFY(!save->property("enabled").toBool());
    QVERIFY(isShown(message));
    QCOMPARE(ui.text("tavro_input_message"), QStringLiteral("A preset named <i>Loud</i> exists"));
    QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
    const QColor red = message->property("color").value<QColor>();
    // Loose channel bounds accept any strong red; the color's name is printed if the check fails.
    QVERIFY2(red.red() > 150 && red.green() < 120 && red.blue() < 120, qPrintable(red.name()));

    // Appending gives "Louder", which the validator accepts, so Save is enabled and the message is
    // hidden.
    typeText(ui, "er");
    QCOMPARE(vm.text(), QStringLiteral("Louder"));
    QVERIFY(save->property("enabled").toBool());
    QVERIFY(!isShown(message));

    // Return in the field does nothing; there are no shortcuts.
    ui.pressKey(Qt::Key_Return);
    ui.pressKey(Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(vm.isPresented());
    QVERIFY(saved.isEmpty());

    QVERIFY(ui.click("tavro_input_save_btn"));
    // The save callback receives the field's current text.
    QTRY_COMPARE(saved, QStringList{"Louder"});
    QVERIFY(!vm.isPresented());
    QTRY_VERIFY(!isShown(sheet));

    // The next show replaces the text in the field.
    vm.show("Quiet", "Name the preset", "new name", {}, [&](const QString& t) { saved << t; });
    QTRY_VERIFY(sheet->property("opened").toBool());
    QCOMPARE(field->property("text").toString(), QStringLiteral("Quiet"));
    // Save is enabled because "Quiet" is not empty and no validator is set.
    QVERIFY(save->property("enabled").toBool());
    QVERIFY(ui.click("tavro_input_cancel_btn"));
    QTRY_VERIFY(!isShown(sheet));
    // Cancel closes the sheet without calling the save callback, so only "Louder" remains saved.
    QCOMPARE(saved.size(), 1);
}

// --- command buttons --------------------------------------------------------

void TestDialogs::commandButtonFollowsTheCommand()
{
    int runs = 0;
    // The constructor takes id, label, shortcut text and the action to run; a new command starts
    // enabled.
    TavroCommandVM command("newProject", "New & Fresh", "Ctrl+N", [&] { ++runs; });
    QCOMPARE(command.id(), QStringLiteral("newProject"));
    QVERIFY(!command.isDisabled());
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroCommandButton { vm: command }", {{"command", QVariant::fromValue(&command)}},
                    kitImports));
    QVERIFY(activate(ui));
    // The button's objectName is built from "tavro_cmd_" followed by the command id.
    QObject* button = ui.find("tavro_cmd_newProject");
    QVERIFY(button);
    // The label reaches the button's content item unchanged, ampersand included.
    QCOMPARE(button->property("contentItem").value<QObject*>()->property("text").toString(),
             QStringLiteral("New & Fresh"));

    QVERIFY(ui.click(button));
    QCOMPARE(runs, 1);
    // The Ctrl+N shortcut runs the same action as the click.
    ui.pressKey(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(runs, 2);

    QSignalSpy changed(&command, &TavroCommandVM::isDisabledChanged);
    command.setIsDisabled(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!button->property("enabled").toBool());
    // The companion shortcut item, named after the button with "_shortcut", follows the disabled
    // state as well.
    QVERIFY(!ui.find("tavro_cmd_newProject_shortcut")->property("enabled").toBool());
    ui.pressKey(Qt::Key_N, Qt::ControlModifier);
    // The click's result is not checked because a click on a disabled button may not be delivered.
    ui.click(button);
    // A short wait lets any queued run land before the count is checked.
    QTest::qWait(20);
    QCOMPARE(runs, 2);

    command.setIsDisabled(false);
    QVERIFY(button->property("enabled").toBool());
    ui.pressKey(Qt::Key_N, Qt::ControlModifier);
    QVERIFY(ui.click(button));
    // Once re-enabled, both the shortcut and the click run again: 2 + 2 = 4.
    QCOMPARE(runs, 4);
}

void TestDialogs::commandWithoutShortcut()
{
    int runs = 0;
    // With an empty shortcut, the shortcut item stays disabled while the button still works.
    TavroCommandVM command("clearRecent", "Clear", QString(), [&] { ++runs; });
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroCommandButton { vm: command }", {{"command", QVariant::fromValue(&command)}},
                    kitImports));
    QVERIFY(activate(ui));
    QVERIFY(!ui.find("tavro_cmd_clearRecent_shortcut")->property("enabled").toBool());
    QVERIFY(ui.click("tavro_cmd_clearRecent"));
    QCOMPARE(runs, 1);
    // perform runs the action directly, without going through the UI.
    command.perform();
    QCOMPARE(runs, 2);
}

// --- pictures ---------------------------------------------------------------

void TestDialogs::screenshots()
{
    // The harness returns an empty folder when TAVRO_SCREENSHOTS is not set, and the slot is
    // skipped then.
    if (TestSupport::QmlHarness::screenshotFolder().isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    TavroPromptVM prompt;
    TavroInputVM input;
    TavroCommandVM newCommand("newProject", "New Project", "Ctrl+N", [] {});
    TavroCommandVM openCommand("openProject", "Open Project...", "Ctrl+O", [] {});
    TavroCommandVM saveCommand("saveProject", "Save Project", "Ctrl+S", [] {});
    TavroCommandVM saveAsCommand("saveAsProject", "Save Project As...", "Ctrl+Shift+S", [] {});
    TavroCommandVM recentCommand("openRecent_0", "Drums & Bass (live)", QString(), [] {});
    // One command is disabled so the disabled look appears in the picture.
    saveCommand.setIsDisabled(true);
    TestSupport::QmlHarness ui;
    // The first QML line sets the application style values before the sheets and the button row
    // are built.
    QVERIFY(ui.load("TavroStyle.value: TavroStyleDefaults.application\n"
                    "TavroPromptSheet { vm: promptVM }\n"
                    "TavroInputSheet { vm: inputVM }\n"
                    "Pane { objectName: 'commands'; x: 40; y: 40; padding: 12\n"
                    "  RowLayout { spacing: 8\n"
                    "    TavroCommandButton { vm: c1 }\n TavroCommandButton { vm: c2 }\n"
                    "    TavroCommandButton { vm: c3 }\n TavroCommandButton { vm: c4 }\n"
                    "    TavroCommandButton { vm: c5 } } }",
                    {{"promptVM", QVariant::fromValue(&prompt)},
                     {"inputVM", QVariant::fromValue(&input)},
                     {"c1", QVariant::fromValue(&newCommand)},
                     {"c2", QVariant::fromValue(&openCommand)},
                     {"c3", QVariant::fromValue(&saveCommand)},
                     {"c4", QVariant::fromValue(&saveAsCommand)},
                     {"c5", QVariant::fromValue(&recentCommand)}},
                    kitImports));
    QVERIFY(activate(ui));

    // Each capture is expected to write three images.
    QCOMPARE(ui.screenshots("command-buttons", ui.find("commands")).size(), 3);

    prompt.show("Save changes?", "The current project has unsaved changes.", true,
                [](TavroPromptResponse) {});
    QObject* promptSheet = ui.find("tavro_prompt_sheet");
    QTRY_VERIFY(promptSheet->property("opened").toBool());
    QCOMPARE(ui.screenshots("prompt", promptSheet).size(), 3);
    // A second show on the open sheet swaps in the long texts without Cancel, so the sheet is
    // captured again without reopening.
    prompt.show("Save before closing?",
                "Your changes will be lost if you don't save. The project \u201cLive at the Town Hall, "
                "second night (remastered)\u201d has changes in 14 files.",
                false, [](TavroPromptResponse) {});
    QCOMPARE(ui.screenshots("prompt-long", promptSheet).size(), 3);
    prompt.setIsPresented(false);
    QTRY_VERIFY(!isShown(promptSheet));

    input.show("Loud", "Enter name", "new name",
               [](const QString& t) -> std::optional<QString> {
                   if (t == "Loud")
                       return QStringLiteral("A preset with this name already exists.");
                   return std::nullopt;
               },
               {});
    // Calling textChanged runs the validator, so the rejection message appears in the capture.
    input.textChanged("Loud");
    QObject* inputSheet = ui.find("tavro_input_sheet");
    QTRY_VERIFY(inputSheet->property("opened").toBool());
    QCOMPARE(ui.screenshots("input-rejected", inputSheet).size(), 3);
    input.textChanged("");
    // Clearing the text and showing again with no validator gives the empty state with Save
    // disabled.
    input.show("", "Enter name", "new name", {}, {});
    QCOMPARE(ui.screenshots("input-empty", inputSheet).size(), 3);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
