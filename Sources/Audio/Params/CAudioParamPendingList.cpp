// Change records queued for the audio side (shared by reference count) and their FIFO lists.
#include "Sources/Audio/Params/CAudioParamPendingList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace qel {

namespace {

// Time stamps of one block that count as the same moment.
constexpr double kSameTime = 2.220446049250313e-16;  // 2^-52

// Stands in an empty set when a change carries no items, so storeElement can always pass a
// reference on.
const CAudioParamData& itemsOf(const CAudioParamChange& c) {
    static const CAudioParamData kNoItems;
    return c.items ? *c.items : kNoItems;
}

}  // namespace

// ---- Record --------------------------------------------------------------------------------

CAudioParamPendingChange* CAudioParamPendingChange::create(const void* listener,
                                                           const CAudioParamChange& change,
                                                           double timeStamp) {
    // The new record's count of 1 belongs to the caller. The header is copied before the values
    // because storeElement reads the format from record->change; until bindStorage runs, the
    // copied pointers still lead to the source's values and items.
    auto* record = new CAudioParamPendingChange();
    record->timeStamp = timeStamp;
    record->listener = listener;
    record->change = change;
    if (change.count > 0) {
        record->values_.setCount(change.count * change.format.esize);
        for (int32_t k = 0; k < change.count; ++k) record->storeElement(change, k, k);
    }
    record->bindStorage();
    return record;
}

void CAudioParamPendingChange::release() {
    // acq_rel makes what the other holders wrote to the record visible to the thread that deletes
    // it.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CAudioParamPendingChange::bindStorage() {
    // Has to run again after a resize of values_, since its storage may have moved.
    change.values = values_.data();
    change.items = &items_;
}

// Both k and at count elements, not doubles: with esize 2, k = 1 and at = 3 copy doubles 2..3 of c
// to 6..7 of values_. It writes through values_ because change.values may be stale in the middle
// of a merge.
void CAudioParamPendingChange::storeElement(const CAudioParamChange& c, int32_t k, int32_t at) {
    const int32_t esize = change.format.esize;
    if (change.format.isNumeric()) {
        std::memcpy(values_.data() + static_cast<ptrdiff_t>(at) * esize,
                    c.values + static_cast<ptrdiff_t>(k) * esize,
                    static_cast<size_t>(esize) * sizeof(double));
    } else {
        // The clone's key replaces the source's key, which means nothing in this record's own set.
        values_[at] = items_.copyItemOrEmpty(CAudioParamData::keyOf(c.values[k]), itemsOf(c),
                                             change.format.dtype);
    }
}

void CAudioParamPendingChange::removeItems(int32_t from, int32_t to) {
    if (change.format.isNumeric()) return;
    // The keys are read from values_, so callers remove items before they overwrite or cut off
    // those slots. An empty range (from >= to) does nothing.
    for (int32_t e = std::max(from, 0); e < to; ++e) {
        items_.removeItem(CAudioParamData::keyOf(values_[e]));
    }
}

// The record covers v .. v+b-1 and c covers u .. u+n-1. The refusals come before the first
// modification, so false leaves the record untouched. A record that already truncates keeps its
// flag, and its cut moves along with the merged end.
bool CAudioParamPendingChange::merge(const CAudioParamChange& c) {
    if (!(c.format == change.format)) return false;
    const int32_t esize = change.format.esize;
    const int32_t v = change.first;
    const int32_t b = std::max(change.count, 0);
    const int32_t u = c.first;
    const int32_t n = std::max(c.count, 0);

    if (u > v) {
        // Touching ranges merge: with v = 2 and b = 3, u = 5 appends directly, while u = 6 would
        // leave element 5 undefined.
        if (u > v + b) return false;  // a gap between this record's end and c's start
        const int32_t offset = u - v;
        const int32_t end = offset + n;
        // Only the overlap loses its items. With v = 2, b = 4, u = 4, n = 3, offset is 2 and end
        // is 5: elements 2 and 3 are replaced and the record grows to 5. When c ends inside the
        // record, the elements after it stay.
        removeItems(offset, std::min(b, end));
        if (b < end) {
            values_.setCount(end * esize);
            change.count = end;
        }
        for (int32_t k = 0; k < n; ++k) storeElement(c, k, offset + k);
        if (c.truncate) {
            // Elements past c's end are cut off; their items go with them.
            removeItems(end, b);
            // With b = 6, offset 2 and n = 2, end is 4 and the last two elements go.
            values_.setCount(end * esize);
            change.count = end;
            change.truncate = true;
        }
    } else if (c.truncate) {
        // c starts at or before the record and cuts everything after its own end, so nothing of
        // the record survives. That is why a gap between the two does not matter here.
        removeItems(0, b);
        values_.setCount(n * esize);
        for (int32_t k = 0; k < n; ++k) storeElement(c, k, k);
        change.first = u;
        change.count = n;
        change.truncate = true;
    } else {
        if (u + n < v) return false;  // a gap between c's end and this record's start
        // Number of elements c places before the record's old start.
        const int32_t lead = v - u;
        if (n < lead + b) {
            // c's elements, then this record's elements from index n - lead on.
            const int32_t covered = n - lead;
            // Example: v = 4, b = 3, u = 2, n = 3 gives lead 2 and covered 1. The record's first
            // element is replaced, its other two move to indexes 3 and 4, and the result is 5
            // elements from 2 on.
            removeItems(0, covered);
            // The surviving tail is set aside because the resize may move the storage and the
            // tail's new place can overlap its old one. Its keys stay valid, as their items remain
            // in items_.
            CAudioParamValueList kept;
            kept.assign(values_.data() + static_cast<ptrdiff_t>(covered) * esize,
                        (b - covered) * esize);
            values_.setCount((lead + b) * esize);
            std::memcpy(values_.data() + static_cast<ptrdiff_t>(n) * esize, kept.data(),
                        static_cast<size_t>(kept.count()) * sizeof(double));
            for (int32_t k = 0; k < n; ++k) storeElement(c, k, k);
            change.count = lead + b;
        } else {
            // c reaches at least to the record's end, so every old element is replaced.
            removeItems(0, b);
            values_.setCount(n * esize);
            for (int32_t k = 0; k < n; ++k) storeElement(c, k, k);
            change.count = n;
        }
        change.first = u;
    }
    bindStorage();
    return true;
}

