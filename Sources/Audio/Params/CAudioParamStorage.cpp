// One parameter's values as groups of elements, changed by change records; its data set.
#include "Sources/Audio/Params/CAudioParamStorage.h"

#include <algorithm>
#include <cstring>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

namespace {

// Keeps the values of one parameter as one block of doubles per group, esize doubles to an
// element. In non-numeric formats the double is a key into items_, and each counted element has an
// item of its own there. Changes enter through applyChange, which checks them and detaches them
// from this storage's own memory before applyOrdinary writes them; setup calls applyOrdinary
// directly. A format has to be set first, because applyOrdinary ignores changes in any other
// format. Room and element counts are tracked separately, so emptied groups keep their blocks for
// reuse.
constexpr int32_t kDataSetVersion = 1;

// Lets callers pass no item set at all: a null pointer reads as one shared, empty set.
const CAudioParamData& itemsOf(const CAudioParamChange& c) {
    static const CAudioParamData kNoItems;
    return c.items ? *c.items : kNoItems;
}

// Half-open test with count in doubles: for a count of 4, offsets 0 to 3 are inside and 4 is
// outside.
bool pointsInto(const double* p, const double* begin, int64_t count) {
    return p != nullptr && begin != nullptr && p >= begin && p < begin + count;
}

}  // namespace

CAudioParamStorage::~CAudioParamStorage() {
    clear();
    freeGroups();
}

// ---- Set-up ----------------------------------------------------------------------------------

void CAudioParamStorage::freeGroups() {
    // Runs over all covered groups, which may be more than groupCount_ after a reservation or
    // after groups were dropped.
    for (int32_t g = 0; g < groups_.count(); ++g) {
        if (groups_[g]) freeBlock(groups_[g]);
    }
    groups_.setCount(0);
    capacities_.setCount(0);
}

// Only grows. A new group starts with capacity 0 and a null block, which reserveElements and
// freeGroups rely on.
void CAudioParamStorage::coverGroups(int32_t count) {
    const int32_t covered = groups_.count();
    if (count <= covered) return;
    groups_.resize(count);
    capacities_.setCount(count);
    for (int32_t g = covered; g < count; ++g) capacities_[g] = 0;
}

// Leaves the blocks and capacities in place, so the next values of the same element size can use
// them without allocating.
void CAudioParamStorage::clear() {
    elementCounts_.setCount(0);
    groupCount_ = 0;
    items_.clear();
    defaults_.clear();
}

void CAudioParamStorage::setFormat(const CAudioParamFormat& format) {
    clear();
    // The room is counted in elements of the old size.
    if (format.esize != format_.esize) freeGroups();
    format_ = format;
    isSetUp_ = true;
}

// Makes room without changing any count, so later changes up to that size need no allocation. The
// group need not exist yet; its element count then reads as 0 and nothing is copied.
void CAudioParamStorage::reserveRoom(int32_t g, int32_t elements) {
    if (!isSetUp_ || g < 0 || g >= kParamMaxGroups) return;
    coverGroups(g + 1);
    reserveElements(g, std::min(elements, format_.maxElements()), elementCount(g));
}

int32_t CAudioParamStorage::roomOf(int32_t g) const {
    return (g >= 0 && g < capacities_.count()) ? capacities_[g] : 0;
}

// Expects setFormat to have run just before, as it does in both callers, since items of earlier
// defaults are not removed here.
void CAudioParamStorage::setDefaults(const CAudioParamValueList& list,
                                     const CAudioParamData& source) {
    defaults_.assign(list.data(), list.count());
    if (format_.isNumeric()) return;
    for (int32_t i = 0; i < defaults_.count(); ++i) {
        // The keys in list belong to source; each is replaced by the key of an own copy in items_.
        defaults_[i] =
            items_.copyItemOrEmpty(CAudioParamData::keyOf(list[i]), source, format_.dtype);
    }
}

// Loads the default groups of info; -1 for group or element means no restriction.
void CAudioParamStorage::setup(const CAudioParamInfo& info, int32_t group, int32_t element) {
    setFormat(info.format);
    // Taken from default group 0 even when another group is asked for, because these elements fill
    // gaps in every group.
    if (info.defGroupCount() > 0) setDefaults(info.defGroup(0), info.items);
    const int32_t esize = std::max(format_.esize, 1);
    for (int32_t i = 0; i < info.defGroupCount(); ++i) {
        if (group != -1 && i != group) continue;
        const CAudioParamValueList& list = info.defGroup(i);
        CAudioParamChange change;
        change.group = i;
        change.first = 0;
        change.count = list.count() / esize;
        // Cuts to the elements up to and including the requested one: element 2 of 5 defaults
        // leaves a count of 3.
        if (element != -1 && change.count > element + 1) change.count = element + 1;
        change.truncate = true;
        change.format = format_;
        change.values = list.data();
        change.items = &info.items;
        applyOrdinary(change);
    }
}

