// The global UI scale factor: read once at module start-up from the product store's "ui-scale".
#include "Plugin/UiScale.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Sources/Core/CApplicationData.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/Graphics/CResourceScale.h"

namespace qel {

namespace {

double g_globalUiScale = 1.0;

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

double parseUiScale(const CString& text) {
    // Checked by hand (the grammar accepts "," as the separator), then converted locale-free.
    std::string number;
    bool separatorSeen = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        const uint32_t c = text.charAt(i);
        if (c == '-' && i == 0) {
            number.push_back('-');
        } else if (isDigit(c)) {
            number.push_back(static_cast<char>(c));
        } else if ((c == '.' || c == ',') && !separatorSeen) {
            separatorSeen = true;
            number.push_back('.');
        } else {
            return 1.0;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) value = 0.0;
    return std::isfinite(value) && value > 0.0 && value <= kMaxUiScale ? value : 1.0;
}

void loadUiScale() {
    g_globalUiScale = parseUiScale(g_localData.readString(CString("ui-scale"), CString("1.0")));
    setLayoutUiScale(g_globalUiScale);
    // Resource bodies pick their scale variant from a sane copy of the factor.
    setResourceScale(g_globalUiScale);
}

double globalUiScale() { return g_globalUiScale; }

}  // namespace qel
