# Reads the stamp deps/build-raylib.sh writes into a prefix once its build is finished,
# built-from.txt: one "key: value" a line, the keys described where the script writes them.
#   hello_stamp_values(STAMP KEY OUT)   sets OUT to the list of KEY's values, in order
function(hello_stamp_values stamp key out)
  file(STRINGS "${stamp}" lines REGEX "^${key}: ")
  list(TRANSFORM lines REPLACE "^${key}: " "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
