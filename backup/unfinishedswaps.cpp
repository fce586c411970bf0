/*
 * Goes through the unfinished swap journals of `folder` in two passes: first those another
 * computer left, each undone only after the user answers Yes, then those of this computer's dead
 * processes, undone without asking. When an undo reports that the files are not as the swap left
 * them, offerToSetAside asks to move the journal aside and then runs checkFolderTables over the
 * folder, saying the result in English and Afrikaans. Each message holds the English text, then
 * "||", then the Afrikaans. The caller learns from the returned flag whether any journal still
 * blocks the folder.
 */
#include "backup/unfinishedswaps.h"

#include "messages/messages.h"
#include "backup/tablefiles.h"
#include "storage/folderswap.h"

#include <QDir>
#include <QFileInfo>

namespace veskback {

namespace {

// The name of a swap's kind in both languages, filled into the messages as their first argument.
struct KindWords {
    QString english;
    QString afrikaans;
};

// Any kind other than restore or rotation, an empty or unknown one included, is called a swap of
// files.
KindWords kindWords(const QString &kind)
{
    if (kind == QLatin1String(vsk::kSwapRestore))
        return {QStringLiteral("restore"), QStringLiteral("herstel van 'n rugsteun")};
    if (kind == QLatin1String(vsk::kSwapRotation))
        return {QStringLiteral("rotation of the backups"), QStringLiteral("wisseling van die rugsteune")};
    return {QStringLiteral("swap of files"), QStringLiteral("omruiling van lêers")};
}

// Asks whether to set the journal of a swap that cannot be undone aside; on Yes sets it aside,
// checks every table of the folder and says how that went. True when the journal is aside.
bool offerToSetAside(const vsk::ForeignSwap &swap, const KindWords &kind, const QString &why, const QString &caption)
{
    const QString journal = QDir::toNativeSeparators(swap.journal);
    // The journal's own folder is the one whose tables are checked once the journal is aside.
    const QString folder = QDir::toNativeSeparators(QFileInfo(swap.journal).absolutePath());
    const QString question =
        QStringLiteral("The unfinished %1 was not undone (%2).|VeskBack can set its journal %3 aside: it is kept in "
                       "the folder under a visible name, with the files it put aside, and nothing is deleted. Every "
                       "table of %4 is then checked (whole, its own table, the data set complete); the data set opens "
                       "again only as far as they pass, else restore a backup.|Set the journal aside?")
            .arg(kind.english, why, journal, folder)
        + QStringLiteral("||Die onvoltooide %1 is nie ongedaan gemaak nie (%2).|VeskBack kan sy joernaal %3 "
                         "opsy sit: dit word in die gids onder 'n sigbare naam gehou, saam met die lêers wat dit opsy "
                         "gesit het, en niks word geskrap nie. Elke tabel van %4 word dan getoets (heel, sy eie tabel, "
                         "die datastel volledig); die datastel gaan net weer oop sover hulle slaag, anders herstel 'n "
                         "rugsteun.|Sit die joernaal opsy?")
              .arg(kind.afrikaans, why, journal, folder);
    // No is the default button, and any answer but Yes returns false, so the caller counts the
    // swap as not settled.
    if (vsk::message(question, caption, vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO, vsk::BUTTON_NO)
        != vsk::BUTTON_YES)
        return false;
    QString aside;
    QString failed;
    // On success `aside` holds the journal's new name; on failure `failed` holds the reason shown.
    if (!vsk::setSwapJournalAside(swap, &aside, &failed)) {
        vsk::message(QStringLiteral("The journal was not set aside (%1).").arg(failed)
                         + QStringLiteral("||Die joernaal is nie opsy gesit nie (%1).").arg(failed),
                     caption, vsk::Icon::Exclamation);
        return false;
    }
    const QString kept = QDir::toNativeSeparators(aside);
    QString english;
    QString afrikaans;
    // Checked with the absolute path rather than the native form shown in the messages.
    if (checkFolderTables(QFileInfo(swap.journal).absolutePath(), &english, &afrikaans)) {
        vsk::message(QStringLiteral("The journal is kept as %1. Every table of %2 passed the check: the data set opens "
                                    "again.|Look its data over; restore a backup if it is not as it should be.")
                             .arg(kept, folder)
                         + QStringLiteral("||Die joernaal word as %1 gehou. Elke tabel van %2 het die toets geslaag: die "
                                          "datastel gaan weer oop.|Kyk sy data na; herstel 'n rugsteun as dit nie is "
                                          "soos dit moet nie.")
                               .arg(kept, folder),
                     caption, vsk::Icon::Information);
        return true;
    }
    // A failed check still ends in true below: the journal is aside either way, and only this
    // message tells the user to restore a backup.
    vsk::message(QStringLiteral("The journal is kept as %1. A table of %2 did not pass the check: %3|Restore a backup "
                                "of the data set.")
                         .arg(kept, folder, english)
                     + QStringLiteral("||Die joernaal word as %1 gehou. 'n Tabel van %2 het nie die toets geslaag nie: "
                                      "%3|Herstel 'n rugsteun van die datastel.")
                           .arg(kept, folder, afrikaans),
                 caption, vsk::Icon::Exclamation);
    return true;
}

// Said when a swap stays: its journal remains and keeps every table of the folder closed.
void sayNotUndone(const KindWords &kind, const QString &why, const QString &caption)
{
    vsk::message(QStringLiteral("The unfinished %1 was not undone (%2).|Its journal stays, and no table of the "
                                "folder opens until it is undone.")
                         .arg(kind.english, why)
                     + QStringLiteral("||Die onvoltooide %1 is nie ongedaan gemaak nie (%2).|Sy joernaal bly, en "
                                      "geen tabel van die gids gaan oop voordat dit ongedaan gemaak is nie.")
                           .arg(kind.afrikaans, why),
                 caption, vsk::Icon::Exclamation);
}

} // namespace

bool offerToUndoForeignSwaps(const QString &folder, const QString &caption)
{
    // Starts true, so a folder with no unfinished swap returns true.
    bool settled = true;
    for (const vsk::ForeignSwap &swap : vsk::foreignSwaps(folder)) {
        const KindWords kind = kindWords(swap.kind);
        const QString journal = QDir::toNativeSeparators(swap.journal);
        const QString place = QDir::toNativeSeparators(folder);
        // A fixed date and time format, the same in both languages.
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
        // A No leaves the journal in place and makes the result false without a further message.
        if (answer != vsk::BUTTON_YES) {
            settled = false;
            continue;
        }
        QString why;
        // Starts as Failed, so the set-aside offer follows only when undoForeignSwap reports
        // NotAsLeft.
        vsk::ForeignUndo outcome = vsk::ForeignUndo::Failed;
        if (vsk::undoForeignSwap(swap, &why, &outcome)) {
            vsk::message(QStringLiteral("The unfinished %1 was undone: the files of %2 are as they were before it.")
                                 .arg(kind.english, place)
                             + QStringLiteral("||Die onvoltooide %1 is ongedaan gemaak: die lêers van %2 is soos "
                                              "hulle voor dit was.")
                                   .arg(kind.afrikaans, place),
                         caption, vsk::Icon::Information);
            continue;
        }
        // Its files are not as any step of it left them: it can never be undone. The way out keeps
        // everything and lets the folder open only as far as its tables pass the checks.
        if (outcome == vsk::ForeignUndo::NotAsLeft && offerToSetAside(swap, kind, why, caption)) {
            continue;
        }
        settled = false;
        // Also reached for any other failure of the undo, with its reason in `why`.
        sayNotUndone(kind, why, caption);
    }
    // This computer's swaps are undone at every open without asking; one whose files are not as it
    // left them never can be, and gets the same way out.
    for (const vsk::ForeignSwap &swap : vsk::swapsOfDeadProcesses(folder)) {
        // No question here: these swaps belong to this computer, whose process is gone.
        QString why;
        vsk::ForeignUndo outcome = vsk::ForeignUndo::Failed;
        if (vsk::undoForeignSwap(swap, &why, &outcome))
            continue;
        // Any other refusal is said by the open that meets it, as before.
        const KindWords kind = kindWords(swap.kind);
        // The same set-aside offer as in the first pass, made only when the files are not as the
        // swap left them.
        if (outcome == vsk::ForeignUndo::NotAsLeft && offerToSetAside(swap, kind, why, caption))
            continue;
        // Every swap that remains makes the result false, whether or not a message is shown here.
        settled = false;
        // Other refusals are left silent here, so the user is not told twice.
        if (outcome == vsk::ForeignUndo::NotAsLeft)
            sayNotUndone(kind, why, caption);
    }
    // True only when each journal found was undone or set aside.
    return settled;
}

} // namespace veskback
