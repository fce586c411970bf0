#pragma once
// The runtime's stop prompt for the data library's unexpected failures: the message is shown and
// the user ends the program or goes on.

#include <QString>
#include <functional>

// Shows the stop prompt; returns only when the user goes on.
void stopPrompt(const QString &text);
// What ending the program does; by default the process ends at once, without the normal
// shut-down. Tests put something harmless in its place. Returns the previous handler.
std::function<void()> setProgramEnd(std::function<void()> end);
