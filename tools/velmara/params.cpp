/*
 * Turns NAME=VALUE text into typed values on a map's parameter block or its UV generator, and
 * turns the current values back into text. The MapSettings constructor gathers one list of Setting
 * records from the block's descriptor, the rollup's controls and the UV table; Find resolves a
 * name against that list, Assign checks and writes, Format reads. A uvField of 0 or more marks a
 * UV setting, while block settings carry def instead. AssignParam does the same work on a bare
 * parameter block. The code after a UsageFail relies on that call not returning.
 */
#include "tools/velmara/params.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "host/param_table.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/tool_error.h"
#include "tools/velmara/text.h"

// Without a precision, to_chars gives the shortest text that reads back as the same float,
// whatever the locale: 0.1f gives "0.1". It writes no terminator, so r.ptr marks the end.
std::string FloatText(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Names compare without case, spaces, colons and underscores ("Seed :" is "seed").
std::string Key(const std::string& s) {
  std::string r;
  for (char c : Lower(s))
    if (c != ' ' && c != ':' && c != '_' && c != '\t') r += c;
  return r;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  // Blank text leaves a at npos, and substr from npos would throw, so that case is answered first.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A label as a name: "Seed :" reads "Seed".
std::string Bare(const std::string& label) {
  std::string s = Trim(label);
  while (!s.empty() && (s.back() == ':' || s.back() == ' ')) s.pop_back();
  return s;
}

enum class Parsed { Number, NotNumber, OutOfRange };

// A number, or why not: one too large for a float is out of range, not a non-number.
Parsed ParseFloat(const std::string& text, float& out) {
  if (text.empty()) return Parsed::NotNumber;
  const char* begin = text.c_str();
  char* end = nullptr;
  double d = std::strtod(begin, &end);
  // The whole text must be used up: "1.5x" stops at the x and is refused.
  if (end != begin + text.size() || std::isnan(d)) return Parsed::NotNumber;
  // Tested as a double, before narrowing: 1e39 fits a double but not a float. Infinity fails here
  // too.
  if (!(std::fabs(d) <= double(FLT_MAX))) return Parsed::OutOfRange;
  out = float(d);
  return Parsed::Number;
}

// The float in value, or a usage error that names the parameter (and its range, if any).
float FloatOrFail(const std::string& quoted, const std::string& value, const std::string& rangeText) {
  float f = 0;
  // The first two cases end in UsageFail, so neither falls through to the next.
  switch (ParseFloat(value, f)) {
    case Parsed::NotNumber: UsageFail(quoted + ": \"" + value + "\" is not a number");
    case Parsed::OutOfRange:
      UsageFail(rangeText.empty() ? quoted + ": " + value + " is out of range (a float holds at most 3.4e38)"
                                  : quoted + " must be " + rangeText + ", not " + value);
    case Parsed::Number: break;
  }
  return f;
}

bool ParseInt(const std::string& text, int& out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars accepts no leading space or plus sign and reports overflow as an error. "12x" is
  // refused because parsing stops early, yet out then already holds 12, so it means nothing after
  // a false return.
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// On false, out is left untouched; callers pass an uninitialised int and must fail before reading
// it.
bool ParseBool(const std::string& text, int& out) {
  std::string t = Lower(text);
  if (t == "1" || t == "true" || t == "on" || t == "yes") return out = 1, true;
  if (t == "0" || t == "false" || t == "off" || t == "no") return out = 0, true;
  return false;
}


const RollupControl* ById(const std::vector<RollupControl>& cs, int id) {
  for (const RollupControl& c : cs)
    if (c.id == id) return &c;
  return nullptr;
}

// The label left of an edit field on its line.
std::string LabelOf(const std::vector<RollupControl>& cs, const RollupControl& edit) {
  const RollupControl* best = nullptr;
  for (const RollupControl& c : cs) {
    if (Lower(c.className) != "static" || c.text.empty()) continue;
    // The two vertical spans overlap: a label from 10 to 18 and a field from 9 to 19 share a line,
    // as 10 < 19 and 9 < 18.
    bool sameLine = c.rect.top < edit.rect.bottom && edit.rect.top < c.rect.bottom;
    // A label may reach 2 units into the field. Of several to the left, the one whose right edge
    // is furthest right, and so nearest the field, wins.
    if (sameLine && c.rect.right <= edit.rect.left + 2 && (!best || c.rect.right > best->rect.right)) best = &c;
  }
  return best ? best->text : std::string();
}

// The UV generator's settings, reached through its own calls.
enum UvField { kUOffset, kVOffset, kUTiling, kVTiling, kAngle, kUWrap, kVWrap, kUMirror, kVMirror, kUvFields };
// The flag counts only where boolean is true; the numeric fields leave it 0 and go through their
// own getters and setters.
struct UvInfo {
  const char* shortName;
  const char* internalName;
  bool boolean;
  ULONG flag;
};
// Indexed by UvField, so the rows must stay in the enum's order.
const UvInfo kUv[kUvFields] = {
    {"uoffset", "U Offset", false, 0},  {"voffset", "V Offset", false, 0},   {"utiling", "U Tiling", false, 0},
    {"vtiling", "V Tiling", false, 0},  {"angle", "Angle", false, 0},        {"uwrap", "U Wrap", true, U_WRAP},
    {"vwrap", "V Wrap", true, V_WRAP},  {"umirror", "U Mirror", true, U_MIRROR}, {"vmirror", "V Mirror", true, V_MIRROR},
};

// Angles leave here in degrees, though the generator holds radians. The wrap and mirror fields
// share the default case, so a new numeric field needs a case of its own here and in SetUv.
double GetUv(StdUVGen* uv, int field, TimeValue t) {
  switch (field) {
    case kUOffset: return uv->GetUOffs(t);
    case kVOffset: return uv->GetVOffs(t);
    case kUTiling: return uv->GetUScl(t);
    case kVTiling: return uv->GetVScl(t);
    case kAngle: return double(uv->GetAng(t)) * 180.0 / kPi;
    default: return uv->GetFlag(kUv[field].flag) ? 1 : 0;
  }
}

// The inverse of GetUv, taking the angle in degrees: 180 is stored as about 3.14159.
void SetUv(StdUVGen* uv, int field, TimeValue t, double v) {
  switch (field) {
    case kUOffset: uv->SetUOffs(float(v), t); break;
    case kVOffset: uv->SetVOffs(float(v), t); break;
    case kUTiling: uv->SetUScl(float(v), t); break;
    case kVTiling: uv->SetVScl(float(v), t); break;
    case kAngle: uv->SetAng(float(v * kPi / 180.0), t); break;
    default: uv->SetFlag(kUv[field].flag, v != 0 ? 1 : 0); break;
  }
}

std::string UvText(int field, double v) {
  if (kUv[field].boolean) return v != 0 ? "true" : "false";
  // Degrees from radians round trip only approximately; show what a user would type.
  if (field == kAngle) v = std::round(v * 1e4) / 1e4;
  return FloatText(float(v));
}

StdUVGen* UvOf(Texmap* map) {
  UVGen* uv = map->GetTheUVGen();
  // Only the host's standard generator has these settings.
  StdUVGen* std = dynamic_cast<StdUVGen*>(uv);
  // The cast of a null pointer is null as well, so a map without a generator ends here too.
  if (!std) Fail("the map has no standard UV generator");
  return std;
}

// A block parameter's facts from its descriptor alone.
Setting BlockSetting(const ParamDef& def) {
  Setting s;
  // Only the address is kept, so the descriptor must outlive the Setting.
  s.def = &def;
  s.internalName = def.int_name;
  const VelmaraParamRow* row = FindParamRow(def.ID);
  // A parameter without a table row is named by its internal name in key form, as "Some Name"
  // becomes "somename".
  s.shortName = row ? row->shortName : Key(def.int_name);
  s.animatable = (def.flags & P_ANIMATABLE) != 0;
  s.type = def.type == TYPE_FLOAT ? "float" : def.type == TYPE_BOOL ? "boolean" : "integer";
  if (def.type == TYPE_FLOAT) {
    s.defaultText = FloatText(def.def_f);
    s.rangeText = def.has_range ? FloatText(def.range_low_f) + " to " + FloatText(def.range_high_f) : "any";
  } else if (def.type == TYPE_BOOL) {
    s.defaultText = def.def_i ? "true" : "false";
    s.rangeText = "true or false";
  } else {
    s.defaultText = std::to_string(def.def_i);
    // An explicit list of values takes precedence over a range, as it does in AssignBlock's check.
    if (def.val_count > 0) {
      // The values 0, 1, 2 read "0, 1 or 2".
      for (int v = 0; v < def.val_count; v++)
        s.rangeText += (v ? v + 1 == def.val_count ? " or " : ", " : "") + std::to_string(def.vals[v]);
    } else {
      s.rangeText = def.has_range ? std::to_string(def.range_low_i) + " to " + std::to_string(def.range_high_i) : "any";
    }
  }
  return s;
}

// Checks value against the parameter's type, range and named choices, then sets it at t.
void AssignBlock(IParamBlock2* pb, const Setting& s, TimeValue t, const std::string& value) {
  std::string quoted = "\"" + s.internalName + "\"";
  const ParamDef& def = *s.def;
  if (def.type == TYPE_FLOAT) {
    float f = FloatOrFail(quoted, value, s.rangeText);
    if (def.has_range && !(f >= def.range_low_f && f <= def.range_high_f))
      UsageFail(quoted + " must be " + s.rangeText + ", not " + value);
    pb->SetValue(def.ID, t, f);
    return;
  }
  if (def.type == TYPE_BOOL) {
    int b;
    if (!ParseBool(value, b)) UsageFail(quoted + " must be true or false (on, off, 1, 0), not \"" + value + "\"");
    pb->SetValue(def.ID, t, b);
    return;
  }
  int v = 0;
  std::string names;
  for (const auto& [n, text] : s.valueNames) names += (names.empty() ? "" : ", ") + std::to_string(n) + " " + text;
  // The number of characters to skip before the digits, 0 or 1. A lone "-" has nothing after it
  // and so is not taken for a number.
  size_t sign = !value.empty() && value[0] == '-';
  bool digits = value.size() > sign && value.find_first_not_of("0123456789", sign) == std::string::npos;
  // With only digits after the sign, ParseInt can fail just by overflow, as for 99999999999.
  // Caught here, it is reported against the range rather than looked up as a choice's name.
  if (digits && !ParseInt(value, v))  // a whole number, too large for any parameter
    UsageFail(quoted + " must be " + s.rangeText + ", not " + value);
  if (!ParseInt(value, v)) {
    // A choice by the name on its button, whole ("Transparency is white") or by a word of it
    // that no other choice shares ("white").
    std::vector<int> hits;
    for (const auto& [n, text] : s.valueNames)
      if (Key(text) == Key(value)) hits = {n};
    // A value made of separators alone names nothing, so it skips the search by word.
    if (hits.empty() && !Key(value).empty()) {
      for (const auto& [n, text] : s.valueNames) {
        // The padding spaces make whole words match, at either end too: "white" is found in "
        // transparency is white ", "whit" is not.
        std::string words = " " + Lower(text) + " ";
        if (words.find(" " + Lower(value) + " ") != std::string::npos) hits.push_back(n);
      }
    }
    // No hit is an unknown name and several are ambiguous; both are refused.
    if (hits.size() != 1)
      UsageFail(quoted + ": \"" + value + "\" is not " + (names.empty() ? "a whole number" : "one of " + names));
    v = hits[0];
  }
  bool ok = true;
  // A choice given by name passes the same check as a number.
  if (def.val_count > 0) {
    ok = false;
    for (int i = 0; i < def.val_count; i++) ok = ok || def.vals[i] == v;
  } else if (def.has_range) {
    ok = v >= def.range_low_i && v <= def.range_high_i;
  }
  if (!ok) UsageFail(quoted + " must be " + s.rangeText + (names.empty() ? "" : " (" + names + ")") + ", not " + value);
  pb->SetValue(def.ID, t, v);
}

}  // namespace

// The edit distance, with insertion, deletion and replacement costing 1 each, kept in a single
// row. After round i, row[j] is the distance from the first i characters of a to the first j of b.
// Two swapped letters cost 2, as from "sede" to "seed".
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      // The old row[j] is the next column's diagonal, so it is saved before being overwritten.
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

std::vector<std::string> NearestNames(const std::string& wanted, const std::vector<std::string>& names) {
  size_t best = SIZE_MAX;
  std::vector<std::string> closest;
  for (const std::string& n : names) {
    size_t d = Distance(Lower(wanted), Lower(n));
    // A strictly closer name discards the earlier ones; equal distances gather together.
    if (d < best) best = d, closest.clear();
    if (d == best) closest.push_back(n);
  }
  // More than three equally close names are no help as a hint, so none is given.
  if (!NearEnough(best, wanted.size()) || closest.size() > 3) closest.clear();
  return closest;
}

bool LooksLikeAssignment(const std::string& word) {
  size_t eq = word.find('=');
  // A slash before the "=" makes the word a path: "seed=3" and "name=a/b" are assignments,
  // "dir/a=b" is not. With no slash at all, find_first_of gives npos, which is greater than eq.
  return eq != std::string::npos && eq > 0 && word.find_first_of("/\\") > eq;
}

void SplitSceneWords(const std::vector<std::string>& words, bool sceneRequired, std::string& scene,
                     std::vector<std::string>& sets) {
  std::vector<std::string> assignments;
  for (const std::string& w : words) {
    std::error_code ec;
    // An existing file wins over the assignment form, so a scene may have "=" in its name. The
    // overload taking ec reports a failed lookup as false instead of throwing.
    if (LooksLikeAssignment(w) && !std::filesystem::exists(w, ec)) {
      assignments.push_back(w);
    } else if (scene.empty()) {
      scene = w;
    } else {
      UsageFail("\"" + w + "\": one scene file only (" + scene + " is the scene); parameters are NAME=VALUE");
    }
  }
  if (sceneRequired && scene.empty()) UsageFail("SCENE is required");
  // Appended after what sets already holds, in the order typed, and only once every word has been
  // accepted.
  sets.insert(sets.end(), assignments.begin(), assignments.end());
}

MapSettings::MapSettings(VelmaraModule& m, Texmap* map) : map_(map), pb_(MapParams(map)) {
  ParamBlockDesc2* desc = pb_->GetDesc();
  if (!desc) Fail("the map's parameter block has no descriptor");
  std::vector<RollupControl> cs = RollupControls(map);
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& def = desc->GetParamDef(i);
    Setting s = BlockSetting(def);
    // A parameter with no control in the rollup keeps an empty label and is then found by its
    // short or internal name only.
    if (def.ctrl_count > 0) {
      const RollupControl* first = ById(cs, def.ctrl_IDs[0]);
      // A spinner's first control is its edit field, which has no caption of its own, so the text
      // to its left serves.
      if (first && def.ctrl_type == TYPE_SPINNER) {
        s.label = LabelOf(cs, *first);
        s.group = first->group;
      } else if (first && def.ctrl_type == TYPE_RADIO) {
        // The group's heading names the parameter, while the buttons' texts name its values.
        s.label = first->group;
        // Button b stands for vals[b], or for b itself where the list is shorter: with vals 1 and
        // 2, the first button means 1. Buttons the rollup lacks are skipped.
        for (int b = 0; b < def.ctrl_count; b++)
          if (const RollupControl* c = ById(cs, def.ctrl_IDs[b]))
            s.valueNames.push_back({b < def.val_count ? def.vals[b] : b, c->text});
      } else if (first) {
        s.label = first->text;
      }
    }
    settings_.push_back(s);
  }
  // The UV generator's defaults are those of a new map's.
  MapHolder fresh = CreateMap(m);
  // The new map is deleted when the constructor ends, so only text made from its generator is
  // kept.
  StdUVGen* uv = UvOf(fresh.get());
  for (int f = 0; f < kUvFields; f++) {
    Setting s;
    s.uvField = f;
    s.shortName = kUv[f].shortName;
    s.internalName = kUv[f].internalName;
    s.group = "Coordinates";
    s.type = kUv[f].boolean ? "boolean" : "float";
    s.defaultText = UvText(f, GetUv(uv, f, 0));
    s.rangeText = kUv[f].boolean ? "true or false" : f == kAngle ? "any (degrees)" : "any";
    settings_.push_back(s);
  }
}

// Tries exact names, then the rollup's labels, and finally gathers near misses for the error
// message. The reference points into settings_ and lives no longer than that list.
const Setting& MapSettings::Find(const std::string& name) const {
  std::string wanted = Key(name);
  auto describe = [](const Setting& s) {
    std::string label = Bare(s.label);
    // The label is added only where it tells more than the short name does.
    return s.shortName + (label.empty() || Key(label) == Key(s.shortName) ? "" : " (" + label + ")");
  };
  // Names go before labels, so a label that equals another setting's name cannot make that name
  // ambiguous.
  for (const Setting& s : settings_)
    if (wanted == Key(s.shortName) || wanted == Key(s.internalName)) return s;
  std::vector<const Setting*> byLabel;
  // A label shared by several settings can be told apart by putting its group in front: label
  // "Size" in group "Noise" also answers to "noise size".
  for (const Setting& s : settings_)
    if (!s.label.empty() && (wanted == Key(s.label) || wanted == Key(s.group + s.label))) byLabel.push_back(&s);
  if (byLabel.size() == 1) return *byLabel[0];
  if (byLabel.size() > 1) {
    std::string list;
    for (size_t i = 0; i < byLabel.size(); i++)
      list += (i ? " and " : "") + byLabel[i]->shortName + " (" + byLabel[i]->group + " " + Bare(byLabel[i]->label) + ")";
    UsageFail("\"" + Trim(name) + "\" is the rollup's label of " + list + ": name one");
  }
  // The nearest names, so that a slip of the keyboard needs no manual.
  size_t best = SIZE_MAX;
  std::vector<const Setting*> closest;
  for (const Setting& s : settings_) {
    size_t d = SIZE_MAX;
    // A setting is as near as the nearest of its names, each compared in key form because wanted
    // already is.
    for (const std::string& n : {s.shortName, s.internalName, s.label, s.group + s.label})
      if (!n.empty()) d = std::min(d, Distance(wanted, Key(n)));
    if (d < best) best = d, closest.clear();
    if (d == best) closest.push_back(&s);
  }
  std::string hint;
  if (NearEnough(best, wanted.size()) && closest.size() <= 3) {
    for (size_t i = 0; i < closest.size(); i++) hint += (i ? " or " : "") + describe(*closest[i]);
    hint = ": did you mean " + hint + "?";
  }
  UsageFail("unknown parameter \"" + Trim(name) + "\"" + hint + " (velmara params lists them)");
}

// Changes the map through the stored pointers; the list of settings stays as it was, which is why
// this can be const.
void MapSettings::Assign(TimeValue t, const std::string& assignment) const {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) UsageFail("\"" + assignment + "\": expected NAME=VALUE");
  // The first "=" splits, so the value may contain more of them. The name needs no trimming, since
  // Find compares keys.
  const Setting& s = Find(assignment.substr(0, eq));
  std::string value = Trim(assignment.substr(eq + 1));
  std::string quoted = "\"" + s.internalName + "\"";
  if (s.uvField >= 0) {
    StdUVGen* uv = UvOf(map_);
    if (kUv[s.uvField].boolean) {
      int b;
      if (!ParseBool(value, b)) UsageFail(quoted + " must be true or false (on, off, 1, 0), not \"" + value + "\"");
      SetUv(uv, s.uvField, t, b);
    } else {
      // The empty range text makes an oversized number cite the float limit, the only bound on
      // these fields.
      float f = FloatOrFail(quoted, value, "");
      SetUv(uv, s.uvField, t, f);
    }
    return;
  }
  AssignBlock(pb_, s, t, value);
}

