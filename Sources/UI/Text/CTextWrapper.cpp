// CTextWrapper: paragraph list, markup scan, word wrap and the position pass.
#include "Sources/UI/Text/CTextWrapper.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CImage.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

namespace {

// Stores value unless equal (doubles within 2^-52); true when the field changed.
template <class T>
bool changeValue(T& field, T value) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::fabs(field - value) <= CTextWrapper::kEqualEpsilon) return false;
    } else if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// The first layer of an image, or null when the image has none to measure or draw.
const CImageLayer* usableLayer(const CImage* image) {
    if (image == nullptr || image->layers.empty()) return nullptr;
    return image->layers[0].get();
}

// True when text holds exactly the 8-bit characters of word from start for count characters.
bool rangeEquals(const CString& text, int32_t start, int32_t count, const char* word) {
    int32_t i = 0;
    for (; i < count && word[i] != 0; ++i) {
        if (text.charAt(start + i) != static_cast<unsigned char>(word[i])) return false;
    }
    // Both lengths must match: for a tag of two characters "BR", the word "B" stops the loop at i
    // = 1 and fails here, so "[BR]" is not taken for bold.
    return i == count && word[i] == 0;
}

// Style state of the scan.
struct StyleFlags {
    // The flags are plain switches, not nesting counters: after "[B][B]x[/B]" bold is off. They
    // are kept across line ends within a paragraph.
    bool bold = false;
    bool italic = false;
    bool color1 = false;
    bool color2 = false;
    bool superscript = false;

    int32_t faceIndex() const {
        // Superscript has one face only, so it overrides bold and italic while it is on.
        if (superscript) return CFontObject::Superscript;
        if (bold) return italic ? CFontObject::BoldItalic : CFontObject::Bold;
        return italic ? CFontObject::Italic : CFontObject::Regular;
    }
    // Colour 2 wins while both are on; closing it falls back to colour 1 if that is still open.
    int32_t colorIndex() const { return color2 ? 2 : (color1 ? 1 : 0); }
};

// What a bracket tag did to the scan.
struct TagResult {
    bool consumed = false;
    bool lineBreak = false;
    CImage* image = nullptr;
    int32_t variant = -1;
    bool separator = false;
    // Meaningful only with consumed set: applyTag fills it before it knows whether the tag
    // matches.
    int32_t end = 0;  // index after the "]"
};

// Finds the image of an "IMG=" tag body; adds its variant name to the paragraph.
bool resolveImageTag(const CString& body, CTextParagraph& paragraph, TagResult& result) {
    CStringArray parts;
    // For the body "is.button#HR:dim" the parts are "is.button#HR" and the variant "dim"; the
    // first part then splits into the set "is.button" and the image "HR".
    split(body, parts, ':', true);
    if (parts.count() == 0) return false;
    CStringArray reference;
    split(parts[0], reference, '#', true);
    if (reference.count() == 0) return false;
    const CString& setName = reference[0];
    const CString imageName = reference.count() > 1 ? reference[1] : CString();
    CImage* image = CImageSetObject::findRange(setName, imageName, true);
    // A false result leaves the tag unconsumed, so the scan draws the bracket and what follows as
    // ordinary text.
    if (image == nullptr) return false;
    result.image = image;
    result.variant = -1;
    if (parts.count() > 1) {
        const CString& name = parts[1];
        int32_t found = -1;
        // Runs refer to a variant by its index in the paragraph's list, so a repeated name reuses
        // its entry. The painter turns the index back into the name to look up the colour.
        for (size_t v = 0; v < paragraph.variants.size(); ++v) {
            if (*paragraph.variants[v] == name) found = static_cast<int32_t>(v);
        }
        if (found < 0) {
            paragraph.variants.push_back(std::make_unique<CString>(name));
            found = static_cast<int32_t>(paragraph.variants.size()) - 1;
        }
        result.variant = found;
    }
    result.separator = setName == "is.button" && imageName == "HR";
    return true;
}

