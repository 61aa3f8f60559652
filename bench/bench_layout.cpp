// Layout pass of a view tree of about 1,000 areas: the first layout, and a relayout after one
// size change of the root.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Sources/UI/CViewArea.h"

namespace {

using namespace qel;

// A handler that only counts reports, as a view that changes nothing else would.
class CountingHandler : public CViewAreaUpdateHandler {
public:
    CError* handleViewAreaUpdate(const CLayoutRect&, const CLayoutRect&) override {
        ++reports;
        return nullptr;
    }
    int64_t reports = 0;
};

// Root (full) -> 10 "left" columns of balanced width -> 10 "top" panels of balanced height
// with inner border 2 -> 10 inline items of 20 x 12 with outer border 1: 1,111 areas.
struct Tree {
    CountingHandler handler;
    CViewArea* root = nullptr;
    std::vector<CViewArea*> areas;  // children before parents in reverse for destruction

    Tree() {
        root = new CViewArea(&handler, nullptr, false);
        root->setWidth(844);
        root->setHeight(610);
        for (int c = 0; c < 10; ++c) {
            CViewArea* column = add(root);
            column->setPlacement(kPlacementLeft);
            column->setWidthBalanced();
            column->setHeightRatio(1.0);
            for (int p = 0; p < 10; ++p) {
                CViewArea* panel = add(column);
                panel->setPlacement(kPlacementTop);
                panel->setWidthRatio(1.0);
                panel->setHeightBalanced();
                panel->setInnerBorderLeft(2);
                panel->setInnerBorderTop(2);
                for (int i = 0; i < 10; ++i) {
                    CViewArea* item = add(panel);
                    item->setPlacement(kPlacementInline);
                    item->setWidth(20);
                    item->setHeight(12);
                    item->setOuterBorderLeft(1);
                    item->setOuterBorderRight(1);
                    item->setNewInlineRow(i == 5);
                }
            }
        }
    }
    ~Tree() {
        for (auto it = areas.rbegin(); it != areas.rend(); ++it) delete *it;
        delete root;
    }
    CViewArea* add(CViewArea* parent) {
        areas.push_back(new CViewArea(&handler, parent, false));
        return areas.back();
    }
};

void BM_LayoutFirstPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<Tree>();
        state.ResumeTiming();
        CError* err = tree->root->update();
        benchmark::DoNotOptimize(err);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["areas"] = 1111;
}
BENCHMARK(BM_LayoutFirstPass)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterResize(benchmark::State& state) {
    Tree tree;
    tree.root->update();
    double width = 844;
    for (auto _ : state) {
        width = width == 844 ? 900 : 844;
        tree.root->setWidth(width);
        CError* err = tree.root->update();
        benchmark::DoNotOptimize(err);
    }
    state.counters["areas"] = 1111;
}
BENCHMARK(BM_LayoutAfterResize)->Unit(benchmark::kMillisecond);

}  // namespace
