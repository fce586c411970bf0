#include "backup/unfinishedswaps.h"

#include "messages/messages.h"
#include "storage/folderswap.h"

#include <QDir>

namespace veskback {

namespace {

struct KindWords {
    QString english;
    QString afrikaans;
};

KindWords kindWords(const QString &kind)
{
    if (kind == QLatin1String(vsk::kSwapRestore))
        return {QStringLiteral("restore"), QStringLiteral("herstel van 'n rugsteun")};
    if (kind == QLatin1String(vsk::kSwapRotation))
        return {QStringLiteral("rotation of the backups"), QStringLiteral("wisseling van die rugsteune")};
    return {QStringLiteral("swap of files"), QStringLiteral("omruiling van lêers")};
}

} // namespace

bool offerToUndoForeignSwaps(const QString &folder, const QString &caption)
{
    bool settled = true;
    for (const vsk::ForeignSwap &swap : vsk::foreignSwaps(folder)) {
        const KindWords kind = kindWords(swap.kind);
        const QString journal = QDir::toNativeSeparators(swap.journal);
        const QString place = QDir::toNativeSeparators(folder);
        const QString when = swap.written.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString question =
            QStringLiteral("A %1 into %2 was left unfinished under the computer name %3.|Journal: %4|Written: %5|"
                           "While it is there, no table of the folder opens.|If %3 is still running Vesk or "
                           "VeskBack with this folder, answer No and let it finish: undoing the work of a computer "
                           "that is running it would mix its files.|Is %3 not running, and shall VeskBack undo "
                           "the unfinished %1 now?")
                .arg(kind.english, place, swap.computer, journal, when)
            + QStringLiteral("||'n Onvoltooide %1 na %2 is onder die rekenaarnaam %3 gelaat.|Joernaal: %4|"
                             "Geskryf: %5|Solank dit daar is, gaan geen tabel van die gids oop nie.|As %3 nog Vesk "
                             "of VeskBack met hierdie gids gebruik, antwoord Nee en laat dit klaarmaak: om die werk "
                             "van 'n rekenaar wat dit nog doen ongedaan te maak, sou sy lêers meng.|Loop %3 nie, en "
                             "moet VeskBack die onvoltooide %1 nou ongedaan maak?")
                  .arg(kind.afrikaans, place, swap.computer, journal, when);
        const int answer = vsk::message(question, caption, vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO,
                                        vsk::BUTTON_NO);
        if (answer != vsk::BUTTON_YES) {
            settled = false;
            continue;
        }
        QString why;
        if (vsk::undoForeignSwap(swap, &why)) {
            vsk::message(QStringLiteral("The unfinished %1 was undone: the files of %2 are as they were before it.")
                                 .arg(kind.english, place)
                             + QStringLiteral("||Die onvoltooide %1 is ongedaan gemaak: die lêers van %2 is soos "
                                              "hulle voor dit was.")
                                   .arg(kind.afrikaans, place),
                         caption, vsk::Icon::Information);
            continue;
        }
        settled = false;
        vsk::message(QStringLiteral("The unfinished %1 was not undone (%2).|Its journal stays, and no table of the "
                                    "folder opens until it is undone.")
                             .arg(kind.english, why)
                         + QStringLiteral("||Die onvoltooide %1 is nie ongedaan gemaak nie (%2).|Sy joernaal bly, en "
                                          "geen tabel van die gids gaan oop voordat dit ongedaan gemaak is nie.")
                               .arg(kind.afrikaans, why),
                     caption, vsk::Icon::Exclamation);
    }
    return settled;
}

} // namespace veskback
