/*
 * Builds the help window's texts: each comes from one NamedTexts made with the names "VESK" and
 * "Help", given a key and its English text, and the usage page is HTML.
 */
#include "mainprog/helpwindow.h"

#include "datalib/protaalclass.h"

vsk::HelpTexts helpTexts()
{
    constexpr NamedTexts text{"VESK", "Help"};
    return {text("Title", "Help"), text("Contents", "&Contents"), text("Find", "&Find"), text("SearchFor", "Search for"),
            text("HowToUse", "<h1>How to use Help</h1><p>Click a subject in the contents to read it. Type a word "
                             "in the search field and press Enter to find it in the help; press Enter again for the "
                             "next place. Contents brings you back to the list of subjects.</p>")};
}
