# Writes a C++ source holding files as byte arrays, run at build time:
#   cmake -DOUTPUT=out.cpp -DNAMESPACE=ns -DFILES="a.jpg;b.gif" -P embed_files.cmake
# Each file becomes `const unsigned char <stem>_<ext>[]` and
# `const unsigned int <stem>_<ext>_len` in NAMESPACE (declared by a hand-written header).
set(text "// Generated from ${FILES} by embed_files.cmake; do not edit.\n")
string(APPEND text "namespace ${NAMESPACE} {\n")
foreach(file IN LISTS FILES)
  get_filename_component(base "${file}" NAME)
  string(MAKE_C_IDENTIFIER "${base}" name)
  file(READ "${file}" hex HEX)
  file(SIZE "${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const unsigned char ${name}[] = {\n${bytes}};\n")
  string(APPEND text "extern const unsigned int ${name}_len = ${size};\n")
endforeach()
string(APPEND text "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
