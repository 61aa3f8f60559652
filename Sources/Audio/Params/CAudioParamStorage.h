// One parameter's values as groups of elements, changed by change records; its data set.
#pragma once

#include <cstdint>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamFormat.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioParamInfo;
class CError;
class CInputStream;
class COutputStream;
struct CAudioParamChange;

// Layout: groups of elements, element e of a group at doubles e x esize .. e x esize + esize-1
// of the group's array (one double per element, an integral item key, when dtype is not 0).
// A group that never held elements has no array. The defaults are element values used to extend
// a group: default element i, or default element 0 past their end.
//
// Non-numeric storages own one item per element and per default: every copy into the storage
// clones the item under a new key of `items`, and no two elements share an item.
//
// Storage data set (little-endian; doubles IEEE-754 binary64):
//
//   int32 version (1)  int32 esize  int32 dtype  int32 groupCount
//   dtype not 0:  item set (CAudioParamData stream form), keys 1..N in the order written
//   per group:    int32 n, then n x esize doubles (dtype 0) or n int32 keys (dtype not 0)
//
// A storage has no lock: its owner's lock (the parameter's) or its single thread (an audio
// process applies its records inside the block; the editor's copies on the GUI thread) covers
// it. After set-up, applying numeric changes allocates only when a group grows past its room:
// the elements its array has room for, which reserveRoom gives ahead (outside real-time work)
// and which a storage keeps when it is cleared or set up again with the same element size, so
// that an audio-side storage filled again (a process linked in again) allocates nothing.
class CAudioParamStorage {
public:
    CAudioParamStorage() = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    ~CAudioParamStorage();

    // ---- Set-up ------------------------------------------------------------------------------

    // Lays the storage out for a parameter from its info: format, defaults of info group 0,
    // then each info default group (only `group` when not -1) applied with truncation, cut to
    // elements 0..element when element is not -1.
    void setup(const CAudioParamInfo& info, int32_t group, int32_t element);
    // clear(), then adopts format and becomes set up. The groups' room is kept when the
    // element size stays, else freed.
    void setFormat(const CAudioParamFormat& format);
    // Replaces the defaults by list; for a non-numeric storage each key is cloned from source
    // into `items` (the previous defaults' items stay).
    void setDefaults(const CAudioParamValueList& list, const CAudioParamData& source);
    // Empties every group (their room is kept for later values), empties `items` (key counter
    // back to 0), groupCount 0, no defaults; the format and the set-up flag stay.
    void clear();
    // Outside real-time work, on a set-up storage: room for `elements` elements in group g
    // (0 .. kParamMaxGroups - 1), whether the group exists yet or not; its values and the
    // group count stay. Changes within the room allocate nothing.
    void reserveRoom(int32_t g, int32_t elements);

    // ---- Changes -----------------------------------------------------------------------------

    // Applies one change record (group 9999: whole-set form). A change for a storage that is not
    // set up, of another format, with a negative group other than 9999, or beyond the holder
    // limits (isWithinLimits) is ignored.
    void applyChange(const CAudioParamChange& change);
    // Removes groups from the end (with their items; their room is kept) or appends empty ones;
    // at most kParamMaxGroups groups.
    void setGroupCount(int32_t count);
    // Whether a change lies within the holder limits: a valid format, group 0 to
    // kParamMaxGroups - 1 (or the whole-set form) and elements first .. first + count - 1 within
    // the format's maxElements(). Storages ignore other changes without a report.
    static bool isWithinLimits(const CAudioParamChange& change);
    // Keeps each component j within minValues[j] and maxValues[j] of info (either order);
    // NaN stays.
    void clampToInfo(const CAudioParamInfo& info);

    // ---- Data set ----------------------------------------------------------------------------

    // Writes the data set of every group (group -1) or of the one given group, which must exist
    // (any other index fails).
    CError* save(COutputStream& stream, int32_t group) const;
    // Reads a data set into the storage; esize and dtype must equal the storage's. Counts are
    // checked against the bytes left before room is made, and every key must name an item of
    // the data set; group and element counts beyond the holder limits fail. Stops at the first
    // failure with the storage partly loaded.
    CError* load(CInputStream& stream);

    // ---- Reading -----------------------------------------------------------------------------

    const CAudioParamFormat& format() const { return format_; }
    bool isSetUp() const { return isSetUp_; }
    int32_t groupCount() const { return groupCount_; }
    // Elements of group g; 0 for a group that does not exist.
    int32_t elementCount(int32_t g) const;
    // The doubles of group g (elementCount(g) x esize of them), or null.
    const double* groupValues(int32_t g) const;
    // Element e of group g, or the element default (default e, or default 0 past their end)
    // when the group or element does not exist; null when neither exists.
    const double* element(int32_t g, int32_t e) const;
    // Default element i, or default element 0 past their end; null without defaults.
    const double* defaultElement(int32_t i) const;
    // The elements group g has room for (0 for a group without an array), and the groups that
    // may have room (room kept or reserved past groupCount included).
    int32_t roomOf(int32_t g) const;
    int32_t roomGroupCount() const { return capacities_.count(); }
    const CAudioParamValueList& defaults() const { return defaults_; }
    // Number of whole default elements (defaults.count / esize).
    int32_t defaultElementCount() const;
    const CAudioParamData& items() const { return items_; }

private:
    // Ensures group g's array holds room for n elements, keeping the first `keep` elements.
    void reserveElements(int32_t g, int32_t n, int32_t keep);
    // Element value (esize doubles) at index e of group g from default element `i`.
    void fillFromDefault(int32_t g, int32_t e);
    void removeElementItems(int32_t g, int32_t from, int32_t to);
    void applyOrdinary(const CAudioParamChange& change);
    // Frees every group's array, its room included.
    void freeGroups();
    // Makes groups_ and capacities_ cover groups 0 .. count-1 (new ones without an array).
    void coverGroups(int32_t count);

    CAudioParamFormat format_;
    CAudioParamData items_;
    // Per group, also past groupCount (room kept from earlier groups or reserved ahead): the
    // pooled array or null, and the elements it has room for.
    CPtrArrayOf<double> groups_;
    CIntArray capacities_;
    CIntArray elementCounts_;     // per group below groupCount: elements
    int32_t groupCount_ = 0;
    bool isSetUp_ = false;
    CAudioParamValueList defaults_;
};

}  // namespace qel
