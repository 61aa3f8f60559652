// CWindowRenderer: the pointer, keyboard, focus, activation and popup handlers accept their
// events and do nothing yet; the input side of the renderer replaces this file.
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

CError* CWindowRenderer::onActivateWindow() { return nullptr; }
CError* CWindowRenderer::onAutoClickTimer() { return nullptr; }
CError* CWindowRenderer::onChangeKeyFocus(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onCloseApp() { return nullptr; }
CError* CWindowRenderer::onCloseWindow() { return nullptr; }
CError* CWindowRenderer::onDeactivateTimer() { return nullptr; }
CError* CWindowRenderer::onDeactivateWindow() { return nullptr; }
CError* CWindowRenderer::onFocusLost() { return nullptr; }
CError* CWindowRenderer::onKeyPress(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onKeyRelease(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onMouseButton(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onMouseMove(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onMouseWheel(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onMouseXButton(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onPerformCloseWindow() { return nullptr; }
CError* CWindowRenderer::onPopupChanged(CAttributeMap*) { return nullptr; }
CError* CWindowRenderer::onPopupClose() { return nullptr; }
CError* CWindowRenderer::onResetAutoClick() { return nullptr; }

}  // namespace qel
