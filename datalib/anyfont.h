#pragma once
// The window-font overrides: the first window of the process reads them from the "AnyFont"
// section of the settings manager's file; every window then applies them unless switched off.

class QWidget;

void applyAnyFont(QWidget *window);
