// A shading context for one point given by its texture coordinates, as the host's
// renderer and material editor make them.
#pragma once

#include "platform/sdk/mtl_base.h"

class PointShadeContext : public ShadeContext {
 public:
  PointShadeContext() = default;
  PointShadeContext(float u, float v) : uvw(u, v, 0.0f) {}

  Point3 UVW(int) override { return uvw; }
  Point3 DUVW(int) override { return duvw; }
  void DPdUVW(Point3 dP[3], int) override {
    dP[0] = dPdu;
    dP[1] = dPdv;
    dP[2] = dPdw;
  }
  TimeValue CurTime() override { return time; }

  Point3 uvw;
  Point3 duvw;
  Point3 dPdu = Point3(1, 0, 0), dPdv = Point3(0, 1, 0), dPdw = Point3(0, 0, 1);
  TimeValue time = 0;
};
