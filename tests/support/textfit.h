#pragma once
// What an entry box shows its text in: its contents less its frame and its own margins of 2 on
// each side, so that a test can tell whether the whole text, and the cursor after it, show.

#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>

inline int textRoom(const QLineEdit *box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QRect inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    return std::min(inside.width(), box->contentsRect().width()) - margins.left() - margins.right() - 2 * 2;
}

// The whole text shows, the cursor's pixel after it included.
inline bool showsWhole(const QLineEdit *box)
{
    return box->fontMetrics().horizontalAdvance(box->text()) + 1 <= textRoom(box);
}
