// The map's parameters by name: lookup, checked assignment and printing, all through the
// block descriptor that the module declares.
#pragma once

#include <string>

#include "platform/sdk/param_block2.h"

// By internal name ("U Scale") or identifier without its prefix ("uscale"), in any case.
// Null when there is no such parameter.
const ParamDef* FindParam(ParamBlockDesc2* desc, const std::string& name);

// The identifier without its prefix, for messages and JSON keys.
std::string ParamShortName(const ParamDef& def);

// "NAME=VALUE": checks the name and the value against the parameter's range and sets it at
// time t. Throws a usage error naming the parameter, its range and the value.
void AssignParam(IParamBlock2* pb, TimeValue t, const std::string& assignment);

// A float in shortest round-trip form.
std::string FloatText(float f);

// The value at t as text: floats in shortest round-trip form, booleans as true/false.
std::string FormatParam(IParamBlock2* pb, const ParamDef& def, TimeValue t);
// Same, as a JSON value.
std::string FormatParamJson(IParamBlock2* pb, const ParamDef& def, TimeValue t);
