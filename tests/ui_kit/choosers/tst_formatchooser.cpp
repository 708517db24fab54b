/*
 * Tests the format chooser view model and the QML sheet built on it. Choosing an option in one row
 * of TavroFormatChooserVM rewrites the stored TavroMediaFormat field by field, and may reset other
 * fields. The data-driven cascade checks the resulting format, the rows left visible and the
 * number of fmtChanged signals. The other tests check the option lists, values the tables do not
 * hold, the order in which the buttons close the sheet and report, how the sheet binds to the
 * model, how open menus follow the palette, and optional screenshots.
 */
#include "QmlHarness.h"
#include "TestSupport.h"
#include "choosers/TavroFormatChooserVM.h"
#include "style/TavroStyleValue.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Links the statically built UI kit QML module, so "import Tavro.UIKit" in the harness can resolve
// TavroFormatSheet.
Q_IMPORT_QML_PLUGIN(Tavro_UIKitPlugin)

namespace {

using C = TavroCodecID;
using F = TavroFormatID;
using L = TavroChannelLayout;
using M = TavroBitrateMode;

using TestSupport::words;

} // namespace

// Registers TavroMediaFormat with the meta-type system, so QTest columns and QFETCH can hold it.
Q_DECLARE_METATYPE(TavroMediaFormat)

class TestFormatChooser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cascade_data();
    void cascade();
    void optionTexts();
    void aValueOutsideTheTablesIsShownAsItIs();
    void buttonsCloseThenReport_data();
    void buttonsCloseThenReport();
    void sheetWiring();
    void openMenuFollowsThePalette();
    void screenshots();
};

