// CLastCheckDate ("ui:last-check-date"): a text view telling when the user last opened the
// maker's version-check page; its event "check" opens the page and records today's date.
#pragma once

#include <ctime>
#include <functional>

#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Lists/CURLOpener.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

// The date lives in the product store as the item "last-check-date" (type "dstr", one stream
// string), in the form "Dec 5, 2024" (local time). The "title" attribute as it stands when the
// children are initialised is the template: every "%date%" in it is replaced by the date (the
// inserted text is never searched again); with no date known the title is empty. The page is
// opened through the child "url-opener" (required link), posted through the event bridge so
// that it opens after the handler returned; with no launcher the opener reports it and no date
// is recorded. The store is read only in initChilds.
// GUI thread only; the store locks itself.
class CLastCheckDate : public CTextView {
public:
    using Clock = std::function<std::time_t()>;

    static CObject* create(CClassTable* table) { return createObject<CLastCheckDate>(table); }
    // The text view's table plus "check".
    static void buildClassTable(CClassTable* table);

    // The text view's, then the opener link, the template, the stored date and the title.
    CError* initChilds() override;
    // Virtual operation after the text view's: the handler of "check".
    virtual CError* onCheck();

    // Sets "title" from the template and the date text.
    CError* updateTitle();

    // "Mon D, YYYY" of a ctime text ("Thu Dec  5 10:00:00 2024\n"); empty when the text does
    // not split at blanks into exactly five pieces.
    static CString dateOfCtimeText(const CString& ctimeText);
    // template with every "%date%" replaced by date, left to right.
    static CString expandDate(const CString& titleTemplate, const CString& date);
    // The source of the current time (an empty function restores the system clock).
    static void setClockForTesting(Clock clock);

    CLastCheckDate() = default;
    ~CLastCheckDate() override = default;

    CString dateText;
    CString titleTemplate;
    CTarget<CURLOpener*> urlOpener;  // ".url-opener"
};

}  // namespace qel
