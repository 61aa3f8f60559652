// Typed attribute value: the conversion table, the getters with their cache, the setters.
#include "Sources/Core/CAttributeValue.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Sources/Core/CString.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

constexpr int kTypeCount = 6;

constexpr uint32_t formBit(CAttributeValue::Type form) {
    return 1u << static_cast<int32_t>(form);
}

// Decimal parse over characters of either width (see parseDecimalText).
bool parseDecimal(const CString& text, double& out) {
    const int32_t n = text.length();
    int32_t i = 0;
    bool negative = false;
    if (n > 0 && text.charAt(0) == '-') {
        negative = true;
        i = 1;
    }
    // Unsigned accumulators: more than 18 digits has no defined result, but must not be UB.
    uint64_t whole = 0;
    uint64_t fraction = 0;
    uint64_t divisor = 1;
    bool inFraction = false;
    for (; i < n; ++i) {
        const uint16_t c = text.charAt(i);
        if (c >= '0' && c <= '9') {
            if (inFraction) {
                fraction = fraction * 10 + (c - '0');
                divisor *= 10;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if ((c == '.' || c == ',') && !inFraction) {
            inFraction = true;
        } else {
            return false;
        }
    }
    double result = static_cast<double>(whole) +
                    static_cast<double>(fraction) / static_cast<double>(divisor);
    out = negative ? -result : result;
    return true;
}

// The truth value a text spells: 1 for "1" and "true", 0 for "0" and "false", -1 for any
// other text. Decided by the length first, so the many texts that are no truth value take no
// comparison at all.
int truthOfText(const CString& text) {
    switch (text.length()) {
        case 1: {
            const uint16_t c = text.charAt(0);
            if (c == '1') return 1;
            if (c == '0') return 0;
            return -1;
        }
        case 4:
            return text.equalsText("true") ? 1 : -1;
        case 5:
            return text.equalsText("false") ? 0 : -1;
        default:
            return -1;
    }
}

}  // namespace

// The converters of the table. Each writes one requested form of a value's native form.
struct CAttributeConverters {
    using V = CAttributeValue;

    static bool fail(const V&, void*) { return false; }

    // bool -> ...
    static bool boolToInt(const V& v, void* out) {
        *static_cast<int32_t*>(out) = v.bool_ ? 1 : 0;
        return true;
    }
    static bool boolToText(const V& v, void* out) {
        static_cast<CString*>(out)->assignText(v.bool_ ? "true" : "false");
        return true;
    }

    // real -> ...
    static bool realToInt(const V& v, void* out) {
        if (std::isnan(v.real_)) return false;
        // Half away from zero, then truncation; out-of-range reals saturate (no defined result,
        // but the cast itself must stay defined).
        const double r = roundToInt(v.real_);
        int32_t result;
        if (r >= 2147483647.0) {
            result = std::numeric_limits<int32_t>::max();
        } else if (r <= -2147483648.0) {
            result = std::numeric_limits<int32_t>::min();
        } else {
            result = static_cast<int32_t>(r);
        }
        *static_cast<int32_t*>(out) = result;
        return true;
    }
    static bool realToText(const V& v, void* out) {
        static_cast<CString*>(out)->assign(fromDouble(v.real_, 4));
        return true;
    }

    // integer -> ...
    static bool intToBool(const V& v, void* out) {
        *static_cast<bool*>(out) = v.int_ != 0;
        return true;
    }
    static bool intToReal(const V& v, void* out) {
        *static_cast<double*>(out) = static_cast<double>(v.int_);
        return true;
    }
    static bool intToText(const V& v, void* out) {
        static_cast<CString*>(out)->assign(fromInt(v.int_, 0, 10));
        return true;
    }

    // text -> ...
    static bool textToBool(const V& v, void* out) {
        if (v.text_ == nullptr) return false;
        const int truth = truthOfText(*v.text_);
        if (truth < 0) return false;
        *static_cast<bool*>(out) = truth != 0;
        return true;
    }
    static bool textToReal(const V& v, void* out) {
        if (v.text_ == nullptr) return false;
        return parseDecimal(*v.text_, *static_cast<double*>(out));
    }
    static bool textToInt(const V& v, void* out) {
        if (v.text_ == nullptr) return false;
        bool ok = false;
        const int32_t result = toIntClamped(*v.text_, 0, &ok);
        if (ok) *static_cast<int32_t*>(out) = result;
        return ok;
    }

    // opaque: only its native form.

    // empty -> ...
    static bool emptyToBool(const V&, void* out) {
        *static_cast<bool*>(out) = false;
        return true;
    }
    static bool emptyToReal(const V&, void* out) {
        *static_cast<double*>(out) = 0.0;
        return true;
    }
    static bool emptyToInt(const V&, void* out) {
        *static_cast<int32_t*>(out) = 0;
        return true;
    }
    static bool emptyToText(const V&, void* out) {
        static_cast<CString*>(out)->setLength(0, false);
        return true;
    }

    // [native type][requested form], both in type-code order: bool, real, integer, text,
    // opaque, empty. Null cells (the diagonal, the empty column) are never called.
    static constexpr V::Converter kTable[kTypeCount][kTypeCount] = {
        /* bool    */ {nullptr, fail, boolToInt, boolToText, fail, nullptr},
        /* real    */ {fail, nullptr, realToInt, realToText, fail, nullptr},
        /* integer */ {intToBool, intToReal, nullptr, intToText, fail, nullptr},
        /* text    */ {textToBool, textToReal, textToInt, nullptr, fail, nullptr},
        /* opaque  */ {fail, fail, fail, fail, nullptr, nullptr},
        /* empty   */ {emptyToBool, emptyToReal, emptyToInt, emptyToText, fail, nullptr},
    };

    // The shared body of the four scalar getters.
    template <typename T>
    static T get(V& v, V::Type form, T V::*field, T fallback) {
        const uint32_t bit = formBit(form);
        if (v.flags_ & bit) return v.*field;
        const V::Converter convert = kTable[static_cast<int32_t>(v.type_)][static_cast<int32_t>(form)];
        T result{};
        if (convert == nullptr || !convert(v, &result)) return fallback;
        v.*field = result;
        v.flags_ |= bit;
        return result;
    }
};

CAttributeValue::Converter CAttributeValue::converter(Type native, Type requested) {
    return CAttributeConverters::kTable[static_cast<int32_t>(native)][static_cast<int32_t>(requested)];
}

CAttributeValue::CAttributeValue(const CAttributeValue& other) {
    assign(other);
}

CAttributeValue& CAttributeValue::operator=(const CAttributeValue& other) {
    assign(other);
    return *this;
}

CAttributeValue::~CAttributeValue() {
    releaseText();
}

void CAttributeValue::releaseText() {
    delete text_;
    text_ = nullptr;
}

void CAttributeValue::storeKeepingOwner(Type type, uint32_t formBits) {
    type_ = type;
    flags_ = (flags_ & kOwnerBits) | formBits;
    formsFilled_ = false;
}

void CAttributeValue::fillForms() {
    if (formsFilled_) return;
    getBool();
    getReal();
    getInt();
    toString();
    formsFilled_ = true;
}

bool CAttributeValue::getBool(bool fallback) {
    return CAttributeConverters::get(*this, Type::Bool, &CAttributeValue::bool_, fallback);
}

double CAttributeValue::getReal(double fallback) {
    return CAttributeConverters::get(*this, Type::Real, &CAttributeValue::real_, fallback);
}

int32_t CAttributeValue::getInt(int32_t fallback) {
    return CAttributeConverters::get(*this, Type::Integer, &CAttributeValue::int_, fallback);
}

void* CAttributeValue::getOpaque(void* fallback) {
    return CAttributeConverters::get(*this, Type::Opaque, &CAttributeValue::opaque_, fallback);
}

const CString& CAttributeValue::toString() {
    if (flags_ & kTextValid) return *text_;
    const Converter convert = converter(type_, Type::Text);
    CString made;
    if (convert == nullptr || !convert(*this, &made)) return CString::sharedEmpty();
    CString* copy = new CString(std::move(made));
    releaseText();
    text_ = copy;
    flags_ |= kTextValid;
    return *text_;
}

void CAttributeValue::setBool(bool value) {
    releaseText();
    storeKeepingOwner(Type::Bool, kBoolValid);
    bool_ = value;
}

void CAttributeValue::setReal(double value) {
    releaseText();
    storeKeepingOwner(Type::Real, kRealValid);
    real_ = value;
}

void CAttributeValue::setInt(int32_t value) {
    releaseText();
    storeKeepingOwner(Type::Integer, kIntValid);
    int_ = value;
}

void CAttributeValue::setOpaque(void* value) {
    releaseText();
    storeKeepingOwner(Type::Opaque, kOpaqueValid);
    opaque_ = value;
}

void CAttributeValue::setFromText(const CString& text) {
    bool isInt = false;
    const int32_t parsed = toInt(text, 0, &isInt);
    if (isInt) {
        setInt(parsed);
        return;
    }
    if (text.isEmpty()) {
        // No form valid; the text string (owned, invalid) may stay for later reuse.
        storeKeepingOwner(Type::Empty, 0);
        return;
    }
    // Only the worded truth values ("0" and "1" were taken as integers above).
    if (const int truth = text.length() >= 4 ? truthOfText(text) : -1; truth >= 0) {
        setBool(truth != 0);
        return;
    }
    // Copy before releasing: text may be this value's own text string.
    CString* copy = new CString(text);
    releaseText();
    text_ = copy;
    storeKeepingOwner(Type::Text, kTextValid);
}

void CAttributeValue::setText(const CString& text) {
    // Copy before releasing: text may be this value's own text string.
    CString* copy = new CString(text);
    releaseText();
    text_ = copy;
    storeKeepingOwner(Type::Text, kTextValid);
}

void CAttributeValue::setFromText(const char* text) {
    const CString copy(text);  // null gives the empty text
    setFromText(copy);
}

void CAttributeValue::assign(const CAttributeValue& source) {
    if (&source == this) return;
    const uint32_t sourceForms = source.flags_ & ~kOwnerBits;
    if (source.type_ == Type::Text && source.text_ != nullptr) {
        CString* copy = new CString(*source.text_);
        releaseText();
        text_ = copy;
        flags_ = (flags_ & kOwnerBits) | sourceForms;
    } else {
        releaseText();
        flags_ = (flags_ & kOwnerBits) | (sourceForms & ~kTextValid);
    }
    type_ = source.type_;
    formsFilled_ = false;
    bool_ = source.bool_;
    real_ = source.real_;
    int_ = source.int_;
    opaque_ = source.opaque_;
}

void CAttributeValue::setOwnerFlag(uint32_t bit, bool on) {
    bit &= kOwnerBits;
    flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
}

bool parseDecimalText(const CString& text, double& out) {
    return parseDecimal(text, out);
}

}  // namespace qel
