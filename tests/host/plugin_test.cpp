/*
 * Checks what the plugin module shows to its host: the entry point, the exported functions, the
 * string table and the class descriptor. The tests share the global moduleInstance, from which
 * strings are loaded and window classes looked up. Those that need it valid call AttachModule
 * first, and those that change it put a usable value back. The last tests check that the static
 * descriptors were linked in the right order and that Create builds equal maps in both of its
 * modes.
 */
#include "host/plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/param_block.h"
#include "tests/host/host_test_util.h"

namespace {

TEST(Plugin, LoadModuleStringIsNullBeforeTheEntryPointRan) {
  HINSTANCE saved = moduleInstance;
  moduleInstance = nullptr;
  // String 1 exists once the module is attached, so null here comes from the missing instance
  // alone.
  EXPECT_EQ(LoadModuleString(1), nullptr);
  EXPECT_EQ(LibDescription(), nullptr);
  EXPECT_EQ(velmaraClassDesc.ClassName(), nullptr);
  // Restored because the instance is global and later tests load strings through it.
  moduleInstance = saved;
}

TEST(Plugin, EntryPointStoresTheInstanceOnEveryCall) {
  AttachModule();
  HINSTANCE self = GetModuleHandle(nullptr);
  // An invented handle, which works because the entry point merely stores it. The second call puts
  // the real instance back, without which no resource could be found.
  EXPECT_TRUE(DllMain(reinterpret_cast<HINSTANCE>(0x1234), DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(moduleInstance, reinterpret_cast<HINSTANCE>(0x1234));
  EXPECT_EQ(velmaraClassDesc.HInstance(), reinterpret_cast<HINSTANCE>(0x1234));
  EXPECT_TRUE(DllMain(self, 77, nullptr));  // the reason is not looked at
  EXPECT_EQ(moduleInstance, self);
}

TEST(Plugin, EntryPointMakesTheRollupsControlsUsable) {
  AttachModule();
  WNDCLASSA wc;
  // A dialog cannot be created if its template names an unregistered window class, so both must
  // exist before the first rollup opens.
  EXPECT_TRUE(GetClassInfoA(moduleInstance, "CustEdit", &wc));
  EXPECT_TRUE(GetClassInfoA(moduleInstance, "SpinnerControl", &wc));
}

TEST(Plugin, StringTable) {
  AttachModule();
  const struct {
    int id;
    const char* text;
  } strings[] = {
      {1, "Velmara"},       {2, "Parameters"},  {4, "Velmara Texmap (Orvane)"},
      {7, "Seed 1"},        {8, "Layer Count"}, {9, "Layer 1 Type"},
      {10, "Layer 2 Type"}, {11, "U Scale"},    {12, "V Scale"},
      {13, "Seed 2"},       {14, "Coverage"},   {15, "U Shift"},
      {16, "V Shift"},      {17, "Curvyness"},  {22, "Transparency Type"},
      {23, "Interpolate Transparency"},         {24, "Reverse"},
      {25, "No Transparency"},
  };
  for (const auto& s : strings) {
    const char* got = LoadModuleString(s.id);
    ASSERT_NE(got, nullptr) << s.id;
    EXPECT_STREQ(got, s.text) << s.id;
  }
  // The gaps in the numbering, and values just outside it on both ends, give null and not an empty
  // string.
  for (int id : {0, 3, 5, 6, 18, 19, 20, 21, 26, -1}) EXPECT_EQ(LoadModuleString(id), nullptr) << id;
}

TEST(Plugin, StringsShareOneBuffer) {
  AttachModule();
  const char* first = LoadModuleString(1);
  ASSERT_STREQ(first, "Velmara");
  const char* second = LoadModuleString(4);
  // Both calls return the same address, so the second text replaces the first. Anyone who needs a
  // string beyond the next call must copy it.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Velmara Texmap (Orvane)");
}

TEST(Plugin, Exports) {
  AttachModule();
  EXPECT_STREQ(LibDescription(), "Velmara Texmap (Orvane)");
  EXPECT_EQ(LibNumberClasses(), 1);
  EXPECT_EQ(LibClassDesc(0), &velmaraClassDesc);
  // Repeated calls return the one static descriptor and do not build a new one.
  EXPECT_EQ(LibClassDesc(0), LibClassDesc(0));
  EXPECT_EQ(LibClassDesc(1), nullptr);
  EXPECT_EQ(LibClassDesc(-1), nullptr);
  EXPECT_EQ(LibVersion(), 0x0BB80700u);
  EXPECT_EQ(LibVersion(), 196609792u);
  EXPECT_EQ(CanAutoDefer(), 1u);
}

TEST(Plugin, ClassDescriptorAnswers) {
  AttachModule();
  // Goes through the base class, so the calls are dispatched the way a host holding a ClassDesc
  // pointer makes them.
  ClassDesc& cd = velmaraClassDesc;
  EXPECT_EQ(cd.IsPublic(), 1);
  EXPECT_EQ(cd.BeginCreate(nullptr), 0);
  EXPECT_EQ(cd.EndCreate(nullptr), 0);
  EXPECT_STREQ(cd.ClassName(), "Velmara");
  EXPECT_EQ(cd.SuperClassID(), 0xC10u);
  EXPECT_EQ(cd.ClassID(), Class_ID(0x2D28238C, 0x50075311));
  ASSERT_NE(cd.Category(), nullptr);
  EXPECT_STREQ(cd.Category(), "");
  EXPECT_EQ(cd.OkToCreate(nullptr), 1);
  EXPECT_EQ(cd.HasClassParams(), 0);
  cd.EditClassParams(nullptr);
  EXPECT_EQ(cd.NumShortcutTables(), 0);
  EXPECT_EQ(cd.GetShortcutTable(0), nullptr);
  EXPECT_EQ(cd.NeedsToSave(), 0);
  ChunkWriter w;
  EXPECT_EQ(cd.Save(&w), IO_OK);
  EXPECT_TRUE(w.Bytes().empty());
  uint8_t junk[] = {1, 2, 0, 0, 0, 0};
  ChunkReader r(junk, sizeof junk);
  EXPECT_EQ(cd.Load(&r), IO_OK);
  EXPECT_EQ(r.LevelRemaining(), sizeof junk);  // read nothing
  EXPECT_EQ(cd.InitialRollupPageState(), 0x7FFFFFFFu);
  EXPECT_STREQ(cd.InternalName(), "VelmaraTexmap");
  EXPECT_EQ(cd.HInstance(), moduleInstance);
  Rect rect;
  EXPECT_FALSE(cd.DrawRepresentation(0, nullptr, rect));
  EXPECT_EQ(cd.Execute(1, 2, 3, 4), 0);
  EXPECT_EQ(cd.NumParamBlockDescs(), 1);
  EXPECT_EQ(cd.GetParamBlockDesc(0), &velmaraParamBlockDesc);
  EXPECT_EQ(cd.GetParamBlockDescByID(0), &velmaraParamBlockDesc);
  // No rollup is open, so the list is empty and asking for index 0 must give null.
  EXPECT_EQ(cd.NumParamMaps(), 0);
  EXPECT_EQ(cd.GetParamMap(0), nullptr);
}

// The block descriptor attached itself while it was built; had the class descriptor been
// built after it, the class descriptor's construction would have emptied its list.
TEST(Plugin, StaticObjectsWereBuiltInOrder) {
  EXPECT_EQ(velmaraParamBlockDesc.cd, &velmaraClassDesc);
  ASSERT_EQ(velmaraClassDesc.NumParamBlockDescs(), 1);
  EXPECT_EQ(velmaraClassDesc.GetParamBlockDesc(0), &velmaraParamBlockDesc);
  // The colour constants need no run-time construction at all.
  static_assert(opaqueWhite == AColor(1, 1, 1, 1) && opaqueBlack == AColor(0, 0, 0, 1));
}

TEST(Plugin, CreateBuildsTheSameMapWhetherLoadingOrNot) {
  AttachModule();
  // Create returns an untyped pointer. It has to be cast to Texmap first and then down to the
  // map's class, because a direct cast would skip any pointer adjustment between the two.
  auto* a = static_cast<VelmaraTexmap*>(static_cast<Texmap*>(velmaraClassDesc.Create(TRUE)));
  auto* b = static_cast<VelmaraTexmap*>(static_cast<Texmap*>(velmaraClassDesc.Create(FALSE)));
  ASSERT_TRUE(a && b);
  ChunkWriter wa, wb;
  a->Save(&wa);
  b->Save(&wb);
  // Equal saved bytes serve as the test for equal state, first for the map's own chunks and then
  // for its block.
  EXPECT_EQ(wa.Bytes(), wb.Bytes());
  ChunkWriter pa, pb;
  a->pblock->Save(&pa);
  b->pblock->Save(&pb);
  EXPECT_EQ(pa.Bytes(), pb.Bytes());
  // The contents are equal, but each map must own a UV generator of its own.
  EXPECT_NE(a->uvGen, b->uvGen);
  a->DeleteThis();
  b->DeleteThis();
}

}  // namespace