// Applies the tag whose "[" is at open; leaves result.consumed false for text to be drawn.
void applyTag(const CString& text, int32_t open, StyleFlags& flags, CTextParagraph& paragraph,
              TagResult& result) {
    // Without a closing bracket the "[" is ordinary text. Tag names are compared exactly, so "[b]"
    // or "[ B ]" stays visible too.
    const int32_t close = findChar(text, ']', open + 1);
    if (close < 0) return;
    const int32_t start = open + 1;
    const int32_t count = close - start;
    struct Toggle {
        const char* on;
        const char* off;
        bool StyleFlags::*flag;
    };
    static constexpr Toggle kToggles[] = {{"B", "/B", &StyleFlags::bold},
                                          {"I", "/I", &StyleFlags::italic},
                                          {"C1", "/C1", &StyleFlags::color1},
                                          {"C2", "/C2", &StyleFlags::color2},
                                          {"SUP", "/SUP", &StyleFlags::superscript}};
    result.end = close + 1;
    for (const Toggle& t : kToggles) {
        if (rangeEquals(text, start, count, t.on) || rangeEquals(text, start, count, t.off)) {
            // Either spelling got here; the flag becomes true only for the opening one.
            flags.*(t.flag) = rangeEquals(text, start, count, t.on);
            result.consumed = true;
            return;
        }
    }
    if (rangeEquals(text, start, count, "BR")) {
        result.consumed = true;
        result.lineBreak = true;
        return;
    }
    if (count >= 4 && rangeEquals(text, start, 4, "IMG=")) {
        result.consumed = resolveImageTag(mid(text, start + 4, count - 4), paragraph, result);
    }
}

}  // namespace

int32_t CTextWrapper::addParagraph(const CString& text) {
    paragraphs.push_back(std::make_unique<CTextParagraph>());
    const int32_t index = paragraphCount() - 1;
    setParagraphText(index, text);
    return index;
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text) {
    if (index < 0 || index > paragraphCount()) return;
    // The new paragraph has no lines yet, so only those behind it need renumbering. An index equal
    // to the count appends.
    paragraphs.insert(paragraphs.begin() + index, std::make_unique<CTextParagraph>());
    setParagraphText(index, text);
    renumberLinesFrom(index + 1);
    positionsDirty = true;
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text) {
    if (!validIndex(index)) return;
    CTextParagraph& p = *paragraphs[static_cast<size_t>(index)];
    p.isDisabled = false;
    p.text = text;
    const int32_t length = text.length();
    bool marked = length >= kDisabledMarkerLength;
    // The marker is stripped from the stored text and survives only as isDisabled. The length
    // limit below therefore applies to the text without the marker.
    for (int32_t i = 0; marked && i < kDisabledMarkerLength; ++i) {
        marked = text.charAt(i) == static_cast<unsigned char>(kDisabledMarker[i]);
    }
    if (marked) {
        p.isDisabled = true;
        p.text = mid(text, kDisabledMarkerLength, -1);
    }
    if (p.text.length() > paragraphLengthLimit()) p.text.setLength(paragraphLengthLimit(), true);
    // Only queues the work: the lines still show the former text until update() runs.
    dirtyParagraphs.push_back(index);
}

bool CTextWrapper::updateParagraphText(int32_t index, const CString& text) {
    if (!validIndex(index)) return false;
    if (paragraphs[static_cast<size_t>(index)]->text == text) return false;
    setParagraphText(index, text);
    return true;
}

void CTextWrapper::removeParagraph(int32_t index) {
    if (!validIndex(index)) return;
    // The line links and the map point into the deleted lines until the next position pass.
    linesByY.clear();
    paragraphs.erase(paragraphs.begin() + index);
    // The paragraphs behind the gap keep their laid-out lines and need only new numbers and,
    // through positionsDirty, new heights in the view.
    renumberLinesFrom(index);
    positionsDirty = true;
}

void CTextWrapper::clear() {
    linesByY.clear();
    paragraphs.clear();
    dirtyParagraphs.clear();
    positionsDirty = true;
    layoutDirty = true;
}

