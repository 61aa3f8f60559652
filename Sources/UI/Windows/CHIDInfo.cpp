// CHIDInfo: pointer and modifier state updates and the program-move notification.
#include "Sources/UI/Windows/CHIDInfo.h"

#include <algorithm>

#include "Platform/NativeWindow.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

using inputparams::readBool;
using inputparams::readReal;

void CHIDInfo::updateFromEvent(CAttributeMap* parameters) {
    x = readReal(parameters, "x");
    y = readReal(parameters, "y");
    isButtonL = readBool(parameters, "is-button-l");
    isButtonR = readBool(parameters, "is-button-r");
    isAlt = readBool(parameters, "is-alt");
    isCtrl = readBool(parameters, "is-ctrl");
    isShift = readBool(parameters, "is-shift");
    prevX = x;
    prevY = y;
}

void CHIDInfo::updateModifiersFromEvent(CAttributeMap* parameters) {
    isAlt = readBool(parameters, "is-alt");
    isCtrl = readBool(parameters, "is-ctrl");
    isShift = readBool(parameters, "is-shift");
}

void CHIDInfo::update(bool readPosition, bool alsoPrevious) {
    if (readPosition) {
        int32_t px = 0;
        int32_t py = 0;
        if (platform::getPointerPosition(px, py)) {
            x = px;
            y = py;
        }
    }
    isAlt = platform::isKeyDownNow(platform::kVkMenu);
    isCtrl = platform::isKeyDownNow(platform::kVkControl);
    isButtonL = platform::isKeyDownNow(platform::kVkLButton);
    isButtonR = platform::isKeyDownNow(platform::kVkRButton);
    isShift = platform::isKeyDownNow(platform::kVkShift);
    if (readPosition && alsoPrevious) {
        prevX = x;
        prevY = y;
    }
}

void CHIDInfo::addUpdateHandler(CHIDInfoUpdateHandler* handler) {
    if (std::find(updateHandlers.begin(), updateHandlers.end(), handler) != updateHandlers.end()) return;
    // Growth as the framework's arrays grow (capacity x 2 + 1), so that a handful of drags
    // never reallocates after the first.
    if (updateHandlers.size() == updateHandlers.capacity()) updateHandlers.reserve(updateHandlers.capacity() * 2 + 1);
    updateHandlers.push_back(handler);
}

void CHIDInfo::removeUpdateHandler(CHIDInfoUpdateHandler* handler) {
    auto it = std::find(updateHandlers.begin(), updateHandlers.end(), handler);
    if (it != updateHandlers.end()) updateHandlers.erase(it);
}

void CHIDInfo::pointerMovedByProgram(double px, double py) {
    x = prevX = px;
    y = prevY = py;
    // By index: a handler may leave the list while it is told (the entries after it move down).
    for (size_t i = 0; i < updateHandlers.size(); ++i) {
        CHIDInfoUpdateHandler* h = updateHandlers[i];
        h->handleHIDInfoUpdate();
        if (i < updateHandlers.size() && updateHandlers[i] != h) --i;
    }
}

}  // namespace qel
