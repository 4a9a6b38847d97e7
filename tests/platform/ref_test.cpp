/*
 * Checks how references tie objects together: who holds a target, when it is deleted, which
 * messages travel up to its holders and how a graph is copied. Node is both a maker of references
 * and a target, so the tests chain and share nodes and then inspect its recorded messages.
 * ReplaceReference does the linking, and SetReference only stores the pointer it is given. The
 * counter of live nodes is shared by the tests, so a node left behind by one would upset the next.
 */
#include "platform/sdk/ref.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Raised by the constructor and lowered by the destructor of Node, so a count of 0 at the end
// shows that nothing leaked.
int liveNodes = 0;

// A target with two references, that records the messages it receives.
class Node : public ReferenceTarget {
 public:
  Node() { liveNodes++; }
  ~Node() override { liveNodes--; }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < 2 ? refs[i] : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i >= 0 && i < 2) refs[i] = t;
  }
  // The message is recorded before the answer is chosen, so a node that stops a message still
  // counts it as received.
  RefResult NotifyRefChanged(Interval, RefTargetHandle h, PartID&, RefMessage m) override {
    messages.push_back(m);
    from.push_back(h);
    return stop ? REF_STOP : REF_SUCCEED;
  }
  // Both references are cloned through the shared remap, which is what lets a target held twice
  // come out as one copy. ReplaceReference, unlike plain assignment, also makes the new node a
  // dependent of its copies.
  RefTargetHandle Clone(RemapDir& remap) override {
    Node* n = new Node();
    for (int i = 0; i < 2; i++) n->ReplaceReference(i, remap.CloneRef(refs[i]));
    return n;
  }
  RefTargetHandle refs[2] = {nullptr, nullptr};
  std::vector<RefMessage> messages;
  std::vector<RefTargetHandle> from;
  bool stop = false;
};

TEST(References, ReplaceReferenceOwnsAndReleasesTargets) {
  {
    Node* owner = new Node();
    Node* a = new Node();
    Node* b = new Node();
    EXPECT_EQ(owner->ReplaceReference(0, a), REF_SUCCEED);
    EXPECT_EQ(owner->refs[0], a);
    EXPECT_EQ(a->NumDependents(), 1);
    // Replacing with delete-old removes the last holder of a: it is deleted.
    owner->ReplaceReference(0, b, TRUE);
    // The two left are owner and b.
    EXPECT_EQ(liveNodes, 2);
    EXPECT_EQ(owner->refs[0], b);
    // Without delete-old the replaced target survives and is the caller's again.
    Node* c = new Node();
    owner->ReplaceReference(0, c, FALSE);
    // Now owner, b and c are alive; b has no holder any more, so the test has to delete it.
    EXPECT_EQ(liveNodes, 3);
    EXPECT_EQ(b->NumDependents(), 0);
    b->DeleteThis();
    // Replacing a target by itself keeps it.
    owner->ReplaceReference(0, c, TRUE);
    EXPECT_EQ(liveNodes, 2);
    EXPECT_EQ(owner->refs[0], c);
    owner->DeleteThis();
  }
  EXPECT_EQ(liveNodes, 0);
}

TEST(References, SharedTargetLivesUntilItsLastMakerGoes) {
  Node* m1 = new Node();
  Node* m2 = new Node();
  Node* shared = new Node();
  m1->ReplaceReference(0, shared);
  m2->ReplaceReference(1, shared);
  m1->DeleteThis();
  // The survivors are m2 and shared, which m2 still holds; deleting m2 then takes both.
  EXPECT_EQ(liveNodes, 2);
  EXPECT_EQ(shared->NumDependents(), 1);
  m2->DeleteThis();
  EXPECT_EQ(liveNodes, 0);
}

TEST(References, DeletedTargetClearsItsMakersReferences) {
  Node* m = new Node();
  Node* t = new Node();
  m->ReplaceReference(1, t);
  t->DeleteThis();
  // The reference is emptied for the holder, so deleting m afterwards does not touch the freed
  // target.
  EXPECT_EQ(m->refs[1], nullptr);
  ASSERT_EQ(m->messages.size(), 1u);
  EXPECT_EQ(m->messages[0], REFMSG_TARGET_DELETED);
  m->DeleteThis();
  EXPECT_EQ(liveNodes, 0);
}

TEST(References, RefusedTargetIsNeitherRecordedNorDeleted) {
  Node* m = new Node();
  Node* t = new Node();
  // Node's SetReference silently ignores index 5, so the failure has to be found without its help,
  // and t stays with the caller.
  EXPECT_EQ(m->ReplaceReference(5, t), REF_FAIL);  // Node has no reference 5
  EXPECT_EQ(t->NumDependents(), 0);
  m->DeleteThis();
  EXPECT_EQ(liveNodes, 1);
  t->DeleteThis();
}

TEST(References, NotifyDependentsPropagatesUnlessStopped) {
  Node* top = new Node();
  Node* mid = new Node();
  Node* leaf = new Node();
  top->ReplaceReference(0, mid);
  mid->ReplaceReference(0, leaf);
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  ASSERT_EQ(mid->messages.size(), 1u);
  EXPECT_EQ(mid->from[0], leaf);
  ASSERT_EQ(top->messages.size(), 1u);
  // Each level passes the message on in its own name, so top hears from mid and not from leaf.
  EXPECT_EQ(top->from[0], mid);
  // Without propagation only direct dependents hear it.
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, NOTIFY_ALL, FALSE);
  EXPECT_EQ(mid->messages.size(), 2u);
  EXPECT_EQ(top->messages.size(), 1u);
  mid->stop = true;
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  EXPECT_EQ(top->messages.size(), 1u);
  // A class filter that matches nobody reaches nobody.
  leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, 0x1234);
  // The three are the first message, the one without propagation and the one mid stopped; the
  // filtered call added none.
  EXPECT_EQ(mid->messages.size(), 3u);
  top->DeleteThis();
  EXPECT_EQ(liveNodes, 0);
}

TEST(References, RemapDirClonesASharedTargetOnce) {
  Node* root = new Node();
  Node* shared = new Node();
  root->ReplaceReference(0, shared);
  root->ReplaceReference(1, shared);
  Node* copy = static_cast<Node*>(CloneRefHierarchy(root));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->refs[0], shared);
  EXPECT_EQ(copy->refs[0], copy->refs[1]);
  // These are root, shared and one copy of each; cloning the shared target once per reference
  // would give five.
  EXPECT_EQ(liveNodes, 4);
  root->DeleteThis();
  copy->DeleteThis();
  EXPECT_EQ(liveNodes, 0);
}

}  // namespace
