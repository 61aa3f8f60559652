// CLastCheckDate: the stored date of the last version check and the view's title.
#include "Sources/UI/Lists/CLastCheckDate.h"

#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Keeps the date of the last version check in the local store and shows it in the view's title.
// initChilds takes the title template and the stored date, then updateTitle writes the expanded
// text over the same "title" attribute. onCheck has the opener show the page, turns the current
// time into a date with dateOfCtimeText, stores it and refreshes the title.
constexpr char kHeader[] = "Sources/UI/CLastCheckDate";
constexpr char kItemName[] = "last-check-date";

// The holder is a function-local static, created at first use; while it is empty, onCheck asks the
// system for the time.
CLastCheckDate::Clock& clock() {
    static CLastCheckDate::Clock current;
    return current;
}

// The pieces of text between blanks, empty ones dropped; the last piece runs to the end.
void splitAtBlanks(const CString& text, CStringArray& pieces) {
    pieces.clear();
    int32_t at = 0;
    const int32_t length = text.length();
    while (at < length) {
        while (at < length && text.charAt(at) == ' ') ++at;
        if (at >= length) break;
        const int32_t end = findChar(text, ' ', at);
        // A length of -1 takes everything up to the end, which is how the last piece is cut when
        // no blank follows it.
        pieces.add(mid(text, at, end < 0 ? -1 : end - at));
        if (end < 0) break;
        at = end;
    }
}

}  // namespace

void CLastCheckDate::buildClassTable(CClassTable* table) {
    using C = CLastCheckDate;
    CTextView::buildClassTable(table);
    table->setEvent("check", &eventThunk<C, &C::onCheck, kHeader, __LINE__>);
}

void CLastCheckDate::setClockForTesting(Clock replacement) { clock() = std::move(replacement); }

// "Thu Dec  5 10:00:00 2024\n" splits into "Thu", "Dec", "5", "10:00:00" and "2024\n"; the double
// blank before a one-digit day yields no extra piece. Pieces 1, 2 and 4 make "Dec 5, 2024".
CString CLastCheckDate::dateOfCtimeText(const CString& ctimeText) {
    CStringArray pieces;
    splitAtBlanks(ctimeText, pieces);
    if (pieces.count() != 5) return CString();
    // The day is read as attribute texts are read as integers: not a number reads as 0.
    CAttributeValue day;
    day.setFromText(pieces[2]);
    CString date = CString::copy(pieces[1]);
    append(date, " ");
    append(date, fromInt(day.getInt(0), 0, 10));
    append(date, ", ");
    // The newline that ends a ctime text is still attached to the year and is trimmed off here.
    append(date, trimmed(pieces[4]));
    return date;
}

CString CLastCheckDate::expandDate(const CString& titleTemplate, const CString& date) {
    static const CString marker("%date%");
    CString result = CString::copy(titleTemplate);
    int32_t at = 0;
    while (at + marker.length() <= result.length()) {
        int32_t found = -1;
        for (int32_t i = at; found < 0 && i + marker.length() <= result.length(); ++i) {
            int32_t k = 0;
            while (k < marker.length() && result.charAt(i + k) == marker.charAt(k)) ++k;
            if (k == marker.length()) found = i;
        }
        if (found < 0) break;
        CString next = mid(result, 0, found);
        append(next, date);
        append(next, mid(result, found + marker.length(), -1));
        result = next;
        // The search resumes behind the inserted date; a date that itself held the marker would
        // otherwise be expanded without end. For "Checked %date%." and "Dec 5, 2024", found is 8
        // and at becomes 8 + 11 = 19, the index of the full stop.
        at = found + date.length();
    }
    return result;
}

CError* CLastCheckDate::initChilds() {
    if (CError* err = CTextView::initChilds()) return passThunkError(err, kHeader, __LINE__);
    urlOpener.init(this, CString(".url-opener"), CString(), nullptr, CString());
    urlOpener.isRequired = true;
    // Must be read before updateTitle runs, since that overwrites the attribute and the marker
    // would be lost.
    titleTemplate = CString::copy(getAttrString("title"));
    // readString logs a damaged item and gives the empty text.
    dateText = g_localData.readString(CString(kItemName), CString());
    return passThunkError(updateTitle(), kHeader, __LINE__);
}

CError* CLastCheckDate::updateTitle() {
    const CString title = dateText.isEmpty() ? CString() : expandDate(titleTemplate, dateText);
    return passThunkError(setAttribute(CString("title"), title, true), kHeader, __LINE__);
}

CError* CLastCheckDate::onCheck() {
    if (CURLOpener* opener = urlOpener.get()) {
        // A check that cannot reach the browser records no date.
        if (!CURLOpener::isLauncherAvailable()) return passThunkError(opener->reportNoLauncher(), kHeader, __LINE__);
        opener->postBridgedEvent(fullName, CString("open-url"), nullptr);
    }
    const std::time_t now = clock() ? clock()() : std::time(nullptr);
    // A ctime text with a four-digit year takes 26 bytes, newline and terminating zero included.
    char text[32] = {};
#if defined(_WIN32)
    const bool dated = ctime_s(text, sizeof text, &now) == 0;  // the C library's ctime_r there
#else
    const bool dated = ctime_r(&now, text) != nullptr;
#endif
    const CString date = dated ? dateOfCtimeText(CString(text)) : CString();
    // When the time cannot be turned into a date, the earlier date stays both in memory and in the
    // store.
    if (!date.isEmpty()) {
        // Assigned before the storing steps, so the title below shows the new date whatever
        // becomes of them.
        dateText = date;
        CMemoryWriteBuffer buffer;
        if (CError* err = buffer.writeString(dateText)) {
            debugLogNamed(fullName, "Last check date: the date text could not be written");
            // The error is not returned to the caller, so it is released here after logging.
            CError::destroy(err);
        }
        CByteBuffer bytes;
        buffer.getData(bytes, true);
        g_localData.writeValue(CString(kItemName), bytes, this, chunkId("dstr"));
    }
    return passThunkError(updateTitle(), kHeader, __LINE__);
}

}  // namespace qel
