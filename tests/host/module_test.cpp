// The built module, loaded exactly as the host loads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/channels.h"
#include "host/host_api.h"
#include "platform/sdk/class_desc.h"
#include "platform/sdk/mtl_base.h"
#include "platform/sdk/shade_context.h"

namespace {

// These signatures must match the module's exports by hand, since GetProcAddress returns an
// untyped address and the compiler can't check the calls.
typedef BOOL(WINAPI* DllMainFn)(HINSTANCE, ULONG, LPVOID);
typedef const TCHAR* (*DescriptionFn)();
typedef int (*NumberFn)();
typedef ClassDesc* (*ClassDescFn)(int);
typedef ULONG (*ULongFn)();

// A name that isn't exported gives a null pointer, so the result has to be checked before it is
// called.
template <typename F>
F Proc(HMODULE h, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

std::string ModulePath() {
  // Without the variable the module is looked for in the current directory.
  const char* dir = std::getenv("VELMARA_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/orv_velmara.dlt";
}

class Module : public testing::Test {
 protected:
  void SetUp() override {
    h = LoadLibraryA(ModulePath().c_str());
    ASSERT_NE(h, nullptr) << ModulePath();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, where h is still null and must not be freed.
    if (h) {
      EXPECT_TRUE(FreeLibrary(h));
    }
  }
  HMODULE h = nullptr;
};

TEST_F(Module, AnswersTheFiveExports) {
  auto description = Proc<DescriptionFn>(h, "LibDescription");
  auto number = Proc<NumberFn>(h, "LibNumberClasses");
  auto classDesc = Proc<ClassDescFn>(h, "LibClassDesc");
  auto version = Proc<ULongFn>(h, "LibVersion");
  auto defer = Proc<ULongFn>(h, "CanAutoDefer");
  ASSERT_TRUE(description && number && classDesc && version && defer);
  EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_STREQ(description(), "Velmara Texmap (Orvane)");
  EXPECT_EQ(number(), 1);
  EXPECT_EQ(version(), 0x0BB80700u);
  EXPECT_EQ(defer(), 1u);
  ClassDesc* cd = classDesc(0);
  ASSERT_NE(cd, nullptr);
  // Asking twice must give the same descriptor, so the module keeps one object and the caller
  // doesn't own it. Indexes on either side of 0 give null.
  EXPECT_EQ(classDesc(0), cd);
  EXPECT_EQ(classDesc(1), nullptr);
  EXPECT_EQ(classDesc(-1), nullptr);
  EXPECT_EQ(cd->SuperClassID(), SClass_ID(TEXMAP_CLASS_ID));
  EXPECT_EQ(cd->ClassID(), Class_ID(0x2D28238C, 0x50075311));
  EXPECT_STREQ(cd->InternalName(), "VelmaraTexmap");
  EXPECT_EQ(cd->HInstance(), h);
  // Built in order inside the module too: the block descriptor found its class descriptor.
  ASSERT_EQ(cd->NumParamBlockDescs(), 1);
  EXPECT_STREQ(cd->GetParamBlockDesc(0)->int_name, "VornTexmap parameters");
  EXPECT_EQ(cd->GetParamBlockDesc(0)->Count(), 15);

  // The class name and the description share the module's one string buffer.
  const char* name = cd->ClassName();
  // This comparison has to come before description() is called again. That call overwrites the
  // shared buffer, after which name, still the same pointer, reads as the longer text. Callers
  // that need a string for longer must copy it.
  ASSERT_STREQ(name, "Velmara");
  const char* desc = description();
  EXPECT_EQ(desc, name);
  EXPECT_STREQ(name, "Velmara Texmap (Orvane)");
}

// GetProcAddress finds only exported names, so a null result shows that the name stays internal to
// the module.
TEST_F(Module, ShowsNothingButItsExports) {
  for (const char* hidden : {"LoadModuleString", "velmaraClassDesc", "moduleInstance",
                             "_Z16LoadModuleStringi", "EvalPattern", "ResetGradient"})
    EXPECT_EQ(GetProcAddress(h, hidden), nullptr) << hidden;
}

TEST_F(Module, MapsMadeThroughItShade) {
  ClassDesc* cd = Proc<ClassDescFn>(h, "LibClassDesc")(0);
  Texmap* map = static_cast<Texmap*>(cd->Create(FALSE));
  ASSERT_NE(map, nullptr);
  TSTR name;
  map->GetClassName(name);
  EXPECT_STREQ(name, "Velmara");
  // Update is given the widest interval and may narrow it. With nothing animated in a new map, it
  // must still be FOREVER afterwards.
  Interval valid = FOREVER;
  map->Update(0, valid);
  EXPECT_EQ(valid, FOREVER);
  // The expected colours come from the engine code linked into the test, since the module doesn't
  // export its own, so the two copies are compared with each other.
  PatternSettings defaults;
  GradientTable gradient;
  ResetGradient(gradient);
  for (float u : {0.1f, 0.5f, 0.9f}) {
    PointShadeContext sc(u, 0.3f);
    EXPECT_EQ(map->EvalColor(sc), EvalColorUV(defaults, gradient, u, 0.3f)) << u;
  }
  PixelTexHandleMaker maker(16);
  EXPECT_NE(map->GetActiveTexHandle(0, maker), 0u);
  // The map's code lives in the module, so the map must be deleted before TearDown unloads the
  // library.
  map->DeleteThis();
}

}  // namespace
