# cmake -DIN=<text file> -DOUT=<source> -P embed.cmake
# Writes a C++ source that holds the bytes of the text file.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
set(body "")
set(pos 0)
while(pos LESS hexlen)
  string(SUBSTRING "${hex}" ${pos} 64 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," chunk "${chunk}")
  string(APPEND body "    ${chunk}\n")
  math(EXPR pos "${pos} + 64")
endwhile()
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}; do not edit.\n#include <cstddef>\n\nextern const unsigned char kRxTextData[] = {\n${body}    0};\nextern const std::size_t kRxTextDataSize = sizeof(kRxTextData) - 1;\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