// ---- Groups and elements -----------------------------------------------------------------------

bool CAudioParamStorage::isWithinLimits(const CAudioParamChange& change) {
    if (!change.format.isValid() || change.first < 0 || change.count < 0) return false;
    if (change.group != CAudioParamChange::kWholeSet &&
        (change.group < 0 || change.group >= kParamMaxGroups)) {
        return false;
    }
    // Added in 64 bits, because two large 32-bit numbers such as 2000000000 and 2000000000 would
    // overflow before the comparison.
    return int64_t{change.first} + change.count <= change.format.maxElements();
}

void CAudioParamStorage::setGroupCount(int32_t count) {
    count = std::clamp(count, 0, kParamMaxGroups);
    if (count < groupCount_) {
        // Items go while elementCounts_ still knows how many there are. The blocks stay and are
        // reused when the group returns.
        for (int32_t g = groupCount_ - 1; g >= count; --g) removeElementItems(g, 0, elementCounts_[g]);
        elementCounts_.setCount(count);
    } else if (count > groupCount_) {
        // Comes first so that every counted group has an entry in groups_ and capacities_.
        coverGroups(count);
        elementCounts_.setCount(count);
        for (int32_t g = groupCount_; g < count; ++g) elementCounts_[g] = 0;
    }
    groupCount_ = count;
}

// Never shrinks. Only the first keep elements move to the new block; the caller has to write the
// rest. Pointers into the old block are invalid afterwards.
void CAudioParamStorage::reserveElements(int32_t g, int32_t n, int32_t keep) {
    const int32_t capacity = capacities_[g];
    if (n <= capacity) return;
    // Exact for a first array (loads, set-up); doubling when a group keeps growing.
    const int64_t grown = capacity == 0 ? n : std::max<int64_t>(n, int64_t{capacity} * 2);
    const int32_t newCapacity = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
    const size_t elementBytes = static_cast<size_t>(std::max(format_.esize, 1)) * sizeof(double);
    auto* block = static_cast<double*>(allocBlock(newCapacity * elementBytes));
    if (groups_[g] != nullptr) {
        if (keep > 0) std::memcpy(block, groups_[g], static_cast<size_t>(keep) * elementBytes);
        freeBlock(groups_[g]);
    }
    groups_[g] = block;
    capacities_[g] = newCapacity;
}

int32_t CAudioParamStorage::defaultElementCount() const {
    return defaults_.count() / std::max(format_.esize, 1);
}

const double* CAudioParamStorage::defaultElement(int32_t i) const {
    const int32_t count = defaultElementCount();
    if (count == 0) return nullptr;
    // Elements past the defaults repeat the first one: with 3 default elements, element 5 reads
    // row 0.
    const int32_t row = (i >= 0 && i < count) ? i : 0;
    return defaults_.data() + static_cast<ptrdiff_t>(row) * format_.esize;
}

// The room for element e must already be reserved; the element count is left to the caller.
void CAudioParamStorage::fillFromDefault(int32_t g, int32_t e) {
    const int32_t esize = format_.esize;
    double* target = groups_[g] + static_cast<ptrdiff_t>(e) * esize;
    const double* source = defaultElement(e);
    if (format_.isNumeric()) {
        if (source) {
            std::memcpy(target, source, static_cast<size_t>(esize) * sizeof(double));
        } else {
            std::fill(target, target + esize, 0.0);  // no defaults: zeros
        }
        return;
    }
    // Non-numeric: a clone of the default's item, or an empty item without defaults.
    const int32_t key = source ? CAudioParamData::keyOf(*source) : 0;
    // Copied within the same set, so that removing this element later does not take the default's
    // item with it.
    target[0] = items_.copyItemOrEmpty(key, items_, format_.dtype);
}

