#pragma once
// The readings list (EDITMAANDLESINGS): every reading by date, opened at its end, each column
// edited in place, the place, point and rain type checked through their lookups, and the
// five-day period written with every row.

#include "browse/browseclass.h"
#include "controls/controls.h"

#include "capture/opentables.h"
#include "datalib/capturewindow.h"
#include <memory>

class ThreadContext;

namespace vsk {
class BrowseView;
}

class EditMaandLesingsWindow : public CaptureWindow {
    Q_OBJECT
public:
    explicit EditMaandLesingsWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    ~EditMaandLesingsWindow() override;

    vsk::BROWSECLASS &browse() { return *m_browse; }
    vsk::BrowseView *list() const { return m_list; }
    vsk::ControlList &controls() { return m_controls; }

    // The list's columns.
    enum Column { PlaceColumn, PointColumn, DateColumn, TypeColumn, ReadingColumn };

protected:

private:
    void closeTables() override;
    bool acceptColumn(int column);
    bool beforeSave();

    OpenTables m_tables;
    std::unique_ptr<vsk::BROWSECLASS> m_browse;
    vsk::BrowseView *m_list = nullptr;
    vsk::ControlList m_controls;
    quint16 m_place = 0; // the place the point lookup offers
};

QWidget *EDITMAANDLESINGS(ThreadContext &ctx, bool modal = true);
