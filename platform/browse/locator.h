#pragma once
// Locators of a browse: keys typed into the list move the highlight to the first row at or
// after what was typed, in the order of the current tab. The value typed is compared with the
// first key component that the order's range leaves free, as the key compares it (a key on
// text without regard to case locates "abc" at "ABC"). An incremental locator gathers the keys
// typed; a step locator goes by the last key alone.

#include "browse/browsemodel.h"

namespace vsk {

class LOCATORCLASS {
public:
    virtual ~LOCATORCLASS();
    void INIT(BrowseModel *model) { m_model = model; }

    // Characters typed into the list; true when taken (the highlight moved or the text is kept
    // as the start of a value), false when refused (a letter for a number).
    virtual bool TAKEKEY(const QString &chars) = 0;
    // Backspace: one character less, located again (the start of the list when none is left).
    virtual bool TAKEBACKSPACE();
    // Forgets what was typed (another tab, another row chosen by other means).
    virtual void RESET() { m_shadow.clear(); }
    QString shadow() const { return m_shadow; }

    // The leading key values that `text` stands for in the current order; false when it stands
    // for none (not a number for a number, not yet a whole date, nothing left to locate on).
    bool valueFor(const QString &text, std::vector<BrowseCell> *prefix) const;

protected:
    bool locate(const QString &text);

    BrowseModel *m_model = nullptr;
    QString m_shadow;
};

class INCREMENTALLOCATORCLASS : public LOCATORCLASS {
public:
    bool TAKEKEY(const QString &chars) override;
};

class STEPLOCATORCLASS : public LOCATORCLASS {
public:
    bool TAKEKEY(const QString &chars) override;
};

} // namespace vsk