const CTextParagraph& CTextWrapper::getParagraph(int32_t index) {
    // Brings the layout up to date first, so y and height can be read at once. An index without a
    // paragraph, such as -1 for no selection, yields the shared empty paragraph instead of
    // failing. The reference holds only until that paragraph is removed or the list is cleared.
    update();
    return validIndex(index) ? *paragraphs[static_cast<size_t>(index)] : emptyParagraph;
}

void CTextWrapper::update() {
    // Must come before the layout: the added empty paragraph gets one line, which gives the text a
    // line height and the caret a place to stand.
    if (paragraphs.empty() && !allowNoParagraphs) addParagraph(CString());
    if (layoutDirty) {
        layoutDirty = false;
        // A full layout covers the queued paragraphs as well, which is why the queue can be
        // dropped afterwards in both branches.
        for (int32_t i = 0; i < paragraphCount(); ++i) layoutParagraph(i);
    } else {
        // Indexes are read one by one: a queued index may have been removed since.
        for (size_t q = 0; q < dirtyParagraphs.size(); ++q) layoutParagraph(dirtyParagraphs[q]);
    }
    dirtyParagraphs.clear();
    // Tested last because layoutParagraph sets this flag; the pass then rebuilds the map and the
    // links between lines that layoutParagraph had invalidated.
    if (positionsDirty) {
        positionsDirty = false;
        positionPass();
    }
}

void CTextWrapper::layout(double& width, double& height) {
    update();
    width = textWidth;
    height = textHeight;
}

void CTextWrapper::setActiveParagraph(int32_t index) {
    if (index == activeParagraph) return;
    // The prefix of the active paragraph is part of its displayed text, so both the paragraph
    // losing it and the one gaining it must be wrapped again. An index of -1 may be queued;
    // layoutParagraph ignores it.
    queueOnce(activeParagraph);
    activeParagraph = index;
    queueOnce(index);
    if (owner != nullptr) owner->textContentChanged();
}

CError* CTextWrapper::setFontObject(const CFontObject* fontObject) {
    if (fontObject == nullptr) {
        return QEL_ERROR("@qelstr_CTextWrapper_setFontObject_Empty Font object is empty.");
    }
    // The metrics are the maxima over the faces, so a line keeps its height when the style changes
    // within it. They start from zero here so that a smaller font can lower them.
    ascent = descent = capHeight = 0.0;
    const double scale = layoutUiScale();
    for (int32_t style = 0; style < CFontObject::kStyleCount; ++style) {
        const CFont* face = fontObject->getFont(style);
        if (face != faces[static_cast<size_t>(style)]) {
            faces[static_cast<size_t>(style)] = face;
            layoutDirty = true;
        }
        if (face == nullptr) continue;
        // Rounded after scaling and per face, so ascent and descent are whole numbers before they
        // are added up to a line height.
        const double a = roundToInt(face->ascent * scale);
        const double d = roundToInt(face->descent * scale);
        const double g = roundToInt(face->ascentTrim * scale);
        ascent = std::max(ascent, a);
        descent = std::max(descent, d);
        capHeight = std::max(capHeight, a - g);
    }
    return nullptr;
}

void CTextWrapper::setAcceptedChars(const CString& chars) {
    acceptedChars.clear();
    uint16_t highest = 0;
    for (int32_t i = 0; i < chars.length(); ++i) highest = std::max(highest, chars.charAt(i));
    // An empty list leaves the table empty rather than creating one entry for code 0.
    if (chars.isEmpty()) return;
    // The table is indexed by character code and ends at the highest one: "Ab" gives 99 entries,
    // with 65 and 98 set. A reader must check the size before indexing.
    acceptedChars.assign(static_cast<size_t>(highest) + 1, 0);
    for (int32_t i = 0; i < chars.length(); ++i) acceptedChars[chars.charAt(i)] = 1;
}

void CTextWrapper::setWrapped(bool value) {
    if (changeValue(isWrapped, value)) layoutDirty = true;
}

void CTextWrapper::setLineHeightModifier(double value) {
    if (changeValue(lineHeightModifier, value)) layoutDirty = true;
}

void CTextWrapper::setParagraphSpacing(double value) {
    // Spacing enters only in positionPass, so the wrapped lines can stay as they are.
    if (changeValue(paragraphSpacing, value)) positionsDirty = true;
}

