# Turns the web page into a C++ string: cmake -DIN=page.html -DOUT=page.cpp -P embed_page.cmake
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUT} "#include \"tools/velmara/serve_page.h\"\nextern const char kServePage[] = {${bytes}0};\n")
