// Fixtures of the text tests: synthetic fonts of fixed-width glyphs, a shared tree with the image
// set "is.button" (ranges "Arrow", "HR") loaded from a file, and a run describer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../Views/ViewTestUtil.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CImage.h"
#include "Sources/Graphics/CImageSet.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Text/CTextWrapper.h"

namespace qel::texttest {

using viewtest::str;

// One image of one layer: a glyph with an advance, or a picture of width x height pixels.
inline std::unique_ptr<CImage> makeImage(double advance, int32_t width, int32_t height) {
    auto image = std::make_unique<CImage>();
    auto layer = std::make_unique<CImageLayer>();
    layer->advance = advance;
    layer->width = width;
    layer->height = height;
    layer->dataWidth = width;
    layer->dataHeight = height;
    image->layers.push_back(std::move(layer));
    return image;
}

// A face whose printable glyphs (32..126) advance by `advance`; code 127 has no glyph.
inline std::unique_ptr<CFont> makeFont(double advance) {
    auto font = std::make_unique<CFont>();
    font->images.resize(128);
    for (int32_t c = 32; c < 127; ++c) font->images[static_cast<size_t>(c)] = makeImage(advance, 0, 0);
    font->ascent = 14;
    font->descent = 3;
    font->ascentTrim = 3;
    return font;
}

// A picture of width x height opaque pixels that survives being written and read back.
inline std::unique_ptr<CImage> makePicture(int32_t width, int32_t height) {
    auto image = std::make_unique<CImage>();
    auto layer = std::make_unique<CImageLayer>();
    const std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 255);
    layer->encode(1.0, 0, pixels.data(), width, height, 32, 0, 0, 0, 0, 0.0, 4, true);
    image->layers.push_back(std::move(layer));
    return image;
}

// Writes a data set to a file; the name is unique to the process and the tag.
inline std::string writeDataSet(CDataSet& set, const char* tag) {
    const std::string path = testing::TempDir() + "qel_text_" + tag + "_" + std::to_string(::getpid());
    CFileWriter writer;
    EXPECT_EQ(writer.open(CString(path.c_str()), 0, false), nullptr);
    EXPECT_EQ(set.write(writer), nullptr);
    EXPECT_EQ(writer.close(), nullptr);
    return path;
}

// Records what a wrapper asks of its owner.
class RecordingOwner : public CTextWrapperOwner {
public:
    void invalidateTextRect(const CTextRect& rect) override { rects.push_back(rect); }
    void textContentChanged() override { ++contentChanges; }
    void invalidateWhole() override { ++wholeRepaints; }
    std::vector<CTextRect> rects;
    int contentChanges = 0;
    int wholeRepaints = 0;
};

inline void registerTextCreators() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"text-test:font", &CFontObject::create, &CObject::buildClassTable},
            {"text-test:imageset", &CImageSetObject::create, &CImageSetObject::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Five faces of 10-pixel glyphs (one per style, told apart by pointer) and a wrapper using them
// with ascent 14, descent 3 and cap height 11. The shared root holds "is.button": image 0
// (5 x 5, the first image), "Arrow" (8 x 20) and "HR" (100 x 6).
class TextFixture : public testing::Test {
protected:
    void SetUp() override {
        registerTextCreators();
        for (auto& f : fonts) f = makeFont(10.0);
        ASSERT_EQ(sharedRoot(), nullptr);
        shared = CObject::create(&baseClassTable());
        shared->setupRoot();
        setSharedRoot(shared);
        CImageSet set;
        set.images.resize(3);
        set.images[0] = makePicture(5, 5);
        set.images[1] = makePicture(8, 20);
        set.images[2] = makePicture(100, 6);
        set.addRange(CString("Arrow")) = {1, 1};
        set.addRange(CString("HR")) = {2, 2};
        imageSetPath = writeDataSet(set, "button");
        CObject* is = nullptr;
        CObject* button = nullptr;
        viewtest::ViewTree::expectOk(
            shared->createChild(is, CString("core:object"), CString("is"), false));
        viewtest::ViewTree::expectOk(
            is->createChild(button, CString("text-test:imageset"), CString("button"), false));
        viewtest::set(button, "file", imageSetPath.c_str());
        auto* object = dynamic_cast<CImageSetObject*>(button);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->getImageSet(), nullptr);
        for (int32_t i = 0; i < 3; ++i) images[static_cast<size_t>(i)] = object->getImageSet()->image(i);
        useFaces(w);
    }
    void TearDown() override {
        if (shared != nullptr) {
            setSharedRoot(nullptr);
            CObject::destroyTree(shared);
        }
        std::remove(imageSetPath.c_str());
    }

    void useFaces(CTextWrapper& wrapper) {
        for (size_t s = 0; s < fonts.size(); ++s) wrapper.faces[s] = fonts[s].get();
        wrapper.ascent = 14;
        wrapper.descent = 3;
        wrapper.capHeight = 11;
    }

    // One token per run: the character (or "<img:N/vV>" for image N of "is.button" with variant
    // V) followed by the face letter (b bold, x bold-italic, i italic, nothing regular, s
    // superscript) and the colour index when not 0. Lines are joined by " | ".
    std::string describe(const CTextParagraph& p) const {
        std::string out;
        for (size_t l = 0; l < p.lines.size(); ++l) {
            if (l > 0) out += " | ";
            bool first = true;
            for (const CTextRun& r : p.lines[l]->runs) {
                if (!first) out += ' ';
                first = false;
                if (!r.isChar) {
                    int32_t id = -1;
                    for (size_t i = 0; i < images.size(); ++i) {
                        if (images[i] == r.image) id = static_cast<int32_t>(i);
                    }
                    out += "<img:" + std::to_string(id) + "/v" + std::to_string(r.variant) + ">";
                } else {
                    static const char* const kFace[] = {"b", "x", "i", "", "s"};
                    for (size_t s = 0; s < fonts.size(); ++s) {
                        for (int32_t c = 0; c < fonts[s]->imageCount(); ++c) {
                            if (fonts[s]->image(c) == r.image) {
                                out += static_cast<char>(c);
                                out += kFace[s];
                            }
                        }
                    }
                }
                if (r.colorIndex != 0) out += std::to_string(r.colorIndex);
            }
        }
        return out;
    }

    std::array<std::unique_ptr<CFont>, 5> fonts;
    std::array<CImage*, 3> images{};
    CTextWrapper w;
    CObject* shared = nullptr;
    std::string imageSetPath;
};

}  // namespace qel::texttest
