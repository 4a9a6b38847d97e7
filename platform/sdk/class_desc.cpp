/*
 * Keeps a class's parameter block descriptors and open parameter maps, and a process-wide list of
 * class descriptors searched by identity. All these lists hold plain pointers and delete nothing.
 * An entry must therefore be taken out before its object dies.
 */
#include "platform/sdk/class_desc.h"

#include <algorithm>

ClassDesc* GetParamBlock2Desc();
ClassDesc* GetStdUVGenDesc();

ClassDesc2::~ClassDesc2() {
  // Descriptors that outlive their class descriptor must not reach back into it.
  for (ParamBlockDesc2* pbd : pbDescs) pbd->cd = nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
  // The sign is tested before the cast, since a negative index would become a huge size_t.
  return i >= 0 && i < NumParamBlockDescs() ? pbDescs[size_t(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
  for (ParamBlockDesc2* pbd : pbDescs)
    if (pbd->ID == id) return pbd;
  return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
  // Null and repeated descriptors are ignored, so MakeAutoParamBlocks builds one block per
  // descriptor.
  if (pbd && std::find(pbDescs.begin(), pbDescs.end(), pbd) == pbDescs.end()) pbDescs.push_back(pbd);
}

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
  pbDescs.erase(std::remove(pbDescs.begin(), pbDescs.end(), pbd), pbDescs.end());
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) {
  // Several open maps may show the same descriptor, so the loop does not stop at the first match.
  for (IParamMap2* m : paramMaps)
    if (m->GetDesc() == pbd) m->Invalidate(id, tabIndex);
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd) {
  for (IParamMap2* m : paramMaps)
    if (m->GetDesc() == pbd) m->Invalidate();
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  for (ParamBlockDesc2* pbd : pbDescs) {
    if (!(pbd->flags & P_AUTO_CONSTRUCT)) continue;
    owner->ReplaceReference(pbd->ref_no, CreateParameterBlock2(pbd, owner), TRUE);
  }
}

IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* pbd) {
  for (IParamMap2* m : paramMaps)
    if (m->GetDesc() == pbd) return m;
  return nullptr;
}

IParamMap2* ClassDesc2::GetParamMap(int i) {
  return i >= 0 && i < NumParamMaps() ? paramMaps[size_t(i)] : nullptr;
}

BOOL ClassDesc2::SetUserDlgProc(ParamBlockDesc2* pbd, ParamMap2UserDlgProc* proc) {
  if (!pbd) return FALSE;
  pbd->SetUserDlgProc(proc);
  return TRUE;
}

ParamMap2UserDlgProc* ClassDesc2::GetUserDlgProc(ParamBlockDesc2* pbd) {
  return pbd ? pbd->GetUserDlgProc() : nullptr;
}

// CreateParamDlgs lives with the parameter maps (param_map.cpp).

namespace {

std::vector<ClassDesc*>& Directory() {
  // Built on first use, so classes can register during static initialisation in any order. The two
  // built-in descriptors come first.
  static std::vector<ClassDesc*> classes{GetParamBlock2Desc(), GetStdUVGenDesc()};
  return classes;
}

}  // namespace

void RegisterClassDesc(ClassDesc* cd) {
  std::vector<ClassDesc*>& d = Directory();
  if (cd && std::find(d.begin(), d.end(), cd) == d.end()) d.push_back(cd);
}

void UnregisterClassDesc(ClassDesc* cd) {
  std::vector<ClassDesc*>& d = Directory();
  d.erase(std::remove(d.begin(), d.end(), cd), d.end());
}

ClassDesc* FindClassDesc(SClass_ID sclass, Class_ID cid) {
  // Both identities must match; the earliest registered wins.
  for (ClassDesc* cd : Directory())
    if (cd->SuperClassID() == sclass && cd->ClassID() == cid) return cd;
  return nullptr;
}
