// The product's factory table: every type tag of the object trees and the rows registered so far.
#include "Plugin/FactoryTable.h"

#include "Sources/Audio/Params/CAudioCCTable.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioExtParam.h"
#include "Sources/Audio/Params/CAudioExtParamList.h"
#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Params/CAudioParamScopeDef.h"
#include "Sources/Audio/Converters/CAudioParamConverterBW.h"
#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"
#include "Sources/Audio/Converters/CAudioParamConverterFreq.h"
#include "Sources/Audio/Converters/CAudioParamConverterGain.h"
#include "Sources/Audio/Converters/CAudioParamConverterPercent.h"
#include "Sources/Audio/Converters/CAudioParamConverterPreset.h"
#include "Sources/Audio/Converters/CAudioParamConverterRatio.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Audio/Converters/CAudioParamConverterTime.h"
#include "Sources/Audio/Filters/CAudioFilterBypassGen.h"
#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterHBFGen.h"
#include "Sources/Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Sources/Audio/Filters/CAudioFilterMagnusGen.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Filters/CAudioFilterSerialGen.h"
#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Processes/CModAlphaComp.h"
#include "Sources/Audio/Processes/CModAlphaEnv.h"
#include "Sources/Audio/Processes/CModBypass.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModDenorm.h"
#include "Sources/Audio/Processes/CModFilterFIR.h"
#include "Sources/Audio/Processes/CModFilterIIR.h"
#include "Sources/Audio/Processes/CModGain.h"
#include "Sources/Audio/Processes/CModGlowrine.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "Sources/Audio/Processes/CModLatencyUniformer.h"
#include "Sources/Audio/Processes/CModLeveler.h"
#include "Sources/Audio/Processes/CModMSCoder.h"
#include "Sources/Audio/Processes/CModMeter.h"
#include "Sources/Audio/Processes/CModMult.h"
#include "Sources/Audio/Processes/CModNode.h"
#include "Sources/Audio/Processes/CModOutput.h"
#include "Sources/Audio/Processes/CModProcessSwitch.h"
#include "Sources/Audio/Processes/CModRMS.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "Sources/Audio/Processes/CModRouter.h"
#include "Sources/Audio/Processes/CModSpectrum.h"
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"
#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Core/CAttrDoubler.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Views/CStdEventBridge.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/States/CStateSwitch.h"
#include "Sources/UI/States/CStyle.h"
#include "Sources/UI/States/CViewColorSlot.h"
#include "Sources/UI/States/CViewCommand.h"
#include "Sources/UI/States/CViewState.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Controls/CGlobalTexture.h"
#include "Sources/UI/Controls/CGradient.h"
#include "Sources/UI/Controls/CPicture.h"
#include "Sources/UI/Controls/CParamGroupController.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CMinMax.h"
// Knobs and read-outs.
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CKnobLabels.h"
#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CUIParamConverter.h"
#include "Sources/UI/Params/CValueList.h"
// Selectors.
#include "Sources/UI/Controls/CSelectorGroup.h"
#include "Sources/UI/Controls/CSelectorGroupMinimal.h"
#include "Sources/UI/Controls/CSelectorPalette.h"
#include "Sources/UI/Controls/CSelectorScale.h"
#include "Sources/UI/Controls/CSelectorSharedAttr.h"
// Text views.
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Params/CValueListAudio.h"
// The channel-group label (an auto-scrolling text view).
#include "Sources/UI/Controls/CGroupLabel.h"
#include "Sources/UI/Windows/CWinDrag.h"
// Frames and buttons.
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CButtonAB.h"
#include "Sources/UI/Controls/CFrame.h"
#include "Sources/UI/Windows/CWinErrorMessage.h"
// Rulers and scrollers.
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Controls/CScrollerBar.h"
#include "Sources/UI/Controls/CScrollerPan.h"
#include "Sources/UI/Windows/CWinResizeHandle.h"
#include "Sources/UI/Windows/CWindowCloser.h"
#include "Sources/UI/Windows/CWindowOpener.h"
#include "Sources/UI/Windows/CWindowResizer.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Lists/CDynListValueList.h"
#include "Sources/UI/Lists/CDynListWhatsNew.h"
#include "Sources/UI/Lists/CLastCheckDate.h"
#include "Sources/UI/Lists/CURLOpener.h"
// The control surface.
#include "Sources/UI/Surface/CControlSurfaceLayer.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Resources/CBrushSetObject.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Resources/CPaletteObject.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Meters/CLevelMeterBase.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Meters/CSampleRateMonitor.h"
#include "Sources/UI/Meters/CVizExchange.h"
// Frequency graphs and spectrum views.
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Graphs/CGraphLogLines.h"
#include "Sources/UI/Graphs/CGraphSampleRate.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
// Preset management.
#include "Sources/UI/Presets/CDynListPresets.h"
#include "Sources/UI/Presets/CHistory.h"
#include "Sources/UI/Presets/CProgramSelector.h"
#include "Sources/UI/Presets/CPluginControl.h"
#include "Sources/UI/Presets/CPresetManager.h"
#include "Sources/UI/Presets/CQuickPresetSelector.h"
#include "Zefta/CZEFTAContextObject.h"