void CTextWrapper::setAlignment(int32_t value) {
    // Line x and the justified blank width are set by placeLine during layout, so a new alignment
    // needs the paragraphs laid out again.
    if (changeValue(alignment, value)) layoutDirty = true;
}

void CTextWrapper::setTopAligned(int32_t value) {
    if (changeValue(isTopAligned, value)) layoutDirty = true;
}

void CTextWrapper::setViewWidth(double value) {
    if (changeValue(viewWidth, value)) layoutDirty = true;
}

void CTextWrapper::setViewHeight(double value) {
    if (changeValue(viewHeight, value)) layoutDirty = true;
}

CString CTextWrapper::displayText(int32_t index) const {
    if (!validIndex(index)) return CString();
    const CString& text = paragraphs[static_cast<size_t>(index)]->text;
    CString shown;
    if (isPassword) {
        shown.setLength(text.length(), false);
        // One star per character keeps indexes aligned with the real text, and masking before the
        // markup scan means that a password containing "[B]" is not read as a tag.
        for (int32_t i = 0; i < text.length(); ++i) shown.narrowData()[i] = '*';
    } else {
        shown = text;
    }
    if (index != activeParagraph) return shown;
    // The prefix goes in after masking, so it stays readable, and it is scanned for tags like the
    // text. Character indexes in the lines of the active paragraph count the prefix.
    CString prefixed(activeParagraphPrefix);
    append(prefixed, shown);
    return prefixed;
}

void CTextWrapper::queueOnce(int32_t index) {
    if (std::find(dirtyParagraphs.begin(), dirtyParagraphs.end(), index) == dirtyParagraphs.end()) {
        dirtyParagraphs.push_back(index);
    }
}

void CTextWrapper::renumberLinesFrom(int32_t index) {
    for (int32_t i = std::max(index, 0); i < paragraphCount(); ++i) {
        for (auto& line : paragraphs[static_cast<size_t>(i)]->lines) line->paragraph = i;
    }
}

void CTextWrapper::placeLine(CTextLine& line, bool wrapped, int32_t spaceCount) const {
    const double wrapWidth = viewWidth - borderLeft - borderRight;
    line.x = 0.0;
    line.spaceExtra = 0.0;
    switch (alignment) {
        // Centring uses the full view width and leaves the borders out: a line of 100 in a view of
        // 300 starts at 100.
        case 0: line.x = (viewWidth - line.width) * 0.5; break;
        case 1: line.x = borderLeft; break;
        case 2: line.x = viewWidth - 2.0 - borderRight - line.width; break;
        case 3:
            line.x = borderLeft;
            // Only lines broken at a blank are stretched, so a paragraph's last line keeps its
            // natural blanks. With a wrap width of 200, a line of 180 and 4 blanks, each blank
            // grows by 5.
            if (wrapped && spaceCount > 0) line.spaceExtra = (wrapWidth - line.width) / spaceCount;
            break;
        default: break;
    }
}

