// The host's scene files: every object reachable from the roots, each with its class
// identity, its own chunks (through Save) and the objects it references.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdk/chunk_io.h"
#include "platform/sdk/ref.h"

// IO_ERROR when an object fails to save, a root is null, repeated or referenced by another
// root's objects, or the file cannot be written; an earlier file at path is then left as it was.
// Replaces the file at path only once the whole scene is written; *error, when given, says
// why it was not.
IOResult SaveScene(const char* path, const std::vector<ReferenceTarget*>& roots, std::string* error = nullptr);
IOResult SaveSceneBytes(const std::vector<ReferenceTarget*>& roots, std::vector<uint8_t>& out);

// Creates each object through its class descriptor (which must be registered), calls its
// Load, then installs its references. On success the caller owns the roots (release each
// with DeleteThis); on IO_ERROR roots is empty and nothing is left allocated.
IOResult LoadScene(const char* path, std::vector<ReferenceTarget*>& roots);
IOResult LoadSceneBytes(const uint8_t* data, size_t size, std::vector<ReferenceTarget*>& roots);

// No scene is larger (a map's scene is a few kB): what is read before a refusal stays small.
constexpr size_t kMaxSceneFileBytes = size_t(8) << 20;
// The bytes of the scene file at path, for LoadSceneBytes. IO_ERROR, with the reason in *why,
// for anything but a regular file of at most kMaxSceneFileBytes that begins with the scene
// header; the header is checked before the rest is read, and a FIFO is never waited on.
IOResult ReadSceneFile(const char* path, std::vector<uint8_t>& bytes, std::string* why = nullptr);
