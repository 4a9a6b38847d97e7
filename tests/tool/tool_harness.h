// Runs the built velmara command in a scratch folder and reads back what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A PNG as stb_image decodes it, at its own depth, for checks against the other decoder
// (png_decode.h): ok false when stb cannot read it.
struct StbPng {
  bool ok = false;
  int width = 0, height = 0, channels = 0, depth = 0;
  std::vector<uint16_t> samples;  // width * channels a row, top to bottom
};
StbPng StbDecodePng(const std::vector<uint8_t>& file);

struct RunResult {
  int status = -1;
  std::string out, err;
  std::string rawOut;  // standard output byte for byte (out has CR LF made LF on Windows)
  long peakKb = 0;     // peak resident memory, with MeasurePeak()
};

struct Png {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)]; }
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs velmara with args in the scratch folder; a run that takes longer than timeout
  // seconds is ended and fails the test.
  RunResult Run(const std::vector<std::string>& args, int timeout = 300);
  // Runs it and expects success.
  RunResult RunOk(const std::vector<std::string>& args);
  // Runs it, expects the status and a one-line message on stderr containing every needle.
  RunResult RunFails(const std::vector<std::string>& args, int status, const std::vector<std::string>& needles);

#ifdef _WIN32
  // As a Windows user types a path (the file dialog takes '/' for something else).
  std::string Path(const std::string& name) const { return dir + "\\" + name; }
#else
  std::string Path(const std::string& name) const { return dir + "/" + name; }
#endif
  bool Exists(const std::string& name) const;
  std::vector<uint8_t> ReadBytes(const std::string& name) const;
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
  // The files in the scratch folder, sorted.
  std::vector<std::string> Listing() const;
  Png ReadPng(const std::string& name) const;

  // From here on velmara runs as a user without the superuser's rights: itself when the
  // test is not the superuser, otherwise "nobody" through setpriv, with the scratch folder
  // handed to it before each run.
  void RunUnprivileged() { unprivileged = true; }
  // From here on each run's peak resident memory is measured (GNU time, Linux): of velmara
  // alone, not of the process it was started from.
  void MeasurePeak() { measurePeak = true; }

  std::string dir;
  bool unprivileged = false;
  // A program that starts velmara, and its arguments: {"/usr/bin/prlimit", "--nproc=1"}.
  std::vector<std::string> launcher;
  bool measurePeak = false;
};

std::vector<uint8_t> Le32Bytes(const std::vector<int32_t>& values);
