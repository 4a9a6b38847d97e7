// The whole-image PNG writer that velmara used before its streaming encoder, kept as the
// reference for the encoder's bytes.
#pragma once

#include <cstdint>
#include <string>

bool WriteStbPng(const std::string& path, int width, int height, int channels,
                 const uint8_t* pixels, std::string& error);
