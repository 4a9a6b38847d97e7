# Writes a C++ source that places the bytes of IN, NUL-terminated, in the resource-script
# section of whatever links it, under no symbol that could be exported.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${SOURCE}; do not edit.\n"
  "__attribute__((used, section(\".rsrc_script\"), aligned(1)))\n"
  "static const unsigned char kResourceScript[] = {\n  ${bytes}0x00};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
