# Writes a text file as the lines of a C++ array initialiser: cmake -DINPUT=... -DOUTPUT=... -P.
# Each line becomes one raw string literal, so the text needs no escaping; it must not hold the
# delimiter )qpui".
file(READ "${INPUT}" content)
string(REGEX REPLACE "\n$" "" content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ")qpui\",\nR\"qpui(" content "${content}")
file(WRITE "${OUTPUT}.tmp" "R\"qpui(${content})qpui\",\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