std::string MapSettings::Format(const Setting& s, TimeValue t) const {
  if (s.uvField >= 0) return UvText(s.uvField, GetUv(UvOf(map_), s.uvField, t));
  Interval iv = FOREVER;
  if (s.def->type == TYPE_FLOAT) {
    float f = 0;
    pb_->GetValue(s.def->ID, t, f, iv);
    return FloatText(f);
  }
  // Booleans and integers are both read as int, matching how AssignBlock writes them.
  int v = 0;
  pb_->GetValue(s.def->ID, t, v, iv);
  if (s.def->type == TYPE_BOOL) return v ? "true" : "false";
  return std::to_string(v);
}

std::string MapSettings::FormatJson(const Setting& s, TimeValue t) const {
  std::string text = Format(s, t);
  // JSON has no literal for these; other numbers, true and false can stand unquoted.
  if (text == "nan" || text == "inf" || text == "-inf") return "null";
  return text;
}

std::string MapSettings::ValueName(const Setting& s, TimeValue t) const {
  // UV settings have no def and no named values, so they give an empty name, as does a value that
  // no button stands for.
  if (s.valueNames.empty() || !s.def) return "";
  Interval iv = FOREVER;
  int v = 0;
  pb_->GetValue(s.def->ID, t, v, iv);
  for (const auto& [n, text] : s.valueNames)
    if (n == v) return text;
  return "";
}

const ParamDef* FindParam(ParamBlockDesc2* desc, const std::string& name) {
  std::string wanted = Key(name);
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& def = desc->GetParamDef(i);
    // Going through BlockSetting keeps the short names the same as those MapSettings lists.
    if (wanted == Key(def.int_name) || wanted == Key(BlockSetting(def).shortName)) return &def;
  }
  return nullptr;
}

std::string ParamShortName(const ParamDef& def) { return BlockSetting(def).shortName; }

// Needs only the block, not its map. Its Setting comes from the descriptor alone and has no button
// names, so a choice must be given as its number.
void AssignParam(IParamBlock2* pb, TimeValue t, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) UsageFail("\"" + assignment + "\": expected NAME=VALUE");
  std::string name = Trim(assignment.substr(0, eq));
  // A block without a descriptor is reported as an unknown parameter.
  const ParamDef* def = pb->GetDesc() ? FindParam(pb->GetDesc(), name) : nullptr;
  if (!def) UsageFail("unknown parameter \"" + name + "\" (velmara params lists them)");
  AssignBlock(pb, BlockSetting(*def), t, Trim(assignment.substr(eq + 1)));
}
