/*
 * Pins down the parameter block descriptor: its header, each parameter in declared order, and the
 * defaults. The kParams table is the expected side and is compared field by field with the live
 * descriptor. Further tests tie the descriptor to PatternSettings, to the string table and to the
 * block that a new map creates, so a default changed in one place alone makes a test fail. Tests
 * that read strings or create maps attach the module first.
 */
#include "host/param_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/param_table.h"
#include "resources/resource.h"
#include "tests/host/host_test_util.h"

namespace {

TEST(ParamBlock, DescriptorHeader) {
  const ParamBlockDesc2& d = velmaraParamBlockDesc;
  EXPECT_TRUE(d.valid);
  EXPECT_EQ(d.ID, 0);
  EXPECT_STREQ(d.int_name, "VornTexmap parameters");
  EXPECT_EQ(d.local_name, 0);
  EXPECT_EQ(d.cd, &velmaraClassDesc);
  // The number and the named flags are checked separately, so the test also notices if the
  // constants themselves change value.
  EXPECT_EQ(d.flags, 6u);
  EXPECT_EQ(d.flags, ULONG(P_AUTO_CONSTRUCT | P_AUTO_UI));
  EXPECT_EQ(d.ref_no, 0);
  EXPECT_EQ(d.dlg_template, 1043);
  EXPECT_EQ(d.title, 2);
  EXPECT_EQ(d.test_flags, 0);
  EXPECT_EQ(d.rollup_flags, 0);
  EXPECT_EQ(d.dlgProc, nullptr);
}

// One row of the expected table. For integer and boolean parameters lo and hi stay 0 and are not
// compared, and the unused places in ctrls are 0, which the test relies on to count radio buttons.
struct Expected {
  int id;
  const char* name;
  int type;
  int localName;
  float def;  // integers and booleans as whole numbers
  float lo, hi;
  int ctrlType;
  int ctrls[3];
  float scale;
  bool enabled;
};

const int S = TYPE_SPINNER, R = TYPE_RADIO, C = TYPE_SINGLECHEKBOX;

// In declared order.
const Expected kParams[] = {
    {0, "Seed 1", TYPE_FLOAT, 7, 20, 0, 9000, S, {1032, 1052}, 0.01f, true},
    {1, "U Scale", TYPE_FLOAT, 11, 10, 0, 1000, S, {1033, 1053}, 0.1f, true},
    {2, "V Scale", TYPE_FLOAT, 12, 10, 0, 1000, S, {1034, 1054}, 0.1f, true},
    {8, "U Shift", TYPE_FLOAT, 15, 0, -1000, 1000, S, {1038, 1058}, 0.1f, true},
    {9, "V Shift", TYPE_FLOAT, 16, 0, -1000, 1000, S, {1039, 1059}, 0.1f, true},
    {3, "Seed 2", TYPE_FLOAT, 13, 20, 0, 9000, S, {1035, 1055}, 0.05f, true},
    {4, "Coverage", TYPE_FLOAT, 14, 5, 0, 1000, S, {1036, 1056}, 0.05f, true},
    {5, "Layer Count", TYPE_INT, 8, 1, 0, 0, R, {1001, 1002}, 0, true},
    {6, "Layer 1 Type", TYPE_INT, 9, 1, 0, 0, R, {1003, 1004, 1005}, 0, true},
    {7, "Layer 2 Type", TYPE_INT, 10, 2, 0, 0, R, {1011, 1012, 1013}, 0, true},
    {10, "Curvyness", TYPE_FLOAT, 17, 5, 0, 1000, S, {1037, 1057}, 0.1f, false},
    {11, "Transparency Type", TYPE_INT, 22, 1, 0, 0, R, {1008, 1009}, 0, true},
    {13, "Reverse Gradient", TYPE_BOOL, 24, 0, 0, 0, C, {1014}, 0, true},
    {12, "Interpolate Transparency", TYPE_BOOL, 23, 1, 0, 0, C, {1010}, 0, true},
    {14, "No Transparency", TYPE_BOOL, 25, 1, 0, 0, C, {1015}, 0, true},
};

TEST(ParamBlock, ParametersInDeclaredOrder) {
  const ParamBlockDesc2& d = velmaraParamBlockDesc;
  ASSERT_EQ(d.Count(), 15);
  for (int i = 0; i < 15; i++) {
    const Expected& e = kParams[i];
    const ParamDef& p = d.GetParamDef(i);
    SCOPED_TRACE(e.name);
    EXPECT_EQ(p.ID, e.id);
    EXPECT_STREQ(p.int_name, e.name);
    EXPECT_EQ(p.type, e.type);
    // Only the float parameters can be animated, so integers and booleans must carry no flags at
    // all.
    EXPECT_EQ(p.flags, e.type == TYPE_FLOAT ? P_ANIMATABLE : 0);
    EXPECT_EQ(p.local_name, e.localName);
    EXPECT_EQ(p.ctrl_type, e.ctrlType);
    EXPECT_EQ(p.enabled, e.enabled);
    if (e.type == TYPE_FLOAT) {
      EXPECT_EQ(p.def_f, e.def);
      EXPECT_TRUE(p.has_range);
      EXPECT_EQ(p.range_low_f, e.lo);
      EXPECT_EQ(p.range_high_f, e.hi);
      EXPECT_EQ(p.edit_type, EDITTYPE_FLOAT);
      // A spinner parameter names two controls, and both identifiers are compared below.
      EXPECT_EQ(p.ctrl_count, 2);
      EXPECT_EQ(p.scale, e.scale);
    } else {
      EXPECT_EQ(p.def_i, int(e.def));
      EXPECT_FALSE(p.has_range);
    }
    // The count follows from the control type: 2 for a spinner, 1 for a check box, and for radio
    // buttons 3 if the third identifier is set, otherwise 2. Layer Count lists 1001 and 1002 and
    // so gets 2.
    int n = e.ctrlType == S ? 2 : e.ctrlType == C ? 1 : (e.ctrls[2] ? 3 : 2);
    ASSERT_EQ(p.ctrl_count, n);
    for (int k = 0; k < n; k++) EXPECT_EQ(p.ctrl_IDs[k], e.ctrls[k]);
    if (e.ctrlType == R) {
      ASSERT_EQ(p.val_count, n);
      // Each button stores its own position, so the first one means 0. A reordered button list
      // would change the meaning of stored values.
      for (int k = 0; k < n; k++) EXPECT_EQ(p.vals[k], k);
    } else {
      EXPECT_EQ(p.val_count, 0);
    }
  }
  // Position and identifier differ: the fourth declared parameter is U Shift.
  EXPECT_EQ(d.IndextoID(3), pb_ushift);
  // Reverse Gradient has identifier 13 but is declared before identifier 12, which puts it at
  // index 12.
  EXPECT_EQ(d.IDtoIndex(pb_reverse), 12);
}

// A map that Update has never read and a fresh block must shade alike.
TEST(ParamBlock, SettingsDefaultsAreTheBlocksDefaults) {
  const PatternSettings s{};
  // Each row links a parameter identifier to a PatternSettings member through a member pointer,
  // which is followed here to read the default of the matching setting.
  for (const VelmaraParamRow& row : kVelmaraParams) {
    const ParamDef* p = velmaraParamBlockDesc.GetParamDefByID(row.id);
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(p->int_name);
    // Exactly one of the two pointers may be set, and the check after it ties the float pointer to
    // the float type. The read below depends on this, because it takes the int pointer whenever
    // the float one is null.
    ASSERT_NE(row.floatSetting == nullptr, row.intSetting == nullptr);
    EXPECT_EQ(row.floatSetting != nullptr, p->type == TYPE_FLOAT);
    if (row.floatSetting) EXPECT_EQ(s.*row.floatSetting, p->def_f);
    else EXPECT_EQ(s.*row.intSetting, p->def_i);
  }
}

TEST(ParamBlock, LocalNamesReadFromTheStringTable) {
  // Strings come from the module's resources, so the module handle must be set first. Each string
  // is compared before the next is loaded, because the buffer is shared.
  AttachModule();
  EXPECT_STREQ(LoadModuleString(velmaraParamBlockDesc.GetParamDefByID(pb_reverse)->local_name), "Reverse");
  EXPECT_STREQ(LoadModuleString(velmaraParamBlockDesc.GetParamDefByID(pb_coverage)->local_name), "Coverage");
  EXPECT_STREQ(LoadModuleString(velmaraParamBlockDesc.title), "Parameters");
}

TEST(ParamBlock, NewMapsBlockHoldsTheDefaults) {
  VelmaraTexmap* m = NewMap();
  IParamBlock2* pb = m->pblock;
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->GetDesc(), &velmaraParamBlockDesc);
  const struct {
    int id;
    float value;
  } floats[] = {{pb_seed1, 20}, {pb_uscale, 10}, {pb_vscale, 10}, {pb_ushift, 0},
                {pb_vshift, 0}, {pb_seed2, 20},  {pb_coverage, 5}, {pb_curvyness, 5}};
  // Values are fetched by identifier and not by position, so the order of this list is free. The
  // identifier is printed on failure because the values alone would not tell which parameter is
  // wrong.
  for (const auto& f : floats) EXPECT_EQ(pb->GetFloat(ParamID(f.id)), f.value) << f.id;
  const struct {
    int id, value;
  } ints[] = {{pb_layercount, 1}, {pb_layer1type, 1}, {pb_layer2type, 2}, {pb_transtype, 1},
              {pb_reverse, 0},    {pb_interpolate, 1}, {pb_notrans, 1}};
  for (const auto& i : ints) EXPECT_EQ(pb->GetInt(ParamID(i.id)), i.value) << i.id;
  // The map was created through the class descriptor, so it is released through its own DeleteThis
  // and not with delete.
  m->DeleteThis();
}

}  // namespace
