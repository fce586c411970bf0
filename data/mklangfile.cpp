// Builds the shipped language file from the text files of data/lang:
//   mklangfile <output .tps> <text file> ...
// Any fault in the texts is printed with its file and line, and nothing is written.

#include "datalib/langsource.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: mklangfile <output.tps> <text file> ...\n");
        return 2;
    }
    langsource::Source source;
    for (qsizetype i = 2; i < args.size(); ++i)
        source.parseFile(args[i]);
    source.check();
    QString error;
    if (!langsource::buildLanguageFile(source, args[1], &error)) {
        std::fprintf(stderr, "mklangfile: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