// Each row gives a start format, a row name, an option given by its text rather than its index,
// the format expected after choose, the rows then visible, and how many times fmtChanged fires.
void TestFormatChooser::cascade_data()
{
    QTest::addColumn<TavroMediaFormat>("start");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("option");
    QTest::addColumn<TavroMediaFormat>("expected");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("writes"); // fmtChanged signals

    // Serves both as a start value and, in "the same container", as the unchanged expected value.
    const TavroMediaFormat mp3Vbr{F::mp3, C::libmp3lame, 44100, L::stereo, M::VBR, 256000};
    // A container change that replaces the encoder writes six times: container, encoder, sample
    // rate, layout, bitrate, mode. Lossless wav then hides the mode, bitrate and quality rows.
    QTest::newRow("mp3 -> wav resets to pcm defaults")
        << mp3Vbr << "format"
        << "wav" << TavroMediaFormat{F::wav, C::pcm_s16le, 0, L::Auto, M::CBR, 0}
        << words("format encoder samplerate channel") << 6;
    QTest::newRow("wav -> mp3: lame at 320k CBR")
        << TavroMediaFormat{F::wav, C::pcm_s16le, 0, L::Auto, M::CBR, 0} << "format"
        << "mp3" << TavroMediaFormat{F::mp3, C::libmp3lame, 0, L::Auto, M::CBR, 320000}
        << words("format encoder samplerate channel mode bitrate") << 6;
    // The change starts at the encoder row, so the container is not written: five signals, not
    // six. ac3 shows Bitrate but no Mode row.
    QTest::newRow("mka aac_at -> ac3: one mode, bitrate 32k")
        << TavroMediaFormat{F::mka, C::aac_at, 48000, L::surround_5_1, M::VBR, 192000} << "encoder"
        << "ac3" << TavroMediaFormat{F::mka, C::ac3, 0, L::Auto, M::CBR, 32000}
        << words("format encoder samplerate channel bitrate") << 5;
    // m4a still lists aac_at, so only the container is written. This gives one signal, and every
    // other field keeps its start value.
    QTest::newRow("mka -> m4a keeps aac_at: no reset")
        << TavroMediaFormat{F::mka, C::aac_at, 48000, L::surround_5_1, M::VBR, 192000} << "format"
        << "m4a" << TavroMediaFormat{F::m4a, C::aac_at, 48000, L::surround_5_1, M::VBR, 192000}
        << words("format encoder samplerate channel mode quality") << 1;
    // Choosing the container that is already set writes nothing, so no signal fires.
    QTest::newRow("the same container: nothing written")
        << mp3Vbr << "format"
        << "mp3" << mp3Vbr << words("format encoder samplerate channel mode quality") << 0;
    // On a VBR codec the Quality menu writes a bitrate: Max gives 128000 for libopus, and Min
    // gives 32000 for aac_at. Only libopus shows the Bitrate row after Quality.
    QTest::newRow("libopus VBR: quality max sets 128k")
        << TavroMediaFormat{F::opus_f, C::libopus, 48000, L::stereo, M::VBR, 256000} << "quality"
        << "Max" << TavroMediaFormat{F::opus_f, C::libopus, 48000, L::stereo, M::VBR, 128000}
        << words("format encoder samplerate channel mode quality bitrate") << 1;
    QTest::newRow("aac_at VBR: quality min sets 32k")
        << TavroMediaFormat{F::m4a, C::aac_at, 0, L::Auto, M::VBR, 256000} << "quality"
        << "Min" << TavroMediaFormat{F::m4a, C::aac_at, 0, L::Auto, M::VBR, 32000}
        << words("format encoder samplerate channel mode quality") << 1;
    // Switching the mode writes only the mode. The bitrate stays at 256000, and the Quality row
    // replaces the Bitrate row.
    QTest::newRow("mp3 CBR -> VBR keeps the bitrate")
        << TavroMediaFormat{F::mp3, C::libmp3lame, 0, L::Auto, M::CBR, 256000} << "mode"
        << "Variable bit rate" << TavroMediaFormat{F::mp3, C::libmp3lame, 0, L::Auto, M::VBR, 256000}
        << words("format encoder samplerate channel mode quality") << 1;
    QTest::newRow("oga libvorbis -> flac: lossless rows")
        << TavroMediaFormat{F::oga, C::libvorbis, 0, L::Auto, M::CBR, 320000} << "encoder"
        << "flac" << TavroMediaFormat{F::oga, C::flac, 0, L::Auto, M::CBR, 0}
        << words("format encoder samplerate channel") << 5;
    QTest::newRow("m4a -> opus: libopus, 384k")
        << TavroMediaFormat{F::m4a, C::alac_at, 96000, L::surround_7_1, M::CBR, 0} << "format"
        << "opus" << TavroMediaFormat{F::opus_f, C::libopus, 0, L::Auto, M::CBR, 384000}
        << words("format encoder samplerate channel mode bitrate") << 6;
    // Because ac3 is stored with VBR, Quality is shown, yet Mode stays hidden. Choosing a layout
    // writes only the layout.
    QTest::newRow("ac3 stored as VBR shows Quality, no Mode")
        << TavroMediaFormat{F::mka, C::ac3, 0, L::Auto, M::VBR, 192000} << "channel"
        << "5.1(side)" << TavroMediaFormat{F::mka, C::ac3, 0, L::surround_5_1, M::VBR, 192000}
        << words("format encoder samplerate channel quality") << 1;
    // The option text "22.05 kHz" maps to 22050 Hz, and nothing else is written.
    QTest::newRow("sample rate and bitrate change only themselves")
        << TavroMediaFormat{F::mp2, C::mp2, 0, L::Auto, M::CBR, 384000} << "samplerate"
        << "22.05 kHz" << TavroMediaFormat{F::mp2, C::mp2, 22050, L::Auto, M::CBR, 384000}
        << words("format encoder samplerate channel bitrate") << 1;
}

