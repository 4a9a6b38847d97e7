#include "tools/velmara/params.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/param_table.h"
#include "tools/velmara/tool_error.h"

std::string FloatText(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

namespace {

std::string Lower(const std::string& s) {
  std::string r;
  for (char c : s) r += char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string Quoted(const ParamDef& def) { return std::string("\"") + def.int_name + "\""; }

bool ParseFloat(const std::string& text, float& out) {
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  double d = std::strtod(begin, &end);
  if (end != begin + text.size() || !std::isfinite(d)) return false;
  out = float(d);
  return std::isfinite(out);
}

bool ParseInt(const std::string& text, int& out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseBool(const std::string& text, int& out) {
  std::string t = Lower(text);
  if (t == "1" || t == "true" || t == "on" || t == "yes") return out = 1, true;
  if (t == "0" || t == "false" || t == "off" || t == "no") return out = 0, true;
  return false;
}

std::string AllowedInts(const ParamDef& def) {
  std::string r;
  for (int i = 0; i < def.val_count; i++) r += (i ? i + 1 == def.val_count ? " or " : ", " : "") + std::to_string(def.vals[i]);
  return r;
}

}  // namespace

std::string ParamShortName(const ParamDef& def) {
  // Only the numbers travel through the descriptor; the short names come from the module's
  // table, and a parameter that it lacks is named after its internal name.
  if (const VelmaraParamRow* row = FindParamRow(def.ID)) return row->shortName;
  std::string r;
  for (char c : Lower(def.int_name))
    if (c != ' ') r += c;
  return r;
}

const ParamDef* FindParam(ParamBlockDesc2* desc, const std::string& name) {
  std::string wanted = Lower(Trim(name));
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& def = desc->GetParamDef(i);
    if (wanted == Lower(def.int_name) || wanted == ParamShortName(def)) return &def;
  }
  return nullptr;
}

void AssignParam(IParamBlock2* pb, TimeValue t, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) UsageFail("--set " + assignment + ": expected NAME=VALUE");
  std::string name = Trim(assignment.substr(0, eq));
  std::string value = Trim(assignment.substr(eq + 1));
  ParamBlockDesc2* desc = pb->GetDesc();
  const ParamDef* def = desc ? FindParam(desc, name) : nullptr;
  if (!def) UsageFail("--set " + assignment + ": unknown parameter \"" + name + "\"");
  if (def->type == TYPE_FLOAT) {
    float f;
    if (!ParseFloat(value, f)) UsageFail(Quoted(*def) + ": \"" + value + "\" is not a number");
    if (def->has_range && !(f >= def->range_low_f && f <= def->range_high_f))
      UsageFail(Quoted(*def) + " must be " + FloatText(def->range_low_f) + " to " +
                FloatText(def->range_high_f) + ", not " + value);
    pb->SetValue(def->ID, t, f);
  } else if (def->type == TYPE_BOOL) {
    int b;
    if (!ParseBool(value, b)) UsageFail(Quoted(*def) + " must be true or false (1 or 0), not \"" + value + "\"");
    pb->SetValue(def->ID, t, b);
  } else {
    int v;
    if (!ParseInt(value, v)) UsageFail(Quoted(*def) + ": \"" + value + "\" is not a whole number");
    bool ok = true;
    std::string range;
    if (def->val_count > 0) {
      ok = false;
      for (int i = 0; i < def->val_count; i++) ok = ok || def->vals[i] == v;
      range = AllowedInts(*def);
    } else if (def->has_range) {
      ok = v >= def->range_low_i && v <= def->range_high_i;
      range = std::to_string(def->range_low_i) + " to " + std::to_string(def->range_high_i);
    }
    if (!ok) UsageFail(Quoted(*def) + " must be " + range + ", not " + value);
    pb->SetValue(def->ID, t, v);
  }
}

std::string FormatParam(IParamBlock2* pb, const ParamDef& def, TimeValue t) {
  Interval iv = FOREVER;
  if (def.type == TYPE_FLOAT) {
    float f = 0;
    pb->GetValue(def.ID, t, f, iv);
    return FloatText(f);
  }
  int v = 0;
  pb->GetValue(def.ID, t, v, iv);
  if (def.type == TYPE_BOOL) return v ? "true" : "false";
  return std::to_string(v);
}

std::string FormatParamJson(IParamBlock2* pb, const ParamDef& def, TimeValue t) {
  std::string s = FormatParam(pb, def, t);
  if (s == "nan" || s == "inf" || s == "-inf") return "null";
  return s;
}