// Covers from up to but not including to, and does nothing for an empty range. The stale keys stay
// in the block, so the caller must overwrite them or lower the count.
void CAudioParamStorage::removeElementItems(int32_t g, int32_t from, int32_t to) {
    if (format_.isNumeric() || groups_[g] == nullptr) return;
    for (int32_t e = std::max(from, 0); e < to; ++e) {
        items_.removeItem(CAudioParamData::keyOf(groups_[g][e]));
    }
}

int32_t CAudioParamStorage::elementCount(int32_t g) const {
    return (g >= 0 && g < groupCount_) ? elementCounts_[g] : 0;
}

const double* CAudioParamStorage::groupValues(int32_t g) const {
    return (g >= 0 && g < groupCount_) ? groups_[g] : nullptr;
}

// An element that is not stored reads as its default, and the result is null only when there are
// no defaults either.
const double* CAudioParamStorage::element(int32_t g, int32_t e) const {
    if (e >= 0 && e < elementCount(g))
        return groups_[g] + static_cast<ptrdiff_t>(e) * format_.esize;
    return defaultElement(e);
}

// ---- Changes ---------------------------------------------------------------------------------

void CAudioParamStorage::applyChange(const CAudioParamChange& change) {
    // A change outside the limits is dropped without a report and leaves the storage as it was.
    if (!isWithinLimits(change)) return;
    const int64_t valueCount =
        static_cast<int64_t>(std::max(change.count, 0)) * std::max(change.format.esize, 1);

    // A change built from this storage's own values or items (resets that copy the element
    // defaults into group 0) is applied from a private copy: the steps below free and move
    // exactly that storage.
    bool aliased =
        change.items == &items_ || pointsInto(change.values, defaults_.data(), defaults_.count());
    for (int32_t g = 0; g < groupCount_ && !aliased; ++g) {
        // Tests the whole capacity and not just the counted elements, because the whole block can
        // be freed.
        aliased = pointsInto(change.values, groups_[g],
                             int64_t{capacities_[g]} * std::max(format_.esize, 1));
    }
    if (aliased) {
        CAudioParamValueList values;
        values.assign(change.values, static_cast<int32_t>(valueCount));
        CAudioParamData items(itemsOf(change));
        CAudioParamChange copy = change;
        copy.values = values.data();
        copy.items = &items;
        // Recurses once at most, since the copied values and items lie outside this storage.
        applyChange(copy);
        return;
    }

    if (change.group == CAudioParamChange::kWholeSet) {
        // Clears everything, so a whole-set change of 3 elements ends with 3 default elements and
        // a single group holding the same 3.
        setFormat(change.format);
        if (format_.esize < 1) return;
        CAudioParamValueList list;
        list.assign(change.values, static_cast<int32_t>(valueCount));
        setDefaults(list, itemsOf(change));
        CAudioParamChange ordinary = change;
        ordinary.group = 0;
        applyOrdinary(ordinary);
        return;
    }
    applyOrdinary(change);
}

void CAudioParamStorage::applyOrdinary(const CAudioParamChange& change) {
    if (!isSetUp_ || !(change.format == format_) || !isWithinLimits(change)) return;
    const int32_t g = change.group;
    const int32_t f = change.first;
    const int32_t n = change.count;
    const int32_t end = f + n;  // within maxElements() by isWithinLimits
    // Tested before any group is added, so a refused change does not leave new groups behind.
    if (n > 0 && change.values == nullptr) return;

    // Groups in between come into being empty: with 1 group, a change to group 3 also adds groups
    // 1 and 2.
    if (g >= groupCount_) setGroupCount(g + 1);
    int32_t c = elementCounts_[g];
    // Closes the gap before the first changed element. With 2 elements stored and first 5,
    // elements 2 to 4 are filled from the defaults, and the count rises with each one so that it
    // covers filled elements only.
    if (c < f) {
        reserveElements(g, f, c);
        for (int32_t e = c; e < f; ++e) {
            fillFromDefault(g, e);
            elementCounts_[g] = e + 1;
        }
        c = f;
    }
    if (!format_.isNumeric()) {
        // s ends the range whose old items go. With 10 stored, first 2 and count 3, that is
        // elements 2 to 4, or 2 to 9 when truncating; with only 4 stored it is 2 and 3.
        const int32_t s = (change.truncate || c < end) ? c : end;
        removeElementItems(g, f, s);
    }
    if (c < end) {
        reserveElements(g, end, c);
        elementCounts_[g] = end;
    } else if (change.truncate) {
        // Enough is stored already, so truncating only lowers the count: from 10 to 5 in the same
        // example.
        elementCounts_[g] = end;
    }
    // A change of no elements can still add a group, fill a gap or truncate, all of which is done
    // by now.
    if (n == 0) return;
    const int32_t esize = format_.esize;
    // Taken only after the reservations, which may have moved the block.
    double* target = groups_[g] + static_cast<ptrdiff_t>(f) * esize;
    if (format_.isNumeric()) {
        std::memcpy(target, change.values, static_cast<size_t>(n) * esize * sizeof(double));
        return;
    }
    const CAudioParamData& source = itemsOf(change);
    for (int32_t k = 0; k < n; ++k) {
        // The incoming key is valid only in source, so the stored one is that of an own copy in
        // items_.
        target[k] =
            items_.copyItemOrEmpty(CAudioParamData::keyOf(change.values[k]), source, format_.dtype);
    }
}

