#pragma once
// The period picker SELECTPERIOD: the five-day periods of the current language in number order.
// Called with GLOBALREQUEST 4 on the caller's context; GLOBALRESPONSE comes back 1 with the chosen
// period in the context's KDL01 buffer.

#include "browse/browseclass.h"
#include "controls/controls.h"
#include "datalib/capturewindow.h"

#include <memory>

namespace vsk {
class BrowseView;
}

class SelectPeriodWindow : public CaptureWindow {
    Q_OBJECT
public:
    explicit SelectPeriodWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    ~SelectPeriodWindow() override;

    vsk::BROWSECLASS &browse() { return *m_browse; }
    vsk::BrowseView *list() const { return m_list; }
    vsk::ControlList &controls() { return m_controls; }

private:
    void closeTables() override;

    std::unique_ptr<vsk::BROWSECLASS> m_browse;
    vsk::BrowseView *m_list = nullptr;
    vsk::ControlList m_controls;
};

void SELECTPERIOD(ThreadContext &ctx);