// Scans the displayed text once, collecting runs until a line ends, and steps back to the last
// blank when a word does not fit. Results are line-relative; y and the links between lines come
// later from positionPass.
void CTextWrapper::layoutParagraph(int32_t index) {
    if (!validIndex(index)) return;
    CTextParagraph& p = *paragraphs[static_cast<size_t>(index)];
    p.variants.clear();
    p.lines.clear();
    // Lines of this paragraph are gone: the links and the map wait for the position pass.
    linesByY.clear();
    positionsDirty = true;
    const double wrapWidth = viewWidth - borderLeft - borderRight;
    // With no usable width yet, the paragraph is left without lines; setViewWidth requests a new
    // layout once the width changes.
    if (isWrapped && wrapWidth < 1.0) return;

    const CString text = displayText(index);
    const int32_t n = text.length();
    const double textLineHeight = ascent + descent;
    if (n == 0) {
        auto line = std::make_unique<CTextLine>();
        line->height = textLineHeight + lineHeightModifier;
        line->paragraph = index;
        placeLine(*line, false, 0);
        p.lines.push_back(std::move(line));
        return;
    }

    int32_t scanIndex = 0;
    int32_t lineStart = 0;
    std::vector<CTextRun> scratchRuns;
    double penX = 0.0;
    double extent = 0.0;
    // A paragraph that is only a separator starts at height 0, so its line becomes as tall as the
    // rule's image instead of a full text line.
    double lineHeight = text == kSeparatorText ? 0.0 : textLineHeight;
    double shift = 0.0;
    int32_t spaceCount = 0;
    int32_t lastSpace = 0;
    double savedExtent = 0.0;
    double savedShift = 0.0;
    double savedHeight = textLineHeight;
    StyleFlags flags;
    bool separatorFlag = false;

    // Closes the collected runs into a line and resets the per-line state. The next argument is
    // the text index where the following line begins. The style flags are left alone, so bold text
    // stays bold after a break.
    auto finishLine = [&](bool wrapped, int32_t next) {
        auto line = std::make_unique<CTextLine>();
        line->runs = scratchRuns;
        line->height = lineHeight + lineHeightModifier;
        line->firstChar = lineStart;
        line->paragraph = index;
        line->baselineShift = shift;
        line->width = std::max(extent, penX);
        // A separator line is not aligned; the painter starts its rule at the left border.
        if (!separatorFlag) placeLine(*line, wrapped, spaceCount);
        p.lines.push_back(std::move(line));
        scratchRuns.clear();
        separatorFlag = false;
        lineHeight = textLineHeight;
        lineStart = next;
        spaceCount = 0;
        shift = 0.0;
        extent = 0.0;
        penX = 0.0;
    };

    for (;;) {
        // One step past the end the scan sees a line feed of its own, which closes the last line.
        // Text ending in a real line feed therefore gets an extra empty line.
        int32_t c = scanIndex < n ? text.charAt(scanIndex) : 10;
        if (c == ' ') {
            lastSpace = scanIndex;
            ++spaceCount;
            // Remembers the line as it stood before this blank, so that a later overflow can cut
            // it back to here.
            savedExtent = extent;
            savedShift = shift;
            savedHeight = lineHeight;
        }
        int32_t next = scanIndex + 1;
        bool isChar = true;
        int32_t variant = -1;
        CImage* image = nullptr;
        double rise = 0.0;

        bool consumed = false;
        if (c == '[' && next < n) {
            TagResult tag;
            applyTag(text, scanIndex, flags, p, tag);
            if (tag.consumed) {
                consumed = true;
                next = tag.end;
                isChar = false;
                // A "[BR]" continues as a line feed and ends the line in the same branch as a real
                // one.
                if (tag.lineBreak) c = 10;
                if (tag.image != nullptr) {
                    image = tag.image;
                    variant = tag.variant;
                    if (tag.separator) separatorFlag = true;
                    if (const CImageLayer* layer = usableLayer(image)) {
                        const double h = layer->dataHeight;
                        // Centres the image on the capitals. With capHeight 10, ascent 12 and an
                        // image 20 high, rise is -15. If the line was lower than 20, shift becomes
                        // 3, and the run's offset of 12 - 15 = -3 plus that shift puts the image
                        // at the line's top.
                        rise = -(capHeight + h) * 0.5;
                        if (lineHeight < h) {
                            shift = -rise - ascent;
                            lineHeight = h;
                        }
                    }
                }
            }
        }
        if (!consumed) {
            const CFont* face = faces[static_cast<size_t>(flags.faceIndex())];
            if (flags.superscript) rise = -capHeight * 0.5;
            if (face != nullptr && c >= 32 && c < face->imageCount()) image = face->image(c);
        }

        if (const CImageLayer* layer = usableLayer(image)) {
            // Glyphs move the pen by their advance, inline images by their width. A separator
            // takes no room, so it cannot cause a wrap.
            double w = isChar ? layer->advance : (separatorFlag ? 0.0 : layer->width);
            const double extentBefore = extent;
            // The extent is one unit beyond the pen, so a line's width slightly exceeds the sum of
            // its advances; the overflow test below uses the pen alone.
            extent = penX + 1.0 + w;
            penX += w;
            bool wrapped = false;
            if (isWrapped && penX > wrapWidth) {
                int32_t j = 0;
                if (c == ' ') {
                    j = static_cast<int32_t>(scratchRuns.size());
                } else {
                    // Run 0 is left out: breaking at a leading blank would produce an empty line.
                    for (size_t r = scratchRuns.size(); r-- > 1;) {
                        if (scratchRuns[r].isSpace) {
                            j = static_cast<int32_t>(r);
                            break;
                        }
                    }
                }
                if (j > 0) {
                    // With a wrap width of 50 and advances of 10, "abc defg" overflows at "e",
                    // where the pen reaches 60. The runs are cut to "abc", the width returns to
                    // the 31 saved at the blank, and the scan resumes at "d". The blank itself
                    // belongs to neither line, hence the lowered count.
                    scratchRuns.resize(static_cast<size_t>(j));
                    --spaceCount;
                    next = lastSpace + 1;
                    shift = savedShift;
                    lineHeight = savedHeight;
                    extent = penX = savedExtent;
                    finishLine(true, next);
                    wrapped = true;
                } else if (isLongWordBroken && isChar && !scratchRuns.empty() &&
                           !(scratchRuns.size() == 1 && scratchRuns[0].isSpace)) {
                    // No blank to break at: the line ends before this glyph, which starts the next.
                    penX -= w;
                    // Undoes this glyph's share before the line is closed. With a wrap width of 35
                    // and advances of 10, "abcdef" ends its first line after "c", and "d" opens
                    // the next one with the pen at 10.
                    extent = extentBefore;
                    finishLine(false, scanIndex);
                    penX = w;
                    extent = 1.0 + w;
                }
            }
            // After a break at a blank the current glyph is not stored, because the scan returns
            // to the start of its word and meets it again.
            if (!wrapped) {
                CTextRun run;
                run.colorIndex = flags.colorIndex();
                run.image = image;
                run.variant = variant;
                run.width = w;
                run.isChar = isChar;
                run.isSpace = c == ' ';
                run.charIndex = scanIndex;
                run.yOffset = ascent + rise;
                scratchRuns.push_back(run);
            }
        } else {
            // Reached by style tags, line feeds and characters without a drawable glyph: they add
            // no run and do not move the pen.
            extent = penX;
            if (c == 10) finishLine(false, next);
        }
        // The test is "greater than" so that next == n still gets the closing step at the end of
        // the text.
        if (next > n) break;
        scanIndex = next;
    }
}