void CAudioParamStorage::clampToInfo(const CAudioParamInfo& info) {
    const int32_t esize = format_.esize;
    // Only components with both bounds are limited: size 3 with 2 minimums and 3 maximums limits
    // the first two. Without bounds nothing changes.
    const int32_t limits = std::min({esize, info.minValues.count(), info.maxValues.count()});
    for (int32_t g = 0; g < groupCount_; ++g) {
        double* values = groups_[g];
        for (int32_t e = 0; e < elementCounts_[g]; ++e) {
            for (int32_t j = 0; j < limits; ++j) {
                // Bounds given in reverse work too: minimum 1 and maximum 0 limit to 0 through 1.
                const double lo = std::min(info.minValues[j], info.maxValues[j]);
                const double hi = std::max(info.minValues[j], info.maxValues[j]);
                double& x = values[static_cast<ptrdiff_t>(e) * esize + j];
                if (x < lo) {
                    x = lo;
                } else if (x > hi) {
                    x = hi;
                }
            }
        }
    }
}

// ---- Data set --------------------------------------------------------------------------------

CError* CAudioParamStorage::save(COutputStream& stream, int32_t group) const {
    if (group != -1 && (group < 0 || group >= groupCount_)) {
        return QEL_ERROR(
            "@qelstr_CAudioParamStorage_save_Group Group %1 cannot be saved (%2 "
            "groups).",
            group, groupCount_);
    }
    const int32_t firstGroup = group == -1 ? 0 : group;
    const int32_t lastGroup = group == -1 ? groupCount_ : group + 1;
    // load reads these four numbers in the same order: version, element size, data type, group
    // count.
    const int32_t header[4] = {kDataSetVersion, format_.esize, format_.dtype,
                               lastGroup - firstGroup};
    for (int32_t field : header) {
        if (CError* err = stream.writeInt32(field)) return QEL_PASS(err);
    }
    if (format_.isNumeric()) {
        for (int32_t g = firstGroup; g < lastGroup; ++g) {
            const int32_t n = elementCounts_[g];
            if (CError* err = stream.writeInt32(n)) return QEL_PASS(err);
            const int64_t doubles = int64_t{n} * format_.esize;
            for (int64_t i = 0; i < doubles; ++i) {
                if (CError* err = stream.writeDouble(groups_[g][i])) return QEL_PASS(err);
            }
        }
        return nullptr;
    }
    // Counts and keys are buffered while the items are cloned into a fresh set, so that the
    // keys written run 1, 2, 3 ... in element order; the set goes first.
    CAudioParamData fresh;
    CMemoryWriteBuffer buffer;
    for (int32_t g = firstGroup; g < lastGroup; ++g) {
        const int32_t n = elementCounts_[g];
        if (CError* err = buffer.writeInt32(n)) return QEL_PASS(err);
        for (int32_t e = 0; e < n; ++e) {
            const int32_t key =
                fresh.copyItemOrEmpty(CAudioParamData::keyOf(groups_[g][e]), items_, format_.dtype);
            if (CError* err = buffer.writeInt32(key)) return QEL_PASS(err);
        }
    }
    // load needs the items before the keys that refer to them.
    if (CError* err = fresh.save(stream)) return QEL_PASS(err);
    if (CError* err = buffer.writeTo(stream)) return QEL_PASS(err);
    return nullptr;
}

