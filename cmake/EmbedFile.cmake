# cmake -DIN=file -DOUT=header -DNAME=identifier -DNAMESPACE=ns -P EmbedFile.cmake
# Writes a header that holds the bytes of IN as `inline constexpr unsigned char NAME[]`, so that
# a data file shipped beside the program is also built into it.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the header readable in a diff tool.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
     "// Generated from ${IN} at build time; do not edit.\n#pragma once\n\n"
     "namespace ${NAMESPACE} {\n\ninline constexpr unsigned char ${NAME}[] = {\n${bytes}\n};\n\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