namespace qel {

// Comment: the class each tag creates. Tags that share a class share its creator and builder.
const char* const kFactoryTags[kFactoryTagCount] = {
    "audio:audio-env",                             // CAudioEnv
    "audio:cctable",                               // CAudioCCTable
    "audio:cvt-bw",                                // CAudioParamConverterBW
    "audio:cvt-enum",                              // CAudioParamConverterEnum
    "audio:cvt-freq",                              // CAudioParamConverterFreq
    "audio:cvt-gain",                              // CAudioParamConverterGain
    "audio:cvt-percent",                           // CAudioParamConverterPercent
    "audio:cvt-preset",                            // CAudioParamConverterPreset
    "audio:cvt-ratio",                             // CAudioParamConverterRatio
    "audio:cvt-real",                              // CAudioParamConverterReal
    "audio:cvt-text",                              // CAudioParamConverterText
    "audio:cvt-time",                              // CAudioParamConverterTime
    "audio:ext-param",                             // CAudioExtParam
    "audio:ext-param-list",                        // CAudioExtParamList
    "audio:fltgen-array",                          // CAudioFilterGenArray
    "audio:fltgen-array-item",                     // CAudioFilterGenArrayItem
    "audio:fltgen-bypass",                         // CAudioFilterBypassGen
    "audio:fltgen-firlp",                          // CAudioFilterFIRLPGen
    "audio:fltgen-hbf",                            // CAudioFilterHBFGen
    "audio:fltgen-lphp1",                          // CAudioFilterLPHP1Gen
    "audio:fltgen-magnus",                         // CAudioFilterMagnusGen
    "audio:fltgen-rbj",                            // CAudioFilterRBJGen
    "audio:fltgen-serial",                         // CAudioFilterSerialGen
    "audio:fltgen-serial-item",                    // CAudioFilterSerialGenItem
    "audio:interface-base",                        // CAudioInterfaceBase
    "audio:interface-client",                      // CAudioInterfaceClient
    "audio:modAlphaComp",                          // CModAlphaCompDef
    "audio:modAlphaEnv",                           // CModAlphaEnvDef
    "audio:modBypass",                             // CModBypassDef
    "audio:modDecimator",                          // CModDecimatorDef
    "audio:modDenorm",                             // CModDenormDef
    "audio:modFilterFIR",                          // CModFilterFIRDef
    "audio:modFilterIIR",                          // CModFilterIIRDef
    "audio:modGain",                               // CModGainDef
    "audio:modGlowrine",                           // CModGlowrineDef
    "audio:modInterpolator",                       // CModInterpolatorDef
    "audio:modLatencyUniformer",                   // CModLatencyUniformerDef
    "audio:modLeveler",                            // CModLevelerDef
    "audio:modMSCoder",                            // CModMSCoderDef
    "audio:modMeter",                              // CModMeterDef
    "audio:modMult",                               // CModMultDef
    "audio:modNode",                               // CModNodeDef
    "audio:modOutput",                             // CModOutputDef
    "audio:modProcessSwitch",                      // CModProcessSwitchDef
    "audio:modRMS",                                // CModRMSDef
    "audio:modResampler",                          // CModResamplerDef
    "audio:modRouter",                             // CModRouterDef
    "audio:modSpectrum",                           // CModSpectrumDef
    "audio:param",                                 // CAudioParamDef
    "audio:param-alloc",                           // CAudioParamAllocDef
    "audio:param-collector",                       // CAudioParamCollector
    "audio:param-registry",                        // CAudioParamRegistry
    "audio:param-remap",                           // CAudioParamRemapDef
    "audio:param-scope",                           // CAudioParamScopeDef
    "audio:process-bypass-state",                  // CAudioProcessBypassStateDef
    "audio:process-def",                           // CAudioProcessDef
    "audio:process-link",                          // CAudioProcessLinkDef
    "audio:viz-collector",                         // CAudioVizCollector
    "audio:zefta-context",                         // CZEFTAContextObject
    "core:attr-doubler",                           // CAttrDoubler
    "core:object",                                 // CObject
    "core:shared-attribute",                       // CSharedAttribute
    "core:timer",                                  // CTimer
    "other:param-interface-base-connector-uni",    // CParamInterfaceBaseConnectorUni
    "other:param-interface-client-connector-uni",  // CParamInterfaceClientConnectorUni
    "ui:button-ab",                                // CButtonAB
    "ui:button-base",                              // CButton
    "ui:color-swatch",                             // CColorSwatch
    "ui:control-array",                            // CControlArray
    "ui:control-surface",                          // CControlSurface
    "ui:control-surface-layer",                    // CControlSurfaceLayer
    "ui:dynlist-color-swatch",                     // CDynListColorSwatch
    "ui:dynlist-presets",                          // CDynListPresets
    "ui:dynlist-value-list",                       // CDynListValueList
    "ui:dynlist-whats-new",                        // CDynListWhatsNew
    "ui:filter-response",                          // CFilterResponse
    "ui:frame",                                    // CFrame
    "ui:global-settings",                          // CGlobalSettings
    "ui:graph",                                    // CGraph
    "ui:graph-log-lines",                          // CGraphLogLines
    "ui:graph-sample-rate",                        // CGraphSampleRate
    "ui:group-label",                              // CGroupLabel
    "ui:history",                                  // CHistory
    "ui:knob",                                     // CKnob
    "ui:knob-labels",                              // CKnobLabels
    "ui:knob-multichange-item",                    // CView
    "ui:last-check-date",                          // CLastCheckDate
    "ui:level-meter",                              // CLevelMeter
    "ui:level-meter-base",                         // CLevelMeterBase
    "ui:level-meter-listener",                     // CLevelMeterListener
    "ui:min-max",                                  // CMinMax
    "ui:overlay-global-light",                     // CGlobalTexture
    "ui:overlay-gradient",                         // CGradient
    "ui:param-bridge",                             // CParamBridge
    "ui:param-data",                               // CObject
    "ui:param-group-controller",                   // CParamGroupController
    "ui:param-group-selector",                     // CParamGroupSelector
    "ui:picture",                                  // CPicture
    "ui:plugin-control",                           // CPluginControl
    "ui:preset-manager",                           // CPresetManager
    "ui:program-selector",                         // CProgramSelector
    "ui:quick-preset-selector",                    // CQuickPresetSelector
    "ui:readout",                                  // CReadOut
    "ui:ruler",                                    // CRuler
    "ui:sample-rate-monitor",                      // CSampleRateMonitor
    "ui:scroller-bar",                             // CScrollerBar
    "ui:scroller-pan",                             // CScrollerPan
    "ui:selector-group",                           // CSelectorGroup
    "ui:selector-group-minimal",                   // CSelectorGroupMinimal
    "ui:selector-palette",                         // CSelectorPalette
    "ui:selector-scale",                           // CSelectorScale
    "ui:selector-shared-attr",                     // CSelectorSharedAttr
    "ui:shadow",                                   // CFrame
    "ui:spectrum",                                 // CSpectrum
    "ui:spectrum-container",                       // CSpectrumContainer
    "ui:state-data",                               // CObject
    "ui:state-switch",                             // CStateSwitch
    "ui:style",                                    // CStyle
    "ui:textview",                                 // CTextView
    "ui:textview-p",                               // CObject
    "ui:ui-event-bridge",                          // CStdEventBridge
    "ui:ui-param",                                 // CUIParam
    "ui:ui-param-controller",                      // CUIParamController
    "ui:ui-param-converter",                       // CUIParamConverter
    "ui:url-opener",                               // CURLOpener
    "ui:value-list",                               // CValueListAudio
    "ui:value-list-manual",                        // CValueList
    "ui:view",                                     // CView
    "ui:view-color-slot",                          // CViewColorSlot
    "ui:view-command",                             // CViewCommand
    "ui:view-state",                               // CViewState
    "ui:viz-exchange",                             // CVizExchange
    "ui:win-error-message",                        // CWinErrorMessage
    "ui:win-resize-handle",                        // CWinResizeHandle
    "ui:window-closer",                            // CWindowCloser
    "ui:window-drag",                              // CWinDrag
    "ui:window-opener",                            // CWindowOpener
    "ui:window-renderer",                          // CWindowRenderer
    "ui:window-resizer",                           // CWindowResizer
    "ui:window-shared-data",                       // CWindowSharedData
    "brushset",                                    // CBrushSetObject
    "font",                                        // CFontObject
    "imageset",                                    // CImageSetObject
    "palette",                                     // CPaletteObject
};

// Each row ties a tag to two functions: one that creates the object and one that builds its class
// table. The builder need not come from the created class: "ui:scroller-pan" pairs
// CScrollerPan::create with CButton::buildClassTable, and "ui:frame" and "ui:shadow" both pair
// CFrame::create with CView::buildClassTable. From the "ui:" rows on, the order departs from
// kFactoryTags ("ui:button-ab" is the first "ui:" tag there but follows "ui:window-shared-data"
// here), so match rows by tag text, not by a shared index. The all-null row ends the table; keep
// it last, since a walk that stops at a null tag misses rows below it.
const CCreatorEntry kFactoryTable[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::buildClassTable},
    {"audio:cctable", &CAudioCCTable::create, &CObject::buildClassTable},
    {"audio:cvt-bw", &CAudioParamConverterBW::create, &CObject::buildClassTable},
    {"audio:cvt-enum", &CAudioParamConverterEnum::create,
     &CAudioParamConverterEnum::buildClassTable},
    {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::buildClassTable},
    {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::buildClassTable},
    {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::buildClassTable},
    {"audio:cvt-preset", &CAudioParamConverterPreset::create, &CObject::buildClassTable},
    {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CObject::buildClassTable},
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::buildClassTable},
    {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::buildClassTable},
    {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::buildClassTable},
    {"audio:ext-param", &CAudioExtParam::create, &CObject::buildClassTable},
    {"audio:ext-param-list", &CAudioExtParamList::create, &CObject::buildClassTable},
    {"audio:fltgen-array", &CAudioFilterGenArray::create, &CObject::buildClassTable},
    {"audio:fltgen-array-item", &CAudioFilterGenArrayItem::create, &CObject::buildClassTable},
    {"audio:fltgen-bypass", &CAudioFilterBypassGen::create, &CObject::buildClassTable},
    {"audio:fltgen-firlp", &CAudioFilterFIRLPGen::create, &CObject::buildClassTable},
    {"audio:fltgen-hbf", &CAudioFilterHBFGen::create, &CObject::buildClassTable},
    {"audio:fltgen-lphp1", &CAudioFilterLPHP1Gen::create, &CObject::buildClassTable},
    {"audio:fltgen-magnus", &CAudioFilterMagnusGen::create, &CObject::buildClassTable},
    {"audio:fltgen-rbj", &CAudioFilterRBJGen::create, &CObject::buildClassTable},
    {"audio:fltgen-serial", &CAudioFilterSerialGen::create, &CObject::buildClassTable},
    {"audio:fltgen-serial-item", &CAudioFilterSerialGenItem::create, &CObject::buildClassTable},
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::buildClassTable},
    {"audio:interface-client", &CAudioInterfaceClient::create,
     &CAudioInterfaceClient::buildClassTable},
    {"audio:modAlphaComp", &CModAlphaCompDef::create, &CObject::buildClassTable},
    {"audio:modAlphaEnv", &CModAlphaEnvDef::create, &CObject::buildClassTable},
    {"audio:modBypass", &CModBypassDef::create, &CObject::buildClassTable},
    {"audio:modDecimator", &CModDecimatorDef::create, &CObject::buildClassTable},
    {"audio:modDenorm", &CModDenormDef::create, &CObject::buildClassTable},
    {"audio:modFilterFIR", &CModFilterFIRDef::create, &CObject::buildClassTable},
    {"audio:modFilterIIR", &CModFilterIIRDef::create, &CObject::buildClassTable},
    {"audio:modGain", &CModGainDef::create, &CObject::buildClassTable},
    {"audio:modGlowrine", &CModGlowrineDef::create, &CObject::buildClassTable},
    {"audio:modInterpolator", &CModInterpolatorDef::create, &CObject::buildClassTable},
    {"audio:modLatencyUniformer", &CModLatencyUniformerDef::create, &CObject::buildClassTable},
    {"audio:modLeveler", &CModLevelerDef::create, &CObject::buildClassTable},
    {"audio:modMSCoder", &CModMSCoderDef::create, &CObject::buildClassTable},
    {"audio:modMeter", &CModMeterDef::create, &CObject::buildClassTable},
    {"audio:modMult", &CModMultDef::create, &CObject::buildClassTable},
    {"audio:modNode", &CModNodeDef::create, &CObject::buildClassTable},
    {"audio:modOutput", &CModOutputDef::create, &CObject::buildClassTable},
    {"audio:modProcessSwitch", &CModProcessSwitchDef::create, &CObject::buildClassTable},
    {"audio:modRMS", &CModRMSDef::create, &CObject::buildClassTable},
    {"audio:modResampler", &CModResamplerDef::create, &CObject::buildClassTable},
    {"audio:modRouter", &CModRouterDef::create, &CObject::buildClassTable},
    {"audio:modSpectrum", &CModSpectrumDef::create, &CObject::buildClassTable},
    {"audio:param", &CAudioParamDef::create, &CObject::buildClassTable},
    {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::buildClassTable},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::buildClassTable},
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::buildClassTable},
    {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::buildClassTable},
    {"audio:param-scope", &CAudioParamScopeDef::create, &CObject::buildClassTable},
    {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create,
     &CObject::buildClassTable},
    {"audio:process-def", &CAudioProcessDef::create, &CObject::buildClassTable},
    {"audio:process-link", &CAudioProcessLinkDef::create, &CObject::buildClassTable},
    {"audio:viz-collector", &CAudioVizCollector::create, &CObject::buildClassTable},
    {"audio:zefta-context", &CZEFTAContextObject::create, &CZEFTAContextObject::buildClassTable},
    {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::buildClassTable},
    {"core:object", &CObject::create, &CObject::buildClassTable},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::buildClassTable},
    {"core:timer", &CTimer::create, &CTimer::buildClassTable},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CObject::buildClassTable},
    {"other:param-interface-client-connector-uni", &CParamInterfaceClientConnectorUni::create,
     &CParamInterfaceClientConnector::buildClassTable},
    {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable},
    {"ui:group-label", &CGroupLabel::create, &CGroupLabel::buildClassTable},
    {"ui:knob", &CKnob::create, &CKnob::buildClassTable},
    {"ui:knob-labels", &CKnobLabels::create, &CKnobLabels::buildClassTable},
    {"ui:knob-multichange-item", &CView::create, &CView::buildClassTable},
    {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
    {"ui:overlay-global-light", &CGlobalTexture::create, &CView::buildClassTable},
    {"ui:overlay-gradient", &CGradient::create, &CView::buildClassTable},
    {"ui:param-bridge", &CParamBridge::create, &CParamBridge::buildClassTable},
    {"ui:param-data", &CObject::create, &CObject::buildClassTable},
    {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::buildClassTable},
    {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::buildClassTable},
    {"ui:picture", &CPicture::create, &CView::buildClassTable},
    {"ui:readout", &CReadOut::create, &CReadOut::buildClassTable},
    {"ui:state-data", &CObject::create, &CObject::buildClassTable},
    {"ui:state-switch", &CStateSwitch::create, &CObject::buildClassTable},
    {"ui:style", &CStyle::create, &CStyle::buildClassTable},
    {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
    {"ui:textview-p", &CObject::create, &CObject::buildClassTable},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::buildClassTable},
    {"ui:ui-param", &CUIParam::create, &CUIParam::buildClassTable},
    {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::buildClassTable},
    {"ui:ui-param-converter", &CUIParamConverter::create, &CObject::buildClassTable},
    {"ui:value-list", &CValueListAudio::create, &CValueListAudio::buildClassTable},
    {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
    {"ui:view", &CView::create, &CView::buildClassTable},
    {"ui:view-color-slot", &CViewColorSlot::create, &CObject::buildClassTable},
    {"ui:view-command", &CViewCommand::create, &CObject::buildClassTable},
    {"ui:view-state", &CViewState::create, &CObject::buildClassTable},
    {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::buildClassTable},
    {"ui:win-resize-handle", &CWinResizeHandle::create, &CView::buildClassTable},
    {"ui:window-closer", &CWindowCloser::create, &CWindowCloser::buildClassTable},
    {"ui:window-drag", &CWinDrag::create, &CView::buildClassTable},
    {"ui:window-opener", &CWindowOpener::create, &CWindowOpener::buildClassTable},
    {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::buildClassTable},
    {"ui:window-resizer", &CWindowResizer::create, &CWindowResizer::buildClassTable},
    {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::buildClassTable},
    // Frames and buttons.
    {"ui:button-ab", &CButtonAB::create, &CButtonAB::buildClassTable},
    {"ui:button-base", &CButton::create, &CButton::buildClassTable},
    {"ui:frame", &CFrame::create, &CView::buildClassTable},
    {"ui:shadow", &CFrame::create, &CView::buildClassTable},
    // Rulers and scrollers.
    {"ui:ruler", &CRuler::create, &CRuler::buildClassTable},
    {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::buildClassTable},
    {"ui:scroller-pan", &CScrollerPan::create, &CButton::buildClassTable},
    // Selectors.
    {"ui:selector-group", &CSelectorGroup::create, &CSelectorGroup::buildClassTable},
    {"ui:selector-group-minimal", &CSelectorGroupMinimal::create, &CSelectorGroupMinimal::buildClassTable},
    {"ui:selector-palette", &CSelectorPalette::create, &CSelectorPalette::buildClassTable},
    {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::buildClassTable},
    {"ui:selector-shared-attr", &CSelectorSharedAttr::create, &CSelectorSharedAttr::buildClassTable},
    // Dynamic lists, colour swatches and info views.
    {"ui:color-swatch", &CColorSwatch::create, &CObject::buildClassTable},
    {"ui:control-array", &CControlArray::create, &CControlArray::buildClassTable},
    {"ui:dynlist-color-swatch", &CDynListColorSwatch::create, &CObject::buildClassTable},
    {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::buildClassTable},
    {"ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::buildClassTable},
    {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::buildClassTable},
    {"ui:url-opener", &CURLOpener::create, &CURLOpener::buildClassTable},
    {"brushset", &CBrushSetObject::create, &CBrushSetObject::buildClassTable},
    {"font", &CFontObject::create, &CObject::buildClassTable},
    {"imageset", &CImageSetObject::create, &CImageSetObject::buildClassTable},
    {"palette", &CPaletteObject::create, &CPaletteObject::buildClassTable},
    // Level meters and the visualisation exchange.
    {"ui:level-meter", &CLevelMeter::create, &CLevelMeter::buildClassTable},
    {"ui:level-meter-base", &CLevelMeterBase::create, &CLevelMeterBase::buildClassTable},
    {"ui:level-meter-listener", &CLevelMeterListener::create, &CLevelMeterListener::buildClassTable},
    {"ui:sample-rate-monitor", &CSampleRateMonitor::create, &CSampleRateMonitor::buildClassTable},
    {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::buildClassTable},
    // Frequency graphs and spectrum views.
    {"ui:filter-response", &CFilterResponse::create, &CFilterResponse::buildClassTable},
    {"ui:graph", &CGraph::create, &CGraph::buildClassTable},
    {"ui:graph-log-lines", &CGraphLogLines::create, &CGraphLogLines::buildClassTable},
    {"ui:graph-sample-rate", &CGraphSampleRate::create, &CGraphSampleRate::buildClassTable},
    {"ui:spectrum", &CSpectrum::create, &CSpectrum::buildClassTable},
    {"ui:spectrum-container", &CSpectrumContainer::create, &CSpectrumContainer::buildClassTable},
    // Preset management.
    {"ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::buildClassTable},
    {"ui:history", &CHistory::create, &CHistory::buildClassTable},
    {"ui:plugin-control", &CPluginControl::create, &CPluginControl::buildClassTable},
    {"ui:preset-manager", &CPresetManager::create, &CPresetManager::buildClassTable},
    {"ui:program-selector", &CProgramSelector::create, &CProgramSelector::buildClassTable},
    {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::buildClassTable},
    // The control surface and its layers.
    {"ui:control-surface", &CControlSurface::create, &CControlSurface::buildClassTable},
    {"ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::buildClassTable},
    {nullptr, nullptr, nullptr},
};

}  // namespace qel
