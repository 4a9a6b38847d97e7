// velmara render's options and entry points; RenderMap serves the commands that make maps of
// their own (vary).
#pragma once

#include <string>
#include <vector>

#include "tools/velmara/commands.h"

struct RenderOptions {
  std::string scene;  // empty: a new map with the defaults
  std::string out = "velmara.png";
  std::string format;  // empty: from the output's name
  int width = 512;
  int height = 512;
  int threads = 0;  // 0: every core this process may use
  std::string channel = "color";
  std::vector<std::string> sets;  // NAME=VALUE
  std::string gradient;
  std::vector<std::string> keys;  // POSITION:COLOUR
  int time = 0;
  float bumpScale = 0.05f;
  int depth = 8;          // PNG bits per sample: 8 or 16
  bool float32 = false;   // EXR: 32-bit floats instead of half
  int samples = 1;        // samples by samples per pixel
  bool stretch = false;   // both sides span 0..1 instead of square pixels
  std::string normalY = "up";
  std::string frames;     // START:END[:STEP], empty: one picture at time
  std::string look;       // a shipped look to start from instead of a scene
  bool tile = false;      // seamless: the image repeats over its own extent
  std::string maps;       // color,normal,height,mask: those maps at once, -o naming them with %m
  bool depthGiven = false;  // --depth given (the height map is 16-bit otherwise)
};

int RunRender(const GlobalOptions& g, const RenderOptions& o);
class Texmap;
// Renders a map in memory as render does (o.scene, sets, gradient and keys are not looked at).
void RenderMap(const GlobalOptions& g, Texmap* map, const RenderOptions& o);