// The format must be set beforehand; the stream has to match it and never changes it. On an error
// reading stops where it is, and the counts cover only elements that were completely read or not
// yet reached.
CError* CAudioParamStorage::load(CInputStream& stream) {
    const bool numeric = format_.isNumeric();
    if (!numeric) {
        // The old items go before the new keys arrive, and the counts drop with them so that no
        // element refers to a removed item.
        for (int32_t g = 0; g < groupCount_; ++g) {
            removeElementItems(g, 0, elementCounts_[g]);
            elementCounts_[g] = 0;
        }
    }
    int32_t version = 0;
    if (CError* err = stream.readInt32(version)) return QEL_PASS(err);
    if (version != kDataSetVersion) {
        return QEL_ERROR(
            "@qelstr_CAudioParamStorage_load_Version Unsupported data set version "
            "%1.",
            version);
    }
    int32_t esize = 0;
    int32_t dtype = 0;
    if (CError* err = stream.readInt32(esize)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(dtype)) return QEL_PASS(err);
    if (esize != format_.esize || dtype != format_.dtype) {
        return QEL_ERROR(
            "@qelstr_CAudioParamStorage_load_Format Unsupported storage format "
            "(esize=%1, dtype=%2; should be: esize=%3, dtype=%4).",
            esize, dtype, format_.esize, format_.dtype);
    }
    if (!format_.isValid()) {
        return QEL_ERROR(
            "@qelstr_CAudioParamStorage_load_NotSetUp Storage has no valid element "
            "size %1.",
            esize);
    }
    int32_t groupCount = 0;
    if (CError* err = stream.readInt32(groupCount)) return QEL_PASS(err);
    // Every group takes at least its 4-byte element count.
    if (CError* err = checkStreamCount(stream, groupCount, 4, kParamMaxGroups)) {
        return QEL_PASS(err);
    }
    // Groups are added as they are read when the stream cannot tell its size.
    const bool sized = streamBytesLeft(stream) >= 0;
    // With 5 groups present, a count of 3 cuts to 3 at once. A count of 9 grows to 9 if the size
    // is known, and otherwise stays at 5 until the loop gets further.
    setGroupCount(sized ? groupCount : std::min(groupCount, groupCount_));

    // Holds the items under the stream's own keys; each element then takes a copy into items_.
    CAudioParamData scratch;
    if (!numeric) {
        if (CError* err = scratch.load(stream)) return QEL_PASS(err);
    }
    for (int32_t g = 0; g < groupCount; ++g) {
        if (g >= groupCount_) setGroupCount(g + 1);
        int32_t n = 0;
        if (CError* err = stream.readInt32(n)) return QEL_PASS(err);
        // A numeric element takes 8 bytes per double, so 16 for size 2; any other element is a
        // 4-byte key.
        if (CError* err = checkStreamCount(stream, n, numeric ? int64_t{esize} * 8 : 4,
                                           format_.maxElements())) {
            return QEL_PASS(err);
        }
        // The old elements no longer count, so growing the room does not copy them.
        elementCounts_[g] = 0;
        CError* err = nullptr;
        if (numeric) {
            // Counts the elements read so far, which must survive when the room grows. The group's
            // own count is set only after the last one, so a failed group stays empty.
            int32_t filled = 0;
            err = readInSteps(
                stream, n, [&](int32_t size) { reserveElements(g, size, filled); },
                [&](int32_t e) -> CError* {
                    // Worked out anew for each element, because the block may have moved since the
                    // last one.
                    double* target = groups_[g] + static_cast<ptrdiff_t>(e) * esize;
                    for (int32_t j = 0; j < esize; ++j) {
                        if (CError* e2 = stream.readDouble(target[j])) return e2;
                    }
                    filled = e + 1;
                    return nullptr;
                });
            if (err == nullptr) elementCounts_[g] = n;
        } else {
            err = readInSteps(
                stream, n, [&](int32_t size) { reserveElements(g, size, elementCounts_[g]); },
                [&](int32_t e) -> CError* {
                    int32_t key = 0;
                    if (CError* e2 = stream.readInt32(key)) return e2;
                    const int32_t own = items_.copyItemFrom(key, scratch);
                    // A key without an item in the stream's set is an error here, unlike in
                    // applyOrdinary, where an empty item takes its place.
                    if (own == 0) return missingItemError(key);
                    groups_[g][e] = own;
                    // Raised only after the key is stored, so a later failure leaves a group whose
                    // counted elements all have items.
                    elementCounts_[g] = e + 1;
                    return nullptr;
                });
        }
        if (err) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
