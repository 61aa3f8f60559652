// The skin in the shared tree: every font, image set, palette and the brush set loads with the
// ids, ranges, metrics and names the editor relies on; resource objects keep their set on errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>
#include <vector>

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Resources/CBrushSetObject.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Resources/CPaletteObject.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Support/TestPaths.h"

namespace qel::test {
namespace skinresourcestest {
namespace {

using Ranges = std::map<std::string, std::pair<int, int>>;
// What one image set must contain. Ids may have gaps, so the number of images and the highest id
// are checked apart from each other: button has 43 images although its ids run from 1 to 80.
struct SetSpec {
    const char* name;
    int images, lowest, highest;
    // Ranges may share images, as Active and Pushed of buttonab do with image 3, and may end past
    // the last image, as those of groupcaption do with 1 to 8 in a set that ends at 6. Both are
    // expected data here, not slips to tidy up.
    Ranges ranges;
};

// name, images, lowest and highest id, ranges ("" = default).
const SetSpec kSets[] = {
    {"autoscroll", 2, 1, 2, {{"Left", {1, 1}}, {"Right", {2, 2}}}},
    {"blocker", 1, 0, 0, {}},
    {"button", 43, 1, 80, {{"", {1, 8}}, {"Active", {21, 28}}, {"Arrow", {32, 32}}, {"ArrowLeft", {37, 37}},
        {"ArrowRight", {36, 36}}, {"ArrowSm", {33, 33}}, {"ArrowUp", {34, 34}}, {"ArrowUpDn", {35, 35}},
        {"Color", {80, 80}}, {"DynListArrow", {70, 70}}, {"DynListCircle", {71, 71}}, {"HR", {60, 60}},
        {"IconCMD", {51, 51}}, {"IconCTRL", {50, 50}}, {"IconLMB", {40, 40}}, {"IconLMBD", {41, 41}},
        {"IconRMB", {42, 42}}, {"IconRMBD", {43, 43}}, {"IconWheel", {44, 44}}, {"Lamp", {30, 30}},
        {"LampOff", {31, 31}}, {"Pushed", {11, 18}}}},
    {"buttonab", 3, 1, 3, {{"", {1, 1}}, {"Active", {3, 3}}, {"B", {2, 2}}, {"Pushed", {3, 3}}}},
    {"buttonreal", 24, 1, 28, {{"", {1, 8}}, {"Active", {21, 28}}, {"Pushed", {11, 18}}}},
    {"checkbox", 3, 1, 3, {{"", {1, 1}}, {"Active", {1, 1}}, {"Pushed", {3, 3}}, {"Tick", {2, 2}}}},
    {"close", 2, 1, 2, {{"", {1, 1}}, {"Pushed", {2, 2}}}},
    {"csurface", 38, 0, 205, {}},
    {"csurfacebg", 8, 1, 8, {{"", {1, 8}}}},
    {"editbox", 8, 1, 8, {{"", {1, 8}}}},
    {"frame", 8, 1, 8, {{"", {1, 8}}}},
    {"globallight", 1, 1, 1, {{"", {1, 1}}}},
    {"groupcaption", 3, 1, 6, {{"", {1, 8}}, {"Pushed", {1, 8}}}},
    {"history", 6, 1, 6, {{"", {1, 3}}, {"Active", {4, 6}}, {"Pushed", {4, 6}}}},
    {"instancename", 8, 1, 8, {{"", {1, 8}}}},
    {"knob", 86, 0, 100, {{"", {0, 84}}, {"LabelBG", {100, 100}}}},
    {"levelmeter", 8, 1, 8, {{"", {1, 8}}}},
    {"listoutline", 1, 10, 10, {{"Arrow", {10, 10}}}},
    {"multichange", 8, 1, 8, {{"", {1, 8}}}},
    {"palicon", 2, 0, 1, {{"", {0, 0}}, {"Active", {1, 1}}, {"Pushed", {1, 1}}}},
    {"popup", 8, 1, 8, {{"", {1, 8}}}},
    {"popup2", 8, 1, 8, {{"", {1, 8}}}},
    {"ruler", 24, 0, 23, {{"", {0, 23}}}},
    {"scroller", 23, 0, 22, {{"HBar", {11, 15}}, {"HBase", {10, 10}}, {"HButtonNext", {16, 16}},
        {"HButtonNextPushed", {18, 18}}, {"HButtonPrev", {17, 17}}, {"HButtonPrevPushed", {19, 19}},
        {"Pan", {20, 20}}, {"PanActive", {22, 22}}, {"PanPushed", {21, 21}}, {"VBar", {1, 5}}, {"VBase", {0, 0}},
        {"VButtonNext", {6, 6}}, {"VButtonNextPushed", {8, 8}}, {"VButtonPrev", {7, 7}},
        {"VButtonPrevPushed", {9, 9}}}},
    {"shadow", 8, 1, 8, {{"", {1, 8}}}},
    {"shadowhard", 8, 1, 8, {{"", {1, 8}}}},
    {"shadowknob", 1, 1, 1, {{"", {1, 1}}}},
    {"statusbar", 8, 1, 8, {{"", {1, 8}}}},
    {"tavrelo", 2, 0, 1, {{"", {0, 0}}, {"Small", {1, 1}}}},
    {"texture", 1, 0, 0, {}},
    {"window", 8, 1, 8, {{"", {1, 8}}}},
    {"winresize", 1, 0, 0, {}},
};

// Gives the tests their own suite name. The tree is started once for the whole suite, so a test
// that adds objects to it has to remove them again, and one that changes an object affects the
// tests after it.
class SkinResources : public SkinTree {};

// Walks the id slots of each set once to find the count and the lowest id, then compares the
// ranges as a whole.
TEST_F(SkinResources, ImageSetsHaveTheirIdsAndRanges) {
    for (const SetSpec& spec : kSets) {
        SCOPED_TRACE(spec.name);
        auto* object = SharedTreeStartup::find<CImageSetObject>((std::string("is.") + spec.name).c_str());
        ASSERT_NE(object, nullptr);
        const CImageSet* set = object->getImageSet();
        ASSERT_NE(set, nullptr);
        int count = 0, lowest = -1;
        // imageCount is the number of id slots, including empty ones, so it serves as the loop
        // limit but not as the number of images.
        for (int id = 0; id < set->imageCount(); ++id) {
            const CImage* image = set->image(id);
            // An id without an image is a null slot and is skipped. The knob set has 101 slots but
            // 86 images: 0 to 84, and 100.
            if (image == nullptr) continue;
            ++count;
            // The -1 marks that nothing has been found yet; ids rise, so the first hit is the
            // lowest and later ones must not replace it.
            if (lowest < 0) lowest = id;
            ASSERT_FALSE(image->layers.empty()) << id;
            for (const auto& layer : image->layers) {
                EXPECT_NE(layer->block(), nullptr) << id;
                // Image set layers use two bytes per pixel, unlike font glyphs, which are checked
                // for one byte in FontsAndStyles.
                EXPECT_EQ(layer->bytesPerPixel, 2) << id;
            }
        }
        EXPECT_EQ(count, spec.images);
        EXPECT_EQ(lowest, spec.lowest);
        // The table ends at the highest id, so the slot count is that id plus one: 81 for button,
        // whose last id is 80.
        EXPECT_EQ(set->imageCount(), spec.highest + 1);
        Ranges ranges;
        // Range names are converted to UTF-8 so that they compare with the plain strings of the
        // table. Comparing complete maps also catches a range that the set has and the table
        // lacks.
        for (const auto& [name, range] : set->ranges) ranges[utf8FromString(name)] = {range.first, range.last};
        EXPECT_EQ(ranges, spec.ranges);
    }
    // Frame pieces at scale 1.0: edges 60 x 20 and 20 x 60, corners 20 x 20.
    const CImageSet* frame = SharedTreeStartup::find<CImageSetObject>("is.frame")->getImageSet();
    // Images 1 and 2 are edges, the first lying and the second standing, and image 5 is a corner,
    // so one size of each kind is enough here.
    EXPECT_EQ(frame->image(1)->layers[0]->width, 60);
    EXPECT_EQ(frame->image(2)->layers[0]->height, 60);
    EXPECT_EQ(frame->image(5)->layers[0]->width, 20);
}

TEST_F(SkinResources, FontsAndStyles) {
    auto* base = SharedTreeStartup::find<CFontObject>("font.base");
    ASSERT_NE(base, nullptr);
    const CFont* regular = base->getFont(CFontObject::Regular);
    ASSERT_NE(regular, nullptr);
    // Asking for italic returns the very same font object as regular, so the identity is compared
    // and not the metrics. Bold and superscript have fonts of their own.
    EXPECT_EQ(base->getFont(CFontObject::Italic), regular);
    EXPECT_NE(base->getFont(CFontObject::Bold), regular);
    EXPECT_EQ(base->getFont(CFontObject::Superscript)->ascent, 10);  // small.fnt
    // Glyphs are indexed by code point, so 8711 slots mean that the last one is code point 8710.
    // Only 189 of the slots are filled, as the loop below counts.
    EXPECT_EQ(regular->imageCount(), 8711);
    int glyphs = 0;
    for (int cp = 0; cp < regular->imageCount(); ++cp) glyphs += regular->glyph(cp) ? 1 : 0;
    EXPECT_EQ(glyphs, 189);
    EXPECT_EQ(regular->ascent, 14);
    EXPECT_EQ(regular->descent, 3);
    EXPECT_EQ(regular->ascentTrim, 3);
    // 8364 is below the slot count of 8711, so this checks an empty slot inside the table and not
    // an index past its end.
    EXPECT_EQ(regular->glyph(8364), nullptr);
    const CImageLayer* a = regular->glyph('A');
    // Fatal, because the lines that follow read the layer's fields.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->bytesPerPixel, 1);
    EXPECT_LT(a->offsetY, 0);
    EXPECT_GT(a->advance, 0);
    for (const char* path : {"font.micro", "font.micro-sm", "font.small", "font.title"}) {
        auto* f = SharedTreeStartup::find<CFontObject>(path);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f->getFont(CFontObject::Regular), nullptr) << path;
        // Each of these fonts must bring a separate bold, since a fallback to regular would return
        // the same pointer.
        EXPECT_NE(f->getFont(CFontObject::Bold), f->getFont(CFontObject::Regular)) << path;
    }
}

TEST_F(SkinResources, FindRange) {
    const CImageSet* button = SharedTreeStartup::find<CImageSetObject>("is.button")->getImageSet();
    // A range is looked up as its first image: Pushed covers 11 to 18, so image 11 is expected.
    // The comparison is by pointer, which shows that the set's own image comes back and not a
    // copy.
    EXPECT_EQ(CImageSetObject::findRange(CString("is.button"), CString("Pushed"), false), button->image(11));
    // Button has no such range and its lowest id is 1, so there is no image 0 to fall back on
    // either. The knob check below is the counterpart: it has an image 0, and that is what an
    // unknown range name returns.
    EXPECT_EQ(CImageSetObject::findRange(CString("is.button"), CString("Missing"), true), nullptr);
    // Searches the whole log of this suite, so another test that looked up a missing range named
    // Missing would also satisfy it.
    EXPECT_NE(logText().find("Range not found <Missing>"), std::string::npos);
    const CImageSet* knob = SharedTreeStartup::find<CImageSetObject>("is.knob")->getImageSet();
    EXPECT_EQ(CImageSetObject::findRange(CString("is.knob"), CString("Missing"), true), knob->image(0));
    const CImageSet* texture = SharedTreeStartup::find<CImageSetObject>("is.texture")->getImageSet();
    // The texture set has no ranges at all, and the lookup still yields its single image, id 0.
    EXPECT_EQ(CImageSetObject::findRange(CString("is.texture"), CString(""), false), texture->image(0));
    // The path leads to an existing object of another type, which must give null like a set that
    // cannot be found.
    EXPECT_EQ(CImageSetObject::findRange(CString("font.base"), CString(""), true), nullptr);
    // Range names are case-sensitive: Pushed is found above, pushed is not.
    EXPECT_EQ(CImageSetObject::findRange(CString("is.button"), CString("pushed"), false), nullptr);
}

TEST_F(SkinResources, PalettesAndBrushes) {
    // The palettes are interchangeable for the editor, so each must have these colours and exactly
    // the same series with the same lengths.
    for (const char* name : {"Military", "Default", "Red", "Blue", "Green"}) {
        SCOPED_TRACE(name);
        auto* object = SharedTreeStartup::find<CPaletteObject>((std::string("pal.") + name).c_str());
        ASSERT_NE(object, nullptr);
        const CPalette* pal = object->getPalette();
        ASSERT_NE(pal, nullptr);
        for (const char* colour : {"Default", "Disabled", "DisabledText", "Indicator", "Panel",
                                   "PanelGradient", "RealisticPanelGradient", "CSSliderBarPit"}) {
            EXPECT_NE(pal->colors.find(CString(colour)), pal->colors.end()) << colour;
        }
        const std::map<std::string, int> series = {
            {"Alarm", 32}, {"Alarm_Active", 32}, {"Alarm_ActiveHover", 32}, {"Alarm_Hover", 32},
            {"Bypass_Active", 32}, {"Bypass_ActiveHover", 32}, {"LevelMeterZoneGradient", 64},
            {"LevelMeterZoneGradient_Hover", 64}, {"OfflineRender_Active", 32},
            {"OfflineRender_ActiveHover", 32}};
        // Copied into a map with plain string keys so that the whole content can be compared,
        // which also reports a series that is not expected.
        std::map<std::string, int> got;
        for (const auto& [n, count] : pal->series) got[utf8FromString(n)] = count;
        EXPECT_EQ(got, series);
        // A series can be addressed by position or by index. Alarm has 32 colours, so position 0.5
        // gives index 16, and both forms must lead to the same colour object.
        EXPECT_EQ(pal->findColor(CString("Alarm"), 0.5), pal->findColor(CString("Alarm|16"), 0));
        EXPECT_EQ(pal->fallbackColor()->red(255), 69);  // "Default": grey 0..69
        EXPECT_TRUE(pal->findColor(CString("Panel"), 0)->isShared());
    }
    const CBrushSet* brushes = SharedTreeStartup::find<CBrushSetObject>("bs.brushes")->getBrushSet();
    ASSERT_NE(brushes, nullptr);
    // Fatal, because index 2 is read below and must exist.
    ASSERT_EQ(brushes->brushes.size(), 4u);
    EXPECT_EQ(brushes->brushes[2]->nominalSize, 2.5);
    EXPECT_EQ(brushes->brushes[2]->maskSize, 5);
    EXPECT_EQ(brushes->brushes[2]->centreOffset, 1.75);
}

// Makes a set object fail in two ways, first with a name that does not exist and then with a
// damaged file, and checks each time by pointer that the set loaded before is still the one it
// hands out.
TEST_F(SkinResources, FileAttributeKeepsTheSetOnErrors) {
    auto* object = SharedTreeStartup::find<CPaletteObject>("pal.Red");
    // Taken before the failing call, as the pointer itself is the evidence that nothing was
    // replaced.
    const CPalette* before = object->getPalette();
    CError* err = object->setAttribute(CString("file"), CString("../../../Gfx/Palettes/None.pal"), true);
    ASSERT_NE(err, nullptr);
    // The open error, then the loader's entry, then the handler's with the object's full name.
    EXPECT_NE(utf8FromString(err->entry(0)).find("None.pal"), std::string::npos);
    bool named = false;
    // Starts after entry 0, which has been checked above, and looks through the rest without
    // relying on a fixed position. The entry must begin with the header's path and also contain
    // the object's full name.
    for (int32_t i = 1; i < err->count(); ++i) {
        const std::string e = utf8FromString(err->entry(i));
        named |= e.find("Sources/UI/Resources/CDataSetObject.h") == 0 && e.find(" // pal.Red") != std::string::npos;
    }
    EXPECT_TRUE(named);
    // The returned error belongs to the caller, so it is destroyed before the variable is used
    // again further down.
    CError::destroy(err);
    EXPECT_EQ(object->getPalette(), before);
    EXPECT_EQ(object->setAttribute(CString("file"), CString(""), true), nullptr);
    EXPECT_EQ(object->getPalette(), before);

    // A damaged body read from a file is refused: the pixel block's runs do not fill its row.
    const std::string path = ::testing::TempDir() + "damaged_skin.is";
    {
        // Builds the smallest useful set, one image with a single layer of two opaque pixels in
        // one row, so that the place of its run command near the end of the file is known.
        CImageSet set;
        auto image = std::make_unique<CImage>();
        image->layers.push_back(std::make_unique<CImageLayer>());
        const uint8_t px[] = {9, 9, 9, 255, 9, 9, 9, 255};
        image->layers[0]->encode(1.0, 0, px, 2, 1, 32, 0, 0, 0, 0, 0, 2, true);
        set.images.push_back(std::move(image));
        // The stream closes at the end of this block, which puts the bytes into the file before
        // the next block opens it for patching.
        std::ofstream out(path, std::ios::binary);
        // CImageSet writes through COutputStream, so this adapter passes the bytes on to the file
        // stream. It borrows the stream and reports success by returning null.
        struct Sink : COutputStream {
            std::ofstream* o;
            CError* write(const void* s, int32_t n) override {
                o->write(static_cast<const char*>(s), n);
                return nullptr;
            }
        } sink;
        sink.o = &out;
        ASSERT_EQ(set.write(sink), nullptr);
    }
    {
        // Opened for reading and writing together, because opening for writing alone would empty
        // the file.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(-3, std::ios::end);  // the run command: 2 opaque pixels -> 3
        // The command holds the pixel count times 8 plus a low part of 2, so 2 pixels are 18 and 3
        // pixels are 26. Only this byte changes: the row is still 2 pixels wide while the run now
        // claims 3.
        f.put(static_cast<char>(3 * 8 + 2));
    }
    auto* knob = SharedTreeStartup::find<CImageSetObject>("is.knob");
    // Asking for the set here also makes sure that it is decoded, so there is a real pointer to
    // compare after the failure.
    const CImageSet* knobSet = knob->getImageSet();
    err = knob->setAttribute(CString("file"), CString(path.c_str()), true);
    ASSERT_NE(err, nullptr);
    // The first entry must name the pixel block, which shows that the file was found and read and
    // then refused for its content.
    EXPECT_NE(utf8FromString(err->entry(0)).find("Damaged pixel block"), std::string::npos);
    CError::destroy(err);
    EXPECT_EQ(knob->getImageSet(), knobSet);
    std::remove(path.c_str());
}

// A loading tree only names its embedded bodies: each set is decoded when first asked for,
// once, whichever threads ask at the same time, and holds what the body holds.
TEST_F(SkinResources, EmbeddedBodiesDecodeOnceOnFirstUse) {
    // A subtree of its own is loaded because its objects have not been asked for their sets yet,
    // while those of the skin may have been decoded by earlier tests.
    CObject* holder = nullptr;
    ASSERT_EQ(sharedRoot()->addChild(holder, CString("core:object"), CString("lazytest"), false), nullptr);
    ASSERT_EQ(holder->loadFromResource(CString("tests/LazySets.xml"), false), nullptr);
    auto* knob = SharedTreeStartup::find<CImageSetObject>("lazytest.knob");
    auto* frame = SharedTreeStartup::find<CImageSetObject>("lazytest.frame");
    auto* pal = SharedTreeStartup::find<CPaletteObject>("lazytest.pal");
    auto* brushes = SharedTreeStartup::find<CBrushSetObject>("lazytest.brushes");
    auto* font = SharedTreeStartup::find<CFontObject>("lazytest.font");
    // Fatal and before the threads start, as they dereference these pointers without a check.
    ASSERT_TRUE(knob && frame && pal && brushes && font);

    // What one thread got. Keeping pointers lets the test see whether two threads were given the
    // same object, which equal content would not show.
    struct Seen {
        const CImageSet* knob = nullptr;
        const CPalette* pal = nullptr;
        const CBrushSet* brushes = nullptr;
        const CFont* regular = nullptr;
        const CFont* bold = nullptr;
    };
    // Sized before any thread starts, so the elements never move, and each thread writes only its
    // own one; that is why no lock is needed here.
    std::vector<Seen> seen(6);
    std::vector<std::thread> threads;
    for (Seen& s : seen) {
        // The reference to s binds to the vector's element and not to the loop variable, so it
        // stays valid after the iteration ends. The frame object is left out on purpose of the
        // later step, which needs it undecoded.
        threads.emplace_back([&s, knob, pal, brushes, font] {
            s = {knob->getImageSet(), pal->getPalette(), brushes->getBrushSet(),
                 font->getFont(CFontObject::Regular), font->getFont(CFontObject::Bold)};
        });
    }
    // Every thread must have ended before the results are read; the joins also make their writes
    // visible to this thread.
    for (std::thread& t : threads) t.join();
    // If two threads had each decoded a body, at least one pointer would differ from the first
    // thread's.
    for (const Seen& s : seen) {
        EXPECT_EQ(s.knob, seen[0].knob);
        EXPECT_EQ(s.pal, seen[0].pal);
        EXPECT_EQ(s.brushes, seen[0].brushes);
        EXPECT_EQ(s.regular, seen[0].regular);
        EXPECT_EQ(s.bold, seen[0].bold);
    }
    // The comparisons above would also hold if every thread had got null, so the first result is
    // checked for content separately.
    ASSERT_TRUE(seen[0].knob && seen[0].pal && seen[0].brushes && seen[0].regular && seen[0].bold);
    EXPECT_NE(seen[0].bold, seen[0].regular);
    const CImageSet* sharedKnob = SharedTreeStartup::find<CImageSetObject>("is.knob")->getImageSet();
    // The same body reached through the shared skin serves as the reference for what the lazily
    // decoded set should hold.
    EXPECT_EQ(seen[0].knob->imageCount(), sharedKnob->imageCount());
    const CBrushSet* shared = SharedTreeStartup::find<CBrushSetObject>("bs.brushes")->getBrushSet();
    EXPECT_EQ(seen[0].brushes->brushes.size(), shared->brushes.size());
    const CFont* sharedBase = SharedTreeStartup::find<CFontObject>("font.base")->getFont(CFontObject::Regular);
    EXPECT_EQ(seen[0].regular->ascent, sharedBase->ascent);

    // A live object loads a new name at once, the one it named still undecoded.
    ASSERT_EQ(frame->setAttribute(CString("file"), CString("../../../Gfx/Imagesets/knob.is"), true), nullptr);
    ASSERT_NE(frame->getImageSet(), nullptr);
    // Knob has 101 slots and the frame set 9, so this count shows that the new name was loaded and
    // not the one that was still waiting.
    EXPECT_EQ(frame->getImageSet()->imageCount(), sharedKnob->imageCount());
    // Removes the test's subtree from the shared root, so the tests that follow find the tree as
    // it was.
    CObject::destroyTree(holder);
}

TEST_F(SkinResources, UnknownFontStyleFailsTheTree) {
    CObject* holder = nullptr;
    ASSERT_EQ(sharedRoot()->addChild(holder, CString("core:object"), CString("fonttest"), false), nullptr);
    // The failing attribute is inside the loaded tree, so this checks that its error comes out of
    // the load itself.
    CError* err = holder->loadFromResource(CString("tests/FontBad.xml"), false);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(utf8FromString(err->entry(0)), "Unknown font style 'Bold'.");
    CError::destroy(err);
    // A failed load leaves the holder in the shared tree, so it has to be removed here as well.
    CObject::destroyTree(holder);
}

// Every image set, range, colour and font that a tree of Content/ names exists in the skin.
TEST_F(SkinResources, ContentNamesExist) {
    // Colour names are looked up in this one palette for all the files.
    const CPalette* pal = SharedTreeStartup::find<CPaletteObject>("pal.Military")->getPalette();
    // An attribute name must be followed directly by the equals sign, so image-set does not
    // swallow image-set-range. The start is not anchored, so text-color="Text" matches too, with
    // color as its kind, while text-color1 does not match.
    const std::regex attr("(image-set|image-set-range|color|font-name)=\"([^\"]*)\"");
    int checked = 0;
    const std::string content = std::string(::qel::test::sourceDir()) + "/Content";
    // Visits only the files directly in Content, not those in folders below it.
    for (const auto& entry : std::filesystem::directory_iterator(content)) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path());
        std::string line, imageSet;
        int number = 0;
        // Matching works line by line, so an attribute and its value have to stand on the same
        // line to be found.
        while (std::getline(in, line)) {
            ++number;
            // A range belongs to the set named before it on the same line. Clearing the name here
            // keeps a range from being looked up in a set left over from an earlier line.
            imageSet.clear();
            for (std::sregex_iterator it(line.begin(), line.end(), attr), end; it != end; ++it) {
                const std::string kind = (*it)[1], value = (*it)[2];
                const std::string where = entry.path().filename().string() + ":" + std::to_string(number);
                // Values with a $ are not looked up as they stand, and neither they nor empty
                // values are counted.
                if (value.empty() || value.find('$') != std::string::npos) continue;
                ++checked;
                if (kind == "image-set") {
                    // The search starts at the shared root, so the prefix of 8 characters is cut
                    // off: shared::is.button becomes is.button. The rfind from position 0 is a
                    // test for the start of the string.
                    imageSet = value.rfind("shared::", 0) == 0 ? value.substr(8) : value;
                    CObject* o = sharedRoot()->findObject(CString(imageSet.c_str()));
                    EXPECT_NE(dynamic_cast<CImageSetObject*>(o), nullptr) << where << " " << value;
                } else if (kind == "image-set-range" && !imageSet.empty()) {
                    auto* o = dynamic_cast<CImageSetObject*>(sharedRoot()->findObject(CString(imageSet.c_str())));
                    // A missing set has already been reported by the image-set branch, so it is
                    // passed over here and not reported twice.
                    if (o) {
                        EXPECT_NE(o->getImageSet()->findRange(CString(value.c_str())), nullptr) << where << " " << value;
                    }
                } else if (kind == "color") {
                    EXPECT_NE(pal->colors.find(CString(value.c_str())), pal->colors.end()) << where << " " << value;
                } else if (kind == "font-name") {
                    // Fonts have two spellings: shared::font.micro loses its prefix, while a bare
                    // micro gets font. put in front. Both lead to font.micro.
                    const std::string path = value.rfind("shared::", 0) == 0 ? value.substr(8) : "font." + value;
                    EXPECT_NE(dynamic_cast<CFontObject*>(sharedRoot()->findObject(CString(path.c_str()))), nullptr)
                        << where << " " << value;
                }
            }
        }
    }
    // The count goes into the test report as a property, where a sudden drop can be noticed; the
    // test does not depend on it.
    RecordProperty("names-checked", checked);
}

}  // namespace
}  // namespace skinresourcestest
}  // namespace qel::test
