#!/usr/bin/env bash
# Writes the shipped looks, whole scenes that `velmara render --look NAME` starts from, with
# the velmara given (default: build/normal/velmara). Run it again after changing a look here.
set -euo pipefail
cd "$(dirname "$0")"
v=${1:-../build/normal/velmara}
new() { "$v" scene new -q --force "$@"; }
new rock.vms --key 0:#2e2a27 --key 80:#544c45 --key 160:#7d736a --key 230:#a0958a --key 300:#c9c0b6 \
  layercount=double layer1type=blotchy layer2type=curvy uscale=6 vscale=6 coverage=3 curvyness=4 seed1=11 seed2=57
new marble.vms --gradient marble layercount=single layer1type=curvy uscale=3 vscale=8 curvyness=12 seed1=3
new wood.vms --gradient wood layercount=single layer1type=curvy uscale=2 vscale=20 curvyness=8 seed1=8
new lava.vms --gradient fire layercount=double layer1type=blotchy layer2type=curvy uscale=5 vscale=5 coverage=2 \
  curvyness=6 seed1=31 seed2=4
new clouds.vms --key 0:#2f63b8 --key 60:#5f8fd8 --key 140:#b7cdee --key 220:#f1f5fb --key 300:#ffffff \
  layercount=single layer1type=blotchy uscale=4 vscale=4 coverage=6 seed1=70
new water.vms --gradient ice layercount=double layer1type=curvy layer2type=curvy uscale=8 vscale=4 curvyness=3 \
  seed1=5 seed2=9
rm -f ./*.vms.lock  # the locks that scene new took