void TestFormatChooser::cascade()
{
    QFETCH(TavroMediaFormat, start);
    QFETCH(QString, row);
    QFETCH(QString, option);
    QFETCH(TavroMediaFormat, expected);
    QFETCH(QStringList, rows);
    QFETCH(int, writes);
    TavroFormatChooserVM vm;
    vm.setFmt(start);
    // The option is looked up by its text. On failure, QVERIFY2 prints the row's current option
    // texts.
    const int index = vm.optionTexts(row).indexOf(option);
    QVERIFY2(index >= 0, qPrintable(vm.optionTexts(row).join(", ")));
    // The presenter's copy follows every write, in order.
    QList<TavroMediaFormat> seen;
    // Connected after setFmt, so only writes made by choose are counted. Each signal records the
    // format as it stands at that moment.
    connect(&vm, &TavroFormatChooserVM::fmtChanged, this, [&] { seen << vm.fmt(); });
    vm.choose(row, index);
    QCOMPARE(vm.fmt(), expected);
    QCOMPARE(vm.visibleRows(), rows);
    QCOMPARE(seen.size(), writes);
    if (writes == 6) {
        // Container, encoder, then sample rate, layout, bitrate and mode.
        QCOMPARE(seen[1].codecID, expected.codecID);
        // The second write already carries the new encoder but still has the start sample rate, so
        // the encoder is written before the sample rate.
        QCOMPARE(seen[1].sampleRate, start.sampleRate);
        QCOMPARE(seen[4].bitrate, expected.bitrate);
        // The fifth write carries the new bitrate but still has the start mode, so the mode is
        // written last.
        QCOMPARE(seen[4].mode, start.mode);
    }
    // The Quality menu always shows High: a format keeps a bitrate, not a quality.
    QCOMPARE(vm.currentText("quality"), QString("High"));
}

// A default-constructed model offers only libmp3lame, and it shows Auto and 320kbps as its current
// texts.
void TestFormatChooser::optionTexts()
{
    TavroFormatChooserVM vm;
    QCOMPARE(vm.optionTexts("format"), words("aiff mp2 mp3 m4a flac wav oga mka opus"));
    QCOMPARE(vm.optionTexts("encoder"), QStringList{"libmp3lame"});
    QCOMPARE(vm.optionTexts("samplerate").mid(0, 4), (QStringList{"Auto", "44.1 kHz", "48 kHz", "32 kHz"}));
    QCOMPARE(vm.optionTexts("samplerate").last(), QString("8 kHz"));
    QCOMPARE(vm.optionTexts("channel"), words("Auto Mono Stereo"));
    QCOMPARE(vm.optionTexts("mode"), (QStringList{"Constant bit rate", "Variable bit rate"}));
    QCOMPARE(vm.optionTexts("bitrate").first(), QString("320kbps"));
    QCOMPARE(vm.optionTexts("quality"), words("Max High Medium Low Min"));
    // currentTexts is a map keyed by row name, and it holds the same texts as currentText.
    QCOMPARE(vm.currentTexts().value("samplerate").toString(), QString("Auto"));
    QCOMPARE(vm.currentTexts().value("bitrate").toString(), QString("320kbps"));
    QStringList titles;
    // allRows fixes the row order, and the titles are expected in that same order.
    for (const QString& row : TavroFormatChooserVM::allRows())
        titles << TavroFormatChooserVM::title(row);
    QCOMPARE(titles,
             (QStringList{"Format", "Encoder", "Sample rate", "Channel", "Mode", "Bitrate", "Quality"}));

    // Choosing wav widens the lists: four PCM encoders, higher sample rates, multichannel layouts
    // and an empty bitrate list.
    vm.choose("format", vm.optionTexts("format").indexOf("wav"));
    QCOMPARE(vm.optionTexts("encoder"), words("pcm_s16le pcm_s16be pcm_s32le pcm_f32le"));
    QCOMPARE(vm.optionTexts("samplerate").mid(3, 2), (QStringList{"96 kHz", "88.2 kHz"}));
    QCOMPARE(vm.optionTexts("channel"), words("Auto Mono Stereo 2.1 5.1(side) 7.1(wide)"));
    QCOMPARE(vm.optionTexts("bitrate"), QStringList());
    // Indices outside a list change nothing.
    const TavroMediaFormat before = vm.fmt();
    // Index 4 is one past the four encoders, -1 is negative, the bitrate list is empty, and
    // "nothing" names no row. Each of these calls leaves the format untouched.
    vm.choose("encoder", 4);
    vm.choose("channel", -1);
    vm.choose("bitrate", 0);
    vm.choose("nothing", 0);
    QCOMPARE(vm.fmt(), before);
}

