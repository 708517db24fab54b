#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace Bench {

// `--name N`: `value` holds the default and receives what was given.
struct IntOption {
    const char* name;
    const char* description;
    int* value;
};

// Reads the bench's options and refuses anything else: a misspelt option ends the run
// with the parser's message and a non-zero status instead of running the defaults.
// Returns the positional arguments, of which there may be at most `maxPositional`.
inline QStringList parseOptions(const QCoreApplication& app, std::initializer_list<IntOption> options,
                                qsizetype maxPositional = 0)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    std::vector<QCommandLineOption> added;
    added.reserve(options.size());
    for (const IntOption& option : options) {
        added.emplace_back(QString::fromLatin1(option.name), QString::fromLatin1(option.description),
                           QStringLiteral("N"), QString::number(*option.value));
        parser.addOption(added.back());
    }
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > maxPositional) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n%s", qPrintable(app.applicationName()),
                     qPrintable(positional.at(maxPositional)), qPrintable(parser.helpText()));
        std::exit(EXIT_FAILURE);
    }
    auto option = options.begin();
    for (const QCommandLineOption& given : added)
        *(option++)->value = parser.value(given).toInt();
    return positional;
}

} // namespace Bench
