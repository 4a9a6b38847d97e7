# Turns script files into one C++ string, the files one after the other:
# cmake -DIN="a.js;b.js" -DNAME=kName -DOUT=out.cpp -P embed_script.cmake. No files: an empty one.
set(bytes "")
foreach(f IN LISTS IN)
  file(READ ${f} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," part "${hex}")
  string(APPEND bytes "${part}0x0a,")
endforeach()
file(WRITE ${OUT} "#include <cstddef>\nextern const unsigned char ${NAME}[] = {${bytes}0};\n"
                  "extern const size_t ${NAME}Size = sizeof ${NAME} - 1;\n")
