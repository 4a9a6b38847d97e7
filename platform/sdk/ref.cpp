/*
 * Keeps the two ends of a reference in step: the maker's numbered slot in held_ and one entry in
 * the target's dependents_. ReplaceReference and DeleteReference update both and call the maker's
 * SetReference, and a target can be deleted when its last entry goes. Change messages travel the
 * other way, from a target up through its dependents. Cloning goes through a directory of finished
 * copies.
 */
#include "platform/sdk/ref.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Takes out a single entry, because a maker holding the same target in two slots must remain its
// dependent until both are dropped.
void RemoveOne(std::vector<ReferenceMaker*>& v, ReferenceMaker* m) {
  auto it = std::find(v.begin(), v.end(), m);
  if (it != v.end()) v.erase(it);
}

}  // namespace

ReferenceMaker::~ReferenceMaker() { DeleteAllRefsFromMe(); }

void ReferenceMaker::Release(RefTargetHandle target) {
  if (!target) return;
  RemoveOne(target->dependents_, this);
  if (target->dependents_.empty()) target->DeleteThis();
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld) {
  if (which < 0) return REF_FAIL;
  if (size_t(which) >= held_.size()) held_.resize(size_t(which) + 1, nullptr);
  RefTargetHandle recordedOld = held_[size_t(which)];
  // A maker may already return a target that was never recorded here. It is passed to
  // SetReference's replacement like any other, but the check below neither releases nor deletes
  // it.
  RefTargetHandle old = recordedOld ? recordedOld : GetReference(which);
  // Record the new dependency first so replacing a target by itself never deletes it.
  if (newtarg) newtarg->dependents_.push_back(this);
  held_[size_t(which)] = newtarg;
  SetReference(which, newtarg);
  if (GetReference(which) != newtarg) {
    // The maker refused the target (no such reference, or a target of the wrong kind).
    if (newtarg) RemoveOne(newtarg->dependents_, this);
    // The old target's dependents_ entry is still untouched at this point, so restoring the slot
    // is enough to put the records back.
    held_[size_t(which)] = recordedOld;
    return REF_FAIL;
  }
  if (old) {
    bool recorded = std::find(old->dependents_.begin(), old->dependents_.end(), this) !=
                    old->dependents_.end();
    if (recorded) {
      RemoveOne(old->dependents_, this);
      if (delOld && old->dependents_.empty()) old->DeleteThis();
    }
  }
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteReference(int which) {
  if (which < 0 || size_t(which) >= held_.size()) return REF_FAIL;
  RefTargetHandle old = held_[size_t(which)];
  held_[size_t(which)] = nullptr;
  SetReference(which, nullptr);
  Release(old);
  return REF_SUCCEED;
}

void ReferenceMaker::DeleteAllRefsFromMe() {
  // Runs from the base destructor too, where the subclass's SetReference is gone: only the
  // recorded dependencies are released.
  std::vector<RefTargetHandle> held;
  // Emptying held_ first means that code run by a deletion finds no stale slots, and a second call
  // does nothing.
  held.swap(held_);
  for (RefTargetHandle t : held) Release(t);
}

ReferenceTarget::~ReferenceTarget() {
  std::vector<ReferenceMaker*> deps;
  deps.swap(dependents_);
  for (ReferenceMaker* m : deps) {
    PartID part = PART_ALL;
    // The subclass part is already destroyed, so a dependent can compare this pointer but cannot
    // reach the subclass's overrides through it.
    m->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED);
    for (size_t i = 0; i < m->held_.size(); i++) {
      if (m->held_[i] == this) {
        // Cleared directly, not through Release, which would find dependents_ empty and delete a
        // target already being destroyed.
        m->held_[i] = nullptr;
        m->SetReference(int(i), nullptr);
      }
    }
  }
}

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate,
                                            RefTargetHandle hTarg) {
  // A cycle of references would otherwise recurse without end.
  if (notifyDepth_ > 0) return REF_SUCCEED;
  notifyDepth_++;
  if (!hTarg) hTarg = this;
  // Works on a copy, since a handler may change dependents_. Removing duplicates gives a maker one
  // message however many references it holds.
  std::vector<ReferenceMaker*> deps = dependents_;
  std::sort(deps.begin(), deps.end());
  deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
  for (ReferenceMaker* m : deps) {
    if (sclass != NOTIFY_ALL && m->SuperClassID() != sclass) continue;
    PartID part = partID;
    RefResult r = m->NotifyRefChanged(changeInt, hTarg, part, message);
    // REF_STOP ends only this branch; the other dependents are still told. Changes the handler
    // made to part travel upwards with the message, while siblings start again from partID.
    if (propagate && r != REF_STOP) {
      if (ReferenceTarget* t = m->AsTarget()) t->NotifyDependents(changeInt, part, message, sclass, propagate, nullptr);
    }
  }
  notifyDepth_--;
  return REF_SUCCEED;
}

RefTargetHandle RemapDir::CloneRef(RefTargetHandle oldTarg) {
  if (!oldTarg) return nullptr;
  if (RefTargetHandle mapped = FindMapping(oldTarg)) return mapped;
  RefTargetHandle copy = oldTarg->Clone(*this);
  if (copy) AddEntry(oldTarg, copy);
  return copy;
}

namespace {

class MapRemapDir : public RemapDir {
 public:
  RefTargetHandle FindMapping(RefTargetHandle from) override {
    auto it = map_.find(from);
    return it == map_.end() ? nullptr : it->second;
  }
  void AddEntry(RefTargetHandle hfrom, RefTargetHandle hto) override { map_[hfrom] = hto; }
  void DeleteThis() override { delete this; }

 private:
  std::unordered_map<RefTargetHandle, RefTargetHandle> map_;
};

}  // namespace

RemapDir* NewRemapDir() { return new MapRemapDir(); }

RefTargetHandle CloneRefHierarchy(RefTargetHandle target) {
  RemapDir* remap = NewRemapDir();
  RefTargetHandle copy = remap->CloneRef(target);
  remap->DeleteThis();
  return copy;
}
