// The map's settings by name: the block's parameters as the descriptor declares them and as
// the rollup labels them, and the UV generator's settings through its own calls.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/param_block2.h"
#include "tools/velmara/module_host.h"

// The edit distance between two names: how a slip of the keyboard finds what was meant.
size_t Distance(const std::string& a, const std::string& b);
// Whether a name at that distance from one of length typed is worth suggesting.
inline bool NearEnough(size_t distance, size_t typed) { return distance <= std::max<size_t>(2, typed / 3); }
// The names nearest to wanted (case ignored) when they are near enough and at most three.
std::vector<std::string> NearestNames(const std::string& wanted, const std::vector<std::string>& names);

struct Setting {
  const ParamDef* def = nullptr;  // a block parameter, or null for a UV generator setting
  int uvField = -1;               // which UV generator setting
  std::string shortName;          // "coverage"
  std::string internalName;       // "Coverage"
  std::string label;              // the rollup's, as shown: "Regularity :"
  std::string group;              // the group box around it: "Velmara Configuration"
  std::string type;               // float, integer or boolean
  std::vector<std::pair<int, std::string>> valueNames;  // the rollup's buttons: 0 "Single"
  bool animatable = false;
  std::string defaultText, rangeText;
};

class MapSettings {
 public:
  // Names from the map's block descriptor and its open rollup.
  MapSettings(VelmaraModule& m, Texmap* map);

  const std::vector<Setting>& All() const { return settings_; }
  // By short name, internal name or rollup label (alone or after its group: "Layer 2 Seed"),
  // case, spaces and colons ignored. A usage error names a label shared by two settings, or
  // the nearest names of an unknown one.
  const Setting& Find(const std::string& name) const;
  // "NAME=VALUE", the value checked against the setting's range; choices take their names.
  void Assign(TimeValue t, const std::string& assignment) const;
  // The value at t: floats in shortest round-trip form, booleans as true/false.
  std::string Format(const Setting& s, TimeValue t) const;
  // The same as a JSON value.
  std::string FormatJson(const Setting& s, TimeValue t) const;
  // The name of the value at t ("Double"), empty where the setting names none.
  std::string ValueName(const Setting& s, TimeValue t) const;
  // Reads and assigns another map of the same module from now on: the names stay, and no
  // rollup is opened on it.
  void Rebind(Texmap* map) { map_ = map, pb_ = MapParams(map); }

 private:
  Texmap* map_;
  IParamBlock2* pb_;
  std::vector<Setting> settings_;
};

// For callers that hold only the block (no rollup names): by short or internal name.
const ParamDef* FindParam(ParamBlockDesc2* desc, const std::string& name);
std::string ParamShortName(const ParamDef& def);
void AssignParam(IParamBlock2* pb, TimeValue t, const std::string& assignment);

// Whether a command-line word is an assignment rather than a file name.
bool LooksLikeAssignment(const std::string& word);

// A command's SCENE and trailing NAME=VALUE words, given as one list: the assignments are
// appended to sets in order, the one other word is the scene (a file that exists is always
// the scene). Fails when more than one word is left or a required scene is missing.
void SplitSceneWords(const std::vector<std::string>& words, bool sceneRequired, std::string& scene,
                     std::vector<std::string>& sets);

// A float in shortest round-trip form.
std::string FloatText(float f);