// setFmt stores values that no table holds without changing them. currentText formats the raw
// numbers: 12345 Hz shows as "12.345 kHz", and 99999 bps shows as "99kbps", with the remainder
// dropped rather than rounded.
void TestFormatChooser::aValueOutsideTheTablesIsShownAsItIs()
{
    TavroFormatChooserVM vm;
    vm.setFmt({F::wav, C::libmp3lame, 12345, L::surround_7_1, M::VBR, 99999});
    QCOMPARE(vm.fmt(), (TavroMediaFormat{F::wav, C::libmp3lame, 12345, L::surround_7_1, M::VBR, 99999}));
    QCOMPARE(vm.currentText("encoder"), QString("libmp3lame"));
    QCOMPARE(vm.currentText("samplerate"), QString("12.345 kHz"));
    QCOMPARE(vm.currentText("channel"), QString("7.1(wide)"));
    QCOMPARE(vm.currentText("bitrate"), QString("99kbps"));
    // The encoder is shown even though wav's list does not offer it.
    QVERIFY(!vm.optionTexts("encoder").contains("libmp3lame"));
}

// Covers all three buttons, and each must both close the sheet and report.
void TestFormatChooser::buttonsCloseThenReport_data()
{
    QTest::addColumn<TavroFormatAction>("pressed");
    QTest::newRow("cancel") << TavroFormatAction::cancel;
    QTest::newRow("ok") << TavroFormatAction::ok;
    QTest::newRow("apply to all") << TavroFormatAction::applyToAll;
}

void TestFormatChooser::buttonsCloseThenReport()
{
    QFETCH(TavroFormatAction, pressed);
    TavroFormatChooserVM vm;
    vm.setIsPresented(true);
    vm.choose("format", vm.optionTexts("format").indexOf("flac"));
    QStringList order;
    // isPresentedChanged must fire first. Inside the action handler, isPresented is already false.
    connect(&vm, &TavroFormatChooserVM::isPresentedChanged, this, [&] { order << "closed"; });
    connect(&vm, &TavroFormatChooserVM::action, this, [&](TavroFormatAction action) {
        QCOMPARE(action, pressed);
        QVERIFY(!vm.isPresented());
        order << "action";
    });
    vm.press(pressed);
    QCOMPARE(order, (QStringList{"closed", "action"}));
    // Cancel undoes nothing: the presenter keeps the edits.
    QCOMPARE(vm.fmt().formatID, F::flac_f);
}

