// Typed attribute value: one native form (bool, real, integer, text, opaque or empty) plus cached conversions.
#pragma once

#include <cstdint>

namespace qel {

class CString;
class CObject;
class CError;
class CAttributeValue;

// Class attribute handler (see the class tables): runs when an attribute of its name is stored.
using CAttrHandler = CError* (*)(CObject* object, CAttributeValue* value);

// A value caches every form it was read as; each form is made once through one constant
// table of converters indexed by [native type][requested form], then answered from the cache.
//
// Thread rule: no lock. A value belongs to the thread that owns its object or event, and
// since the getters fill the cache, reading is a modification too (hence non-const getters).
//
// Ownership: the value owns the heap string its text field points to, whether or not the
// text form is currently valid; the opaque pointer is never owned.
class CAttributeValue {
public:
    // Native type codes; the numbers are part of the contract (conversion table index).
    enum class Type : int32_t { Bool = 0, Real = 1, Integer = 2, Text = 3, Opaque = 4, Empty = 5 };

    // Validity of the cached forms.
    static constexpr uint32_t kBoolValid = 0x01;
    static constexpr uint32_t kRealValid = 0x02;
    static constexpr uint32_t kIntValid = 0x04;
    static constexpr uint32_t kTextValid = 0x08;
    static constexpr uint32_t kOpaqueValid = 0x10;
    // Owner bits: set and read only by the owning object; every store of a new value keeps them.
    static constexpr uint32_t kQueued = 0x20;        // in the owner's deferred-handler list
    static constexpr uint32_t kHandlerKnown = 0x40;  // handler() holds the looked-up handler
    static constexpr uint32_t kOwnerBits = kQueued | kHandlerKnown;

    // A new value is empty: type Empty, flags 0, no text string, no owner links.
    CAttributeValue() = default;
    // Copy = assign() onto a fresh value; the owner links and owner bits are not copied.
    CAttributeValue(const CAttributeValue& other);
    CAttributeValue& operator=(const CAttributeValue& other);
    ~CAttributeValue();

    Type type() const { return type_; }
    uint32_t flags() const { return flags_; }
    bool isEmpty() const { return type_ == Type::Empty; }

    // Getters: the cached form when valid, otherwise the converter fills and caches it.
    // A failing conversion caches nothing and returns the caller's default.
    bool getBool(bool fallback = false);
    double getReal(double fallback = 0.0);
    int32_t getInt(int32_t fallback = 0);
    void* getOpaque(void* fallback = nullptr);
    // The text form, valid until the value changes; the shared empty string when the value
    // cannot be shown as text (opaque). Bool, real and integer texts are narrow; a native
    // text keeps its width.
    const CString& toString();
    // Every getter above once, so that later getters only read: each form the value converts
    // to is cached. A value filled since its last store is left as it is (the conversions
    // that failed would fail again).
    void fillForms();

    // Setters: release the text string, keep the owner bits, make only the new form valid.
    void setBool(bool value);
    void setReal(double value);
    void setInt(int32_t value);
    void setOpaque(void* value);

    // Typed assignment from text: integer text (optional "-", decimal, "0x", "#", "$") becomes
    // an integer, empty text the empty value, exactly "true"/"false" a bool, anything else
    // text (a heap copy in the source's width). Safe with the value's own toString().
    void setFromText(const CString& text);
    void setFromText(const char* text);  // 8-bit C text; null counts as empty text
    // Stores text as text, unparsed (a heap copy in the source's width; empty text stays a
    // valid empty text). For payloads whose digits or words must arrive unchanged.
    void setText(const CString& text);

    // Copies type and every valid form; text is copied deeply only when the source is native
    // text (a cached text of another type is dropped). Keeps this value's owner bits and links.
    void assign(const CAttributeValue& source);

    // Owner bookkeeping (object attributes): untouched by every store and by assign().
    CAttributeValue* pendingLink() const { return pendingLink_; }
    void setPendingLink(CAttributeValue* next) { pendingLink_ = next; }
    CAttrHandler handler() const { return handler_; }
    void setHandler(CAttrHandler handler) { handler_ = handler; }
    bool hasOwnerFlag(uint32_t bit) const { return (flags_ & bit & kOwnerBits) != 0; }
    void setOwnerFlag(uint32_t bit, bool on);

    // Converter of one table cell: writes the requested form of `value` to `out`
    // (bool*, double*, int32_t*, CString*, void**) and reports success.
    using Converter = bool (*)(const CAttributeValue& value, void* out);
    // The table cell [native][requested]; null on the diagonal and in the Empty column.
    static Converter converter(Type native, Type requested);

private:
    void releaseText();
    void storeKeepingOwner(Type type, uint32_t formBit);

    CAttributeValue* pendingLink_ = nullptr;
    CAttrHandler handler_ = nullptr;
    uint32_t flags_ = 0;
    Type type_ = Type::Empty;
    bool bool_ = false;
    bool formsFilled_ = false;  // fillForms ran since the last store
    double real_ = 0.0;
    int32_t int_ = 0;
    CString* text_ = nullptr;
    void* opaque_ = nullptr;

    friend struct CAttributeConverters;
};

// Decimal text to real, either width: optional leading "-", digits, at most one "." or ",",
// digits, nothing else. Empty text, "-" and "." give 0.0. Returns false on any other text.
bool parseDecimalText(const CString& text, double& out);

}  // namespace qel
