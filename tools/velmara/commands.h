// The velmara commands, each given its parsed options. They throw ToolError on failure.
#pragma once

#include <string>
#include <vector>

struct GlobalOptions {
  std::string plugins;  // folder of the module; empty: beside the executable
  bool quiet = false;
};

struct RenderOptions {
  std::string scene;  // empty: a new map with the defaults
  std::string out = "velmara.png";
  std::string format;  // empty: from the output's name
  int width = 512;
  int height = 512;
  int threads = 0;  // 0: every core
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
};

struct PreviewOptions {
  std::string scene;
  std::string out;
  std::string format;
  int size = 256;
  std::vector<std::string> sets;  // NAME=VALUE
  std::string gradient;
  std::vector<std::string> keys;  // POSITION:COLOUR
};

struct SceneOptions {
  std::string action;  // new, show or set
  std::string file;
  std::vector<std::string> sets;
  std::string gradient;
  std::vector<std::string> keys;  // POSITION:COLOUR, for new
  bool json = false;
  bool force = false;  // scene new: replace an existing file
};

struct GradientOptions {
  std::string action;  // export or import
  std::string scene;
  std::string file;
};

struct EditOptions {
  std::string scene;
  std::vector<std::string> actions;
};

struct UiOptions {
  std::string scene;
  std::string out;
  std::string format;
  bool interactive = false;
  std::string screenshot;
};

int RunRender(const GlobalOptions& g, const RenderOptions& o);
class Texmap;
// Renders a map in memory as render does (o.scene, sets, gradient and keys are not looked at).
void RenderMap(const GlobalOptions& g, Texmap* map, const RenderOptions& o);
int RunPreview(const GlobalOptions& g, const PreviewOptions& o);
int RunScene(const GlobalOptions& g, const SceneOptions& o);
int RunGradient(const GlobalOptions& g, const GradientOptions& o);
int RunEdit(const GlobalOptions& g, const EditOptions& o);
int RunUi(const GlobalOptions& g, const UiOptions& o);
int RunInfo(const GlobalOptions& g);