void TestFormatChooser::sheetWiring()
{
    TavroFormatChooserVM vm;
    TestSupport::QmlHarness ui;
    // Loads the sheet with the model injected as a context property named chooserVM.
    QVERIFY(ui.load("TavroFormatSheet { vm: chooserVM }", {{"chooserVM", QVariant::fromValue(&vm)}},
                    "import QtQuick\nimport Tavro.UIKit\n"));
    QObject* sheet = ui.find("tavro_format_sheet");
    QVERIFY(sheet);
    vm.setFmt({F::mp3, C::libmp3lame, 44100, L::stereo, M::VBR, 256000});
    vm.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());

    // The rows on screen, top to bottom.
    const auto shownRows = [&] {
        QMap<qreal, QString> rows;
        for (const QString& row : TavroFormatChooserVM::allRows())
            if (auto* item = ui.find<QQuickItem>("tavro_format_row_" + row); item && item->isVisible())
                rows.insert(item->y(), row);
        return rows.values();
    };
    QTRY_COMPARE(shownRows(), words("format encoder samplerate channel mode quality"));
    QCOMPARE(ui.find("tavro_format_menu_samplerate")->property("displayText").toString(),
             QString("44.1 kHz"));
    QCOMPARE(ui.find("tavro_format_menu_quality")->property("displayText").toString(), QString("High"));
    // Apply to all stays hidden until setShowApplyToAll(true).
    QVERIFY(!ui.find<QQuickItem>("tavro_format_apply_all_btn")->isVisible());

    // Choosing wav in the Format menu runs the cascade.
    QObject* formats = ui.find("tavro_format_menu_format");
    // Index 5 in the format list "aiff mp2 mp3 m4a flac wav …" is wav. Invoking the menu's
    // activated signal goes through the same path as a user choice.
    QVERIFY(QMetaObject::invokeMethod(formats, "activated", Q_ARG(int, 5)));
    QCOMPARE(vm.fmt(), (TavroMediaFormat{F::wav, C::pcm_s16le, 0, L::Auto, M::CBR, 0}));
    QTRY_COMPARE(shownRows(), words("format encoder samplerate channel"));
    QCOMPARE(formats->property("displayText").toString(), QString("wav"));
    // The encoder menu holds the four PCM encoders offered for wav.
    QCOMPARE(ui.find("tavro_format_menu_encoder")->property("count").toInt(), 4);
    QCOMPARE(ui.find("tavro_format_menu_samplerate")->property("displayText").toString(), QString("Auto"));

    // A format set from C++ updates the sheet as well. libopus in VBR puts Bitrate last.
    vm.setFmt({F::opus_f, C::libopus, 48000, L::stereo, M::VBR, 256000});
    QTRY_COMPARE(shownRows(), words("format encoder samplerate channel mode quality bitrate"));
    QCOMPARE(ui.find("tavro_format_menu_bitrate")->property("displayText").toString(), QString("256kbps"));

    vm.setShowApplyToAll(true);
    QTRY_VERIFY(ui.find<QQuickItem>("tavro_format_apply_all_btn")->isVisible());
    QSignalSpy actions(&vm, &TavroFormatChooserVM::action);
    // One click gives exactly one applyToAll action, and the sheet then hides.
    QVERIFY(ui.click("tavro_format_apply_all_btn"));
    QTRY_COMPARE(actions.count(), 1);
    QCOMPARE(actions.takeFirst().at(0).value<TavroFormatAction>(), TavroFormatAction::applyToAll);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // Each button is tested on a fresh presentation, because every press closes the sheet.
    vm.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QVERIFY(ui.click("tavro_format_cancel_btn"));
    QTRY_COMPARE(actions.count(), 1);
    QCOMPARE(actions.takeFirst().at(0).value<TavroFormatAction>(), TavroFormatAction::cancel);

    vm.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QVERIFY(ui.click("tavro_format_ok_btn"));
    QTRY_COMPARE(actions.count(), 1);
    QCOMPARE(actions.takeFirst().at(0).value<TavroFormatAction>(), TavroFormatAction::ok);
    QVERIFY(!vm.isPresented());
}

