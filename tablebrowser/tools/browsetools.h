#pragma once
// The small tool windows of the browse: the table chooser behind "Open other tables" and the
// choice of the sort key. Each runs modal and answers the row chosen.

#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/core/browsequeues.h"

class QWidget;

// "Select table": the row of the browser list chosen (from 0), or -1. `last` is selected first.
int chooseTable(QWidget *parent, const BrowserListQ &tables, int last, int lineHeight = 0,
                vsk::INICLASS *settings = nullptr);
// "Select key for sorting": the row of keys chosen (from 0), or -1.
int chooseSortKey(QWidget *parent, const KeyQ &keys, int last, int lineHeight = 0,
                  vsk::INICLASS *settings = nullptr);
