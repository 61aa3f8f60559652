// The interface through which the layout engine reports new rectangles to a view.
#pragma once

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;

// A rectangle in window coordinates; empty when width or height is below 1e-5.
struct CLayoutRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const { return width < 1e-5 || height < 1e-5; }
    // Every coordinate within 2^-52 of other's.
    bool sameAs(const CLayoutRect& other) const;
};

// The second base of every view. Its area holds a pointer to it and reports placements
// through handleViewAreaUpdate; the layout pass asks it for its content size through
// updateCompactSize. GUI thread only.
class CViewAreaUpdateHandler : public CCheckedObject {
public:
    ~CViewAreaUpdateHandler() override = default;
    // New total and clip rectangles. The base writes one trace line when debug is set
    // ("handleViewAreaUpdate \"name\" Total=(x y; w x h) Clip=..." or Clip=no) and returns null.
    virtual CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip);
    // Recompute the compact size of the area from the content; the base does nothing.
    virtual CError* updateCompactSize();

    bool debug = false;
    CString name;
};

// "(x y; w x h)" with two decimals each, halves away from zero.
CString layoutRectText(const CLayoutRect& r);

}  // namespace qel
