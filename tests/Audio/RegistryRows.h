// The factory rows of the small registry trees (tests/Audio/data), shared by the registry tests
// and the fuzz targets.
#pragma once

#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Core/CObjectFactory.h"

namespace qel::regtreetest {

// Pairs the class names of the registry trees with the functions that create their objects, so
// that an application given kRows as its factory table can build such trees by name. createUndo
// wraps the createObject template, which lets the undo class fit a row as a plain function.
inline CObject* createUndo(CClassTable* table) {
    return CObject::createObject<CAudioParamUndo>(table);
}

// The row of null pointers ends the table, which carries no count, so new rows must go above it.
inline const CCreatorEntry kRows[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::buildClassTable},
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::buildClassTable},
    {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::buildClassTable},
    {"audio:param", &CAudioParamDef::create, &CObject::buildClassTable},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::buildClassTable},
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::buildClassTable},
    {"core:object", &CObject::create, &CObject::buildClassTable},
    {"test:undo", &createUndo, &CObject::buildClassTable},
    {nullptr, nullptr, nullptr},
};

}  // namespace qel::regtreetest
