#include "mainprog/helpwindow.h"

#include "datalib/globals.h"

vsk::HelpTexts helpTexts()
{
    if (GLO_LANGUAGENO == 2)
        return {QStringLiteral("Hulp"), QStringLiteral("&Inhoud"), QStringLiteral("&Soek"), QStringLiteral("Soek na"),
                QStringLiteral("<h1>Hoe om Hulp te gebruik</h1><p>Klik op 'n onderwerp in die inhoud om dit te lees. "
                               "Tik 'n woord in die soekveld en druk Enter om dit in die hulp te vind; druk weer "
                               "Enter vir die volgende plek. Inhoud bring jou terug na die lys van onderwerpe.</p>")};
    return {QStringLiteral("Help"), QStringLiteral("&Contents"), QStringLiteral("&Find"), QStringLiteral("Search for"),
            QStringLiteral("<h1>How to use Help</h1><p>Click a subject in the contents to read it. Type a word "
                           "in the search field and press Enter to find it in the help; press Enter again for the "
                           "next place. Contents brings you back to the list of subjects.</p>")};
}