// ---- List ----------------------------------------------------------------------------------

// ---- Node store ----------------------------------------------------------------------------

static_assert(sizeof(CAudioParamNodeStore::Node) == 16);

// Nodes live inside the blocks, so freeing the two block chains also covers free, donated and
// listed nodes.
CAudioParamNodeStore::~CAudioParamNodeStore() {
    for (Block* chain : {writerBlocks_, graphBlocks_}) {
        while (chain != nullptr) {
            Block* next = chain->next;
            freeBlock(chain);
            chain = next;
        }
    }
}

// Links the nodes into one chain from first to last. On failure first and last are left unchanged;
// on success the caller must set block->next.
CAudioParamNodeStore::Block* CAudioParamNodeStore::makeBlock(Node*& first, Node*& last) {
    // 8 bytes of link, 8 of padding and 127 nodes of 16 bytes make 2048.
    static_assert(sizeof(Block) == kBlockBytes);
    auto* block = static_cast<Block*>(allocBlock(kBlockBytes));
    if (block == nullptr) return nullptr;
    for (int32_t i = 0; i < kNodesPerBlock; ++i) {
        block->nodes[i].record = nullptr;
        block->nodes[i].next = i + 1 < kNodesPerBlock ? &block->nodes[i + 1] : nullptr;
    }
    first = &block->nodes[0];
    last = &block->nodes[kNodesPerBlock - 1];
    return block;
}

void CAudioParamNodeStore::reserve(int64_t nodes) {
    const int64_t reserved = reserved_.fetch_add(nodes, std::memory_order_acq_rel) + nodes;
    // Example: 127 supplied, 100 in use and 30 reserved leave 27 free, so one block is added and
    // 154 are free.
    while (supplied_.load(std::memory_order_acquire) - inUse_.load(std::memory_order_acquire) < reserved) {
        Node* first = nullptr;
        Node* last = nullptr;
        Block* block = makeBlock(first, last);
        // The reservation stays counted, so handedOver is still due for it; take can make a block
        // itself.
        if (block == nullptr) return;
        block->next = writerBlocks_;
        writerBlocks_ = block;
        last->next = donated_.load(std::memory_order_relaxed);
        // A failed exchange stores the current head in last->next, so the retry is already linked.
        // The release pairs with the acquire in take, which makes the node links visible to the
        // graph thread.
        while (!donated_.compare_exchange_weak(last->next, first, std::memory_order_release,
                                               std::memory_order_relaxed)) {
        }
        supplied_.fetch_add(kNodesPerBlock, std::memory_order_acq_rel);
    }
}

void CAudioParamNodeStore::handedOver(int64_t nodes) {
    if (nodes != 0) reserved_.fetch_sub(nodes, std::memory_order_acq_rel);
}

