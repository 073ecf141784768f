// SPDX-License-Identifier: MIT
#include "commandline.h"
#include "samplemarket.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

// Parses the arguments, starts the local site and runs the event loop until the application quits.
// Help and version requests end with 0, a failure to listen with 1 and wrong arguments with 2. The
// application object comes first because both the argument list and the event loop need it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"sample-market"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(SAMPLE_MARKET_VERSION));

    const samplemarket::CommandLine commandLine
        = samplemarket::parseCommandLine(QCoreApplication::arguments());
    if (commandLine.helpRequested) {
        std::fputs(qPrintable(commandLine.helpText), stdout);
        return 0;
    }
    if (commandLine.versionRequested) {
        std::printf("sample-market %s\n", SAMPLE_MARKET_VERSION);
        return 0;
    }
    if (!commandLine.options) {
        std::fprintf(
            stderr, "sample-market: %s\nTry 'sample-market --help'.\n", qPrintable(commandLine.error));
        return 2;
    }

    const samplemarket::ProgramOptions &options = *commandLine.options;
    samplemarket::SampleMarket market(options.settings);
    if (options.log) {
        // Connected before listen(), so the log covers the first answer too.
        QObject::connect(&market, &samplemarket::SampleMarket::answered, &market,
            [](const QString &method, const QString &path, int status) {
                std::fprintf(stderr, "%s %s %d\n", qPrintable(method), qPrintable(path), status);
            });
    }
    if (!market.listen(options.port)) {
        std::fprintf(stderr, "sample-market: cannot listen on 127.0.0.1:%u: %s\n", unsigned(options.port),
            qPrintable(market.errorString()));
        return 1;
    }
    // Whoever started us waits for this line before the first request.
    std::printf("listening on %s\n", qPrintable(market.siteRootText()));
    // Output to a pipe is normally buffered in blocks, so without the flush the line could stay in
    // this process while the starter waits for it.
    std::fflush(stdout);
    return app.exec();
}