void TestFormatChooser::openMenuFollowsThePalette()
{
    TavroFormatChooserVM vm;
    TestSupport::QmlHarness ui;
    // Sets the application style first, so the sheet's style property can be compared with
    // TavroStyleValue::application().
    QVERIFY(ui.load("TavroStyle.value: TavroStyleDefaults.application\nTavroFormatSheet { vm: chooserVM }",
                    {{"chooserVM", QVariant::fromValue(&vm)}}, "import QtQuick\nimport Tavro.UIKit\n"));
    QObject* sheet = ui.find("tavro_format_sheet");
    vm.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    // The sheet reads its presenter's style.
    QCOMPARE(sheet->property("style").value<QObject*>(), TavroStyleValue::application());
    QObject* menu = ui.find("tavro_format_menu_samplerate");
    auto* popup = menu->property("popup").value<QObject*>();
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(popup && list);
    // Reads one palette role from the popup and from the entry at index 1. It returns an empty
    // pair while that entry is not yet created, so a QTRY comparison keeps retrying.
    const auto colours = [&](const char* role) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 1));
        const auto paletteOf = [&](QObject* object) {
            return object->property("palette").value<QObject*>()->property(role).value<QColor>();
        };
        return entry ? QPair{paletteOf(popup), paletteOf(entry)} : QPair<QColor, QColor>{};
    };
    const QPalette light = QGuiApplication::palette();
    // The harness's dark palette is the reference that setAppearance(Dark) should apply.
    const QPalette dark = TestSupport::QmlHarness::darkPalette();

    // Shown once in the light palette, then again after each change, and
    // while open: the menu's surface and entries always take the palette of now.
    QVERIFY(ui.click(menu));
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(colours("window").first, light.color(QPalette::Window));
    QCOMPARE(colours("text").second, light.color(QPalette::Text));
    ui.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    // The appearance changes while the menu is closed, and the menu is then opened again.
    ui.setAppearance(TestSupport::QmlHarness::Appearance::Dark);
    QVERIFY(ui.click(menu));
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(colours("window").first, dark.color(QPalette::Window));
    QCOMPARE(colours("text").second, dark.color(QPalette::Text));
    QCOMPARE(colours("highlightedText").second, dark.color(QPalette::HighlightedText));
    // This change happens while the menu is open, so the colours must update live. QTRY_COMPARE
    // waits for them.
    ui.setAppearance(TestSupport::QmlHarness::Appearance::Light);
    QTRY_COMPARE(colours("window").first, light.color(QPalette::Window));
    QCOMPARE(colours("text").second, light.color(QPalette::Text));
}

void TestFormatChooser::screenshots()
{
    // Without a screenshot folder the test is skipped rather than failed.
    if (TestSupport::QmlHarness::screenshotFolder().isEmpty())
        QSKIP("TAVRO_SCREENSHOTS names no folder");
    TavroFormatChooserVM vm;
    TestSupport::QmlHarness ui;
    QVERIFY(ui.load("TavroStyle.value: TavroStyleDefaults.application\nTavroFormatSheet { vm: chooserVM }",
                    {{"chooserVM", QVariant::fromValue(&vm)}}, "import QtQuick\nimport Tavro.UIKit\n"));
    QObject* sheet = ui.find("tavro_format_sheet");
    vm.setShowApplyToAll(true);
    vm.setFmt({F::mp3, C::libmp3lame, 44100, L::stereo, M::CBR, 320000});
    vm.setIsPresented(true);
    QTRY_VERIFY(sheet->property("opened").toBool());
    ui.pressKey(Qt::Key_Tab); // keyboard focus on the first menu
    QCOMPARE(ui.window()->activeFocusItem()->objectName(), QString("tavro_format_menu_format"));
    // Each call is expected to produce three images.
    QCOMPARE(ui.screenshots("format-mp3-cbr", sheet).size(), 3);

    // Lossless: no bitrate rows; keyboard focus on OK.
    vm.setShowApplyToAll(false);
    vm.setFmt({F::flac_f, C::flac, 96000, L::surround_5_1, M::CBR, 0});
    QTRY_VERIFY(!ui.find<QQuickItem>("tavro_format_row_mode")->isVisible());
    // Presses Tab at most eight times until OK holds focus, so a change in focus order fails the
    // check below instead of looping.
    for (int i = 0; i < 8 && ui.window()->activeFocusItem()->objectName() != "tavro_format_ok_btn"; ++i)
        ui.pressKey(Qt::Key_Tab);
    QCOMPARE(ui.window()->activeFocusItem()->objectName(), QString("tavro_format_ok_btn"));
    QCOMPARE(ui.screenshots("format-flac", sheet).size(), 3);

    // The most rows: libopus in VBR shows its bitrate after the quality.
    vm.setFmt({F::opus_f, C::libopus, 48000, L::stereo, M::VBR, 256000});
    // Waits for the Bitrate row before the capture, so the shot shows every row.
    QTRY_VERIFY(ui.find<QQuickItem>("tavro_format_row_bitrate")->isVisible());
    QCOMPARE(ui.screenshots("format-opus-vbr", sheet).size(), 3);
}

// A Q_OBJECT class defined in a .cpp needs its moc output included at the end.
QTEST_MAIN(TestFormatChooser)
#include "tst_formatchooser.moc"
