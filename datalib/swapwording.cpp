/*
 * Turns a swap status from the table layer into words: kindWords names the kind and statusWords
 * builds the sentence, each text taken from the language data with its English fallback.
 * installSwapWording hands both functions to the table layer.
 */
#include "datalib/swapwording.h"

#include "storage/folderswap.h"

namespace {

const vsk::LibraryText kRestore{"SwapRestore", "restore"};
const vsk::LibraryText kRotation{"SwapRotation", "rotation of the backups"};
const vsk::LibraryText kFiles{"SwapFiles", "swap of files"};
const vsk::LibraryText kThisComputer{"SwapThisComputer", "this computer"};
const vsk::LibraryText kThatComputer{"SwapThatComputer", "the computer %1"};
const vsk::LibraryText kRunning{"SwapRunning", "A %1 into %2 is unfinished: it is under way on %3 (%4)"};
const vsk::LibraryText kForeign{
    "SwapForeign", "A %1 into %2 was left unfinished under the computer name %3 (%4, written %5): it is under way "
                   "there, or was cut short. When %3 is not running Vesk or VeskBack with this folder, VeskBack on "
                   "this computer undoes it once you confirm that (at its start, a backup or a restore)"};

QString said(const vsk::LibraryText &text)
{
    return vsk::libraryText(text.name, text.english);
}

QString kindWords(const QString &kind)
{
    // Any kind other than restore or rotation is worded as a swap of files.
    if (kind == QLatin1String(vsk::kSwapRestore))
        return said(kRestore);
    if (kind == QLatin1String(vsk::kSwapRotation))
        return said(kRotation);
    return said(kFiles);
}

QString statusWords(const vsk::SwapStatus &status)
{
    const QString kind = kindWords(status.kind);
    // A running swap is worded by where it runs; every other state gets the foreign text, which
    // also gives the time the journal was written.
    if (status.state == vsk::SwapStatus::State::Running) {
        const QString where = status.thisComputer ? said(kThisComputer) : said(kThatComputer).arg(status.computer);
        return said(kRunning).arg(kind, status.folder, where, status.journal);
    }
    // %3 appears twice in the foreign text; the multi-argument arg fills both places with the
    // computer name.
    return said(kForeign).arg(kind, status.folder, status.computer, status.journal,
                              status.written.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

} // namespace

const std::vector<vsk::LibraryText> &swapWordingTexts()
{
    static const std::vector<vsk::LibraryText> texts{kRestore, kRotation, kFiles, kThisComputer,
                                                     kThatComputer, kRunning, kForeign};
    return texts;
}

void installSwapWording()
{
    vsk::setSwapWording({kindWords, statusWords});
}
