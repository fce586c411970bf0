#pragma once
// Moves and stretches chosen controls of a window by set percentages of the change in the
// window's size, and keeps the window from shrinking below (or changing from) its size at INIT.
// Controls placed by a layout follow the layout; this serves controls placed by position and the
// window's own limits.

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

class PRORESIZECLASS : public QObject {
public:
    struct Control {
        QPointer<QWidget> FEQ;
        double MOVEX = 0, MOVEY = 0, RESIZEX = 0, RESIZEY = 0;
        int XPOS = 0, YPOS = 0, WIDTH = 0, HEIGHT = 0;
    };

    std::vector<Control> RESIZECONTROLQ;
    QPointer<QWidget> RESIZEWINDOW;
    bool FIXMINIMUM = false, FIXWIDTH = false, FIXHEIGHT = false;
    int WINDOWWIDTH = 0, WINDOWHEIGHT = 0;
    int MINWIDTH = 0, MINHEIGHT = 0;
    int PREVIOUSWIDTH = 0, PREVIOUSHEIGHT = 0;
    int CURRENTWIDTH = 0, CURRENTHEIGHT = 0;
    int WIDTHCHANGE = 0, HEIGHTCHANGE = 0;

    // Also watches the window: RESIZE runs after every change of its size.
    virtual void INIT(QWidget *window, bool fixMinimum, bool fixWidth, bool fixHeight);
    virtual void ADDMOVEX(QWidget *control, double percent);
    virtual void ADDMOVEY(QWidget *control, double percent);
    virtual void ADDMOVEXY(QWidget *control, double percentX, double percentY);
    virtual void ADDRESIZEX(QWidget *control, double percent);
    virtual void ADDRESIZEY(QWidget *control, double percent);
    virtual void ADDRESIZEXY(QWidget *control, double percentX, double percentY);
    virtual void RESIZE();
    virtual void VIEW();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Control &control(QWidget *w);
    int m_resizing = 0;
};