CAudioParamNodeStore::Node* CAudioParamNodeStore::take() {
    // Takes the whole donated chain at once, so writers never race with the removal of a single
    // node.
    if (free_ == nullptr) free_ = donated_.exchange(nullptr, std::memory_order_acquire);
    if (free_ == nullptr) {
        Node* last = nullptr;
        Block* block = makeBlock(free_, last);
        if (block == nullptr) return nullptr;
        block->next = graphBlocks_;
        graphBlocks_ = block;
        graphBlockCount_.fetch_add(1, std::memory_order_relaxed);
        supplied_.fetch_add(kNodesPerBlock, std::memory_order_acq_rel);
    }
    Node* node = free_;
    free_ = node->next;
    node->next = nullptr;
    // A plain load and store is enough because one thread writes this counter; the release pairs
    // with the acquire in reserve.
    inUse_.store(inUse_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return node;
}

void CAudioParamNodeStore::give(Node* node) {
    node->record = nullptr;
    // The node joins the graph thread's own chain, even when a writer made its block.
    node->next = free_;
    free_ = node;
    inUse_.store(inUse_.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

// ---- List ----------------------------------------------------------------------------------

namespace {
// Each list's first generation: lists made one after another at one address never share one
// (2^32 clears apart).
std::atomic<uint64_t> g_listSerial{0};
}  // namespace

// The serial fills the upper 32 bits and clears count in the lower ones: the first list starts at
// 4294967296, the second at 8589934592.
CAudioParamPendingList::CAudioParamPendingList()
    : generation_((g_listSerial.fetch_add(1, std::memory_order_relaxed) + 1) << 32) {}

CAudioParamPendingList::~CAudioParamPendingList() {
    // Must come first: dropping entries writes to nodes in the blocks freed below, or returns them
    // to the store, which must still exist.
    clear();
    for (int32_t k = 0; k < blockCount_; ++k) freeBlock(blocks_[k]);
}

void CAudioParamPendingList::reserveNodeBlocks() {
    // Covers node blocks of 16, 32 and so on up to 2048 bytes.
    for (int32_t k = 0; k < kReservedNodeBlocks; ++k) poolReserveFor(sizeof(Node) * (uint64_t{1} << k));
    poolReserveFor(CAudioParamNodeStore::kBlockBytes);
}

void CAudioParamPendingList::setNodeStore(CAudioParamNodeStore* store) {
    // dropNode returns a node to whichever source is set at that moment, so a switch with nodes
    // around would mix the two pools.
    if (head_ != nullptr || blockCount_ != 0) return;
    store_ = store;
}

CAudioParamPendingList::Node* CAudioParamPendingList::takeNode() {
    if (store_ != nullptr) return store_->take();
    if (free_ == nullptr) {
        if (blockCount_ == kMaxBlocks) return nullptr;
        // Sizes double (1, 2, 4, ...), so k blocks hold 2^k - 1 nodes in total.
        const int32_t size = 1 << blockCount_;
        auto* block = static_cast<Node*>(allocBlock(sizeof(Node) * static_cast<uint64_t>(size)));
        for (int32_t i = 0; i < size; ++i) {
            block[i].record = nullptr;
            block[i].next = i + 1 < size ? &block[i + 1] : nullptr;
        }
        blocks_[blockCount_++] = block;
        free_ = block;
    }
    Node* node = free_;
    free_ = node->next;
    node->next = nullptr;
    return node;
}

void CAudioParamPendingList::dropNode(Node* node) {
    // Released first, because giving the node back clears its record pointer. The caller must have
    // unlinked the node already, since its next is overwritten too.
    node->record->release();
    if (store_ != nullptr) {
        store_->give(node);
        return;
    }
    node->record = nullptr;
    node->next = free_;
    free_ = node;
}

CAudioParamPendingChange* CAudioParamPendingList::add(const void* listener,
                                                      const CAudioParamChange& change,
                                                      double timeStamp) {
    // Taking the node before making the record leaves nothing to undo on failure.
    Node* node = takeNode();
    if (node == nullptr) return nullptr;
    node->record = CAudioParamPendingChange::create(listener, change, timeStamp);
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    return node->record;
}

bool CAudioParamPendingList::append(CAudioParamPendingChange* record) {
    Node* node = takeNode();
    if (node == nullptr) return false;
    // The reference is taken only once a node is certain, so a false return leaves the count as it
    // was.
    record->addRef();
    node->record = record;
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    return true;
}

bool CAudioParamPendingList::tryMergeInChain(CAudioParamPendingChange* first, const CAudioParamChange& change,
                                             double timeStamp) {
    if (change.group == CAudioParamChange::kWholeSet) return false;
    CAudioParamPendingChange* candidate = nullptr;
    for (CAudioParamPendingChange* record = first; record != nullptr; record = record->nextInBatch) {
        if (record->change.group == CAudioParamChange::kWholeSet) {
            // Merging into a record ahead of a whole-set change would let that change override the
            // newer values. A candidate at time 5 is dropped by a whole set at 5, but kept when
            // the whole set is stamped 3.
            if (candidate && candidate->timeStamp <= record->timeStamp) candidate = nullptr;
        } else if (record->change.group == change.group && std::fabs(record->timeStamp - timeStamp) <= kSameTime) {
            candidate = record;
        }
    }
    // merge can still refuse because of a gap or another format; the chain is then unchanged.
    return candidate != nullptr && candidate->merge(change);
}

void CAudioParamPendingList::clear() {
    while (head_) {
        Node* node = head_;
        // head_ moves on before dropNode reuses the node's next link.
        head_ = node->next;
        dropNode(node);
    }
    tail_ = nullptr;
    count_ = 0;
    // Advances even when the list was already empty.
    ++generation_;
}

}  // namespace qel
