// A process for the leftover tests: it starts one export whose tool writes part
// of its output, prints "holding <path>" once the ledger knows that file, and
// runs until it is killed or, once the export has ended, prints "ended" and
// quits.
// Arguments: ledger file, settings file, tool folder, source file, "replace"
// or the output folder, and optionally "bound": file permissions bind its main
// thread, root's included.

#include "FilePermissionsBind.h"
#include "GainItemVM.h"
#include "GainViewModel.h"
#include "MediaInfoSupport.h"
#include "TavroDefaults.h"
#include "engine/FFMpegService.h"
#include "kept/TavroOutputFolder.h"
#include "kept/TavroPartialFileLedger.h"
#include "transfer/TavroResourceLimiter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 6 && !(arguments.size() == 7 && arguments[6] == QLatin1String("bound")))
        return 2;
    std::optional<TestSupport::FilePermissionsBind> bound;
    if (arguments.size() == 7 && !bound.emplace().ok())
        return 3;
    TavroDefaults defaults(arguments[2]);
    const auto ledger = std::make_shared<TavroPartialFileLedger>(arguments[1]);
    FFMpegService::setToolDirectory(arguments[3]);
    GainViewModel viewModel(
        GainViewModel::Services{std::make_shared<TavroResourceLimiter>(1), &defaults, ledger});
    if (arguments[5] == QLatin1String("replace"))
        viewModel.setReplaceOriginalFile(true);
    else
        viewModel.outDir()->setUrl(QUrl::fromLocalFile(arguments[5]));

    TavroMediaInfo info = TestSupport::pcmTrack();
    GainItem item(QUrl::fromLocalFile(arguments[4]), info, {});
    item.config.type = GainType::rms;
    viewModel.mediaList().append(item);
    viewModel.gainItemVM(item.id)->start();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const auto& entry : ledger->entries())
            if (entry.identity) {
                std::printf("holding %s\n", QFile::encodeName(entry.path).constData());
                std::fflush(stdout);
                poll.stop();
            }
    });
    poll.start(20);
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        const auto entry = viewModel.mediaList().item(item.id);
        if (entry && entry->state == TavroTaskState::complete && !viewModel.isProcessing()) {
            std::printf("ended\n");
            std::fflush(stdout);
            end.stop();
            QCoreApplication::quit();
        }
    });
    end.start(20);
    return QCoreApplication::exec();
}