void CTextWrapper::positionPass() {
    linesByY.clear();
    textWidth = 0.0;
    double runningY = 0.0;
    CTextLine* previous = nullptr;
    bool anyLine = false;
    for (int32_t i = 0; i < paragraphCount(); ++i) {
        CTextParagraph& p = *paragraphs[static_cast<size_t>(i)];
        p.y = roundToInt(runningY);
        p.height = 0.0;
        if (i > 0) runningY += paragraphSpacing;
        for (auto& owned : p.lines) {
            CTextLine* line = owned.get();
            anyLine = true;
            line->prev = previous;
            line->next = nullptr;
            // The running sum stays unrounded and only the stored y is rounded, so errors do not
            // build up: line heights of 10.4 give 0, 10, 21, 31.
            line->y = roundToInt(runningY);
            // The links run across paragraph borders, making one chain from the first line of the
            // text to the last.
            if (previous != nullptr) previous->next = line;
            linesByY[runningY] = line;
            p.height += line->height;
            textWidth = std::max(textWidth, line->width);
            runningY += line->height;
            previous = line;
        }
    }
    // Without any line the text still reports the height of one line.
    textHeight = anyLine ? runningY : ascent + descent;
    if (isTopAligned == 0) {
        // The offset turns negative when the text is taller than the view: heights of 100 and 140
        // give -20, so the text sticks out equally above and below.
        const double c = (viewHeight - textHeight) * 0.5;
        for (auto& owned : paragraphs) {
            owned->y += c;
            for (auto& line : owned->lines) line->y = roundToInt(line->y + c);
        }
    }
}

}  // namespace qel
